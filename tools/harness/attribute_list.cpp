/*
 * Keeps typed values under string ids in one map and exposes them through the SDK's
 * reference-counted interface. A setter replaces whatever the id held, type included, and a getter
 * answers only when the stored type is the one asked for, so an int is not readable as a float.
 * Results tell a null argument (kInvalidArgument) apart from an absent or differently typed id
 * (kResultFalse), and outputs are left untouched in both cases.
 */
#include "tools/harness/attribute_list.h"

#include <algorithm>
#include <cstring>

namespace veyra::harness {

using namespace Steinberg;

AttributeList::AttributeList(std::map<std::string, AttributeValue> values) : values_(std::move(values)) {}

tresult PLUGIN_API AttributeList::setInt(AttrID id, int64 value) {
    if (id == nullptr) {
        return kInvalidArgument;
    }
    values_[id] = static_cast<std::int64_t>(value);
    return kResultOk;
}

tresult PLUGIN_API AttributeList::getInt(AttrID id, int64& value) {
    if (id == nullptr) {
        return kInvalidArgument;
    }
    const auto it = values_.find(id);
    if (it == values_.end() || !std::holds_alternative<std::int64_t>(it->second)) {
        return kResultFalse;
    }
    value = std::get<std::int64_t>(it->second);
    return kResultOk;
}

tresult PLUGIN_API AttributeList::setFloat(AttrID id, double value) {
    if (id == nullptr) {
        return kInvalidArgument;
    }
    values_[id] = value;
    return kResultOk;
}

tresult PLUGIN_API AttributeList::getFloat(AttrID id, double& value) {
    if (id == nullptr) {
        return kInvalidArgument;
    }
    const auto it = values_.find(id);
    if (it == values_.end() || !std::holds_alternative<double>(it->second)) {
        return kResultFalse;
    }
    value = std::get<double>(it->second);
    return kResultOk;
}

tresult PLUGIN_API AttributeList::setString(AttrID id, const Vst::TChar* text) {
    if (id == nullptr || text == nullptr) {
        return kInvalidArgument;
    }
    // Copies up to the terminating zero, so the text must be terminated; the map owns the copy.
    values_[id] = std::u16string(reinterpret_cast<const char16_t*>(text));
    return kResultOk;
}

tresult PLUGIN_API AttributeList::getString(AttrID id, Vst::TChar* text, uint32 sizeInBytes) {
    if (id == nullptr || text == nullptr) {
        return kInvalidArgument;
    }
    const auto it = values_.find(id);
    if (it == values_.end() || !std::holds_alternative<std::u16string>(it->second)) {
        return kResultFalse;
    }
    // The size arrives in bytes while text is counted in 16-bit units: 10 bytes give a capacity of
    // 5, so at most 4 units are copied and the fifth is the terminator. Longer text is cut and
    // still returns kResultOk.
    const auto capacity = sizeInBytes / sizeof(Vst::TChar);
    if (capacity == 0) {
        return kResultFalse;
    }
    const auto& stored = std::get<std::u16string>(it->second);
    const auto count = std::min<std::size_t>(stored.size(), capacity - 1);
    std::memcpy(text, stored.data(), count * sizeof(Vst::TChar));
    text[count] = 0;
    return kResultOk;
}

tresult PLUGIN_API AttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes) {
    if (id == nullptr || (data == nullptr && sizeInBytes > 0)) {
        return kInvalidArgument;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Null data with size 0 passes the check above and stores an empty vector, which getBinary
    // later reports as present with size 0.
    values_[id] = std::vector<std::uint8_t>(bytes, bytes + sizeInBytes);
    return kResultOk;
}

tresult PLUGIN_API AttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes) {
    if (id == nullptr) {
        return kInvalidArgument;
    }
    const auto it = values_.find(id);
    if (it == values_.end() || !std::holds_alternative<std::vector<std::uint8_t>>(it->second)) {
        return kResultFalse;
    }
    const auto& stored = std::get<std::vector<std::uint8_t>>(it->second);
    // Hands out a pointer into the map's own storage, not a copy. It holds until this id is set
    // again or the list is destroyed.
    data = stored.data();
    sizeInBytes = static_cast<uint32>(stored.size());
    return kResultOk;
}

tresult PLUGIN_API AttributeList::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Vst::IAttributeList::iid)) {
        // The caller gets a reference of its own and has to release it.
        addRef();
        *obj = static_cast<Vst::IAttributeList*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API AttributeList::addRef() { return ++refCount_; }

uint32 PLUGIN_API AttributeList::release() {
    // Tests the result of the atomic decrement instead of rereading refCount_, so just one thread
    // sees zero. After the delete only this local may be used.
    const auto remaining = --refCount_;
    if (remaining == 0) {
        delete this;
    }
    return remaining;
}

}  // namespace veyra::harness
