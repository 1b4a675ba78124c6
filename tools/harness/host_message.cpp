/*
 * Implements a reference-counted message that carries an optional ID and owns its attribute list.
 * The count starts at one for the creator, and the last release deletes the object. A private
 * class ID lets fromInterface recognise the host's own messages.
 */
#include "tools/harness/host_message.h"

namespace veyra::harness {

using namespace Steinberg;

namespace {
// Identifies our own messages among foreign IMessage objects without RTTI
// across the module boundary.
constexpr TUID kHostMessageClass = INLINE_UID(0x5665A7A1, 0x4D455347, 0x48415252, 0x4E455353);
}  // namespace

HostMessage::HostMessage() : attributes_(new AttributeList) {}

HostMessage::~HostMessage() { attributes_->release(); }

FIDString PLUGIN_API HostMessage::getMessageID() { return hasId_ ? id_.c_str() : nullptr; }

void PLUGIN_API HostMessage::setMessageID(FIDString id) {
    // A null ID stays distinct from an empty one: after setMessageID("") getMessageID returns an
    // empty string, not null.
    hasId_ = id != nullptr;
    id_ = hasId_ ? id : "";
}

Vst::IAttributeList* PLUGIN_API HostMessage::getAttributes() { return attributes_; }

tresult PLUGIN_API HostMessage::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Vst::IMessage::iid)) {
        addRef();
        *obj = static_cast<Vst::IMessage*>(this);
        return kResultOk;
    }
    // obj must receive a HostMessage pointer, because fromInterface casts the void pointer
    // straight back to that type.
    if (FUnknownPrivate::iidEqual(iid, kHostMessageClass)) {
        addRef();
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API HostMessage::addRef() { return ++refCount_; }

uint32 PLUGIN_API HostMessage::release() {
    const auto remaining = --refCount_;
    if (remaining == 0) {
        delete this;
    }
    return remaining;
}

HostMessage* HostMessage::fromInterface(Vst::IMessage* message) {
    if (message == nullptr) {
        return nullptr;
    }
    void* own = nullptr;
    if (message->queryInterface(kHostMessageClass, &own) != kResultOk || own == nullptr) {
        return nullptr;
    }
    auto* result = static_cast<HostMessage*>(own);
    // Drops the reference queryInterface added, so the result is borrowed and depends on the
    // caller's hold on message.
    result->release();
    return result;
}

}  // namespace veyra::harness
