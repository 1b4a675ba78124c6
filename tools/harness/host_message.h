#pragma once

#include "tools/harness/attribute_list.h"

#include <pluginterfaces/vst/ivstmessage.h>

#include <atomic>
#include <string>

namespace veyra::harness {

// The host's IMessage, handed out by HostContext::createInstance; reference
// counted and released by whoever allocated it.
class HostMessage final : public Steinberg::Vst::IMessage {
public:
    HostMessage();

    Steinberg::FIDString PLUGIN_API getMessageID() override;
    void PLUGIN_API setMessageID(Steinberg::FIDString id) override;
    Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // Null when the message came from elsewhere (the plug-in's own class).
    static HostMessage* fromInterface(Steinberg::Vst::IMessage* message);
    AttributeList& attributeList() { return *attributes_; }

private:
    ~HostMessage();

    std::atomic<Steinberg::uint32> refCount_{1};
    std::string id_;
    bool hasId_ = false;
    AttributeList* attributes_;
};

}  // namespace veyra::harness
