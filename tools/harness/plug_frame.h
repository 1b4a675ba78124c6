#pragma once

#include "tools/harness/host_context.h"

#include <pluginterfaces/gui/iplugview.h>

#include <vector>

namespace veyra::harness {

// The host frame a view is given through setFrame: records resize requests
// and hands out the host's run loop (Linux views look for it here), unless
// the host offers none.
class PlugFrame final : public Steinberg::IPlugFrame {
public:
    explicit PlugFrame(HostContext& host) : host_(host) {}

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    // Owned by PluginInstance, which detaches it from every view it served.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    const std::vector<Steinberg::ViewRect>& resizeRequests() const { return resizes_; }

private:
    HostContext& host_;
    std::vector<Steinberg::ViewRect> resizes_;
};

}  // namespace veyra::harness
