/*
 * Declares an attribute store that puts the SDK's IAttributeList on top of a standard map of
 * variants. A plug-in goes through the interface methods, while harness code reads the whole map
 * through values(). The reference count is atomic but the map has no lock, so callers must keep
 * concurrent access apart.
 */
#pragma once

#include <pluginterfaces/vst/ivstattributes.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace veyra::harness {

using AttributeValue = std::variant<std::int64_t, double, std::u16string, std::vector<std::uint8_t>>;

// The host's attribute list. Unlike the SDK's example it can be enumerated
// and copied, so recorded messages keep their contents after the sender
// released the original.
class AttributeList final : public Steinberg::Vst::IAttributeList {
public:
    AttributeList() = default;
    // Takes the map by value, so passing another list's values() builds an independent copy.
    explicit AttributeList(std::map<std::string, AttributeValue> values);

    Steinberg::tresult PLUGIN_API setInt(AttrID id, Steinberg::int64 value) override;
    Steinberg::tresult PLUGIN_API getInt(AttrID id, Steinberg::int64& value) override;
    Steinberg::tresult PLUGIN_API setFloat(AttrID id, double value) override;
    Steinberg::tresult PLUGIN_API getFloat(AttrID id, double& value) override;
    Steinberg::tresult PLUGIN_API setString(AttrID id, const Steinberg::Vst::TChar* text) override;
    Steinberg::tresult PLUGIN_API getString(AttrID id, Steinberg::Vst::TChar* text,
                                            Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult PLUGIN_API setBinary(AttrID id, const void* data, Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult PLUGIN_API getBinary(AttrID id, const void*& data, Steinberg::uint32& sizeInBytes) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // Refers to the live map: later setters show through it, and it ends with the list.
    const std::map<std::string, AttributeValue>& values() const { return values_; }

private:
    // Private, so outside code must use release(); this also rules out stack objects.
    ~AttributeList() = default;

    // Starts at 1 because the creator already owns a reference.
    std::atomic<Steinberg::uint32> refCount_{1};
    std::map<std::string, AttributeValue> values_;
};

}  // namespace veyra::harness
