/*
 * Serves a plug-in's requests to its host: the host name, new message and attribute-list objects,
 * and the run loop by interface query. The options fixed at construction decide the name and
 * whether the run loop can be found.
 */
#include "tools/harness/host_context.h"

#include "tools/harness/attribute_list.h"
#include "tools/harness/host_message.h"
#include "tools/harness/utf16_text.h"

#include <algorithm>
#include <new>

namespace veyra::harness {

using namespace Steinberg;

HostContext::HostContext(HostContextOptions options) : options_(std::move(options)), runLoop_(this) {}

tresult PLUGIN_API HostContext::getName(Vst::String128 name) {
    if (name == nullptr) {
        return kInvalidArgument;
    }
    const auto text = toUtf16(options_.name);
    // String128 holds 128 units, one of them for the terminator, so a 200-unit name is cut to 127.
    const auto count = std::min<std::size_t>(text.size(), 127);
    std::copy_n(text.begin(), count, name);
    name[count] = 0;
    return kResultOk;
}

// Clears *obj before looking at the ids, so a failure after the null check leaves a null pointer.
// Messages are tested first: if one id names a message and the other an attribute list, a message
// is made.
tresult PLUGIN_API HostContext::createInstance(TUID cid, TUID iid, void** obj) {
    if (obj == nullptr) {
        return kInvalidArgument;
    }
    *obj = nullptr;
    // Hosts differ on whether cid or iid names the class; accept either.
    const auto asks = [&](const TUID wanted) {
        return FUnknownPrivate::iidEqual(cid, wanted) || FUnknownPrivate::iidEqual(iid, wanted);
    };
    if (asks(Vst::IMessage::iid)) {
        // The nothrow form reports a failed allocation of the object as kOutOfMemory instead of
        // throwing into the plug-in.
        auto* message = new (std::nothrow) HostMessage;
        if (message == nullptr) {
            return kOutOfMemory;
        }
        // Counted after the null check, so failed allocations are left out.
        ++messagesAllocated_;
        *obj = static_cast<Vst::IMessage*>(message);
        return kResultOk;
    }
    if (asks(Vst::IAttributeList::iid)) {
        // A new list starts with a count of 1, which passes to the caller, so no addRef follows.
        auto* list = new (std::nothrow) AttributeList;
        if (list == nullptr) {
            return kOutOfMemory;
        }
        *obj = static_cast<Vst::IAttributeList*>(list);
        return kResultOk;
    }
    return kResultFalse;
}

tresult PLUGIN_API HostContext::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Vst::IHostApplication::iid)) {
        addRef();
        *obj = static_cast<Vst::IHostApplication*>(this);
        return kResultOk;
    }
    if (options_.offerRunLoop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop_iid)) {
        // The run loop lives inside this object and shares its reference count.
        return runLoop_.queryInterface(iid, obj);
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API HostContext::addRef() { return ++refCount_; }

uint32 PLUGIN_API HostContext::release() {
    // Reaching zero also destroys the embedded run loop, so pointers to it must not outlive the
    // last reference.
    const auto remaining = --refCount_;
    if (remaining == 0) {
        delete this;
    }
    return remaining;
}

}  // namespace veyra::harness
