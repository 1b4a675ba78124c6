#pragma once

#include <atomic>

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/gui/iplugview.h"

namespace Steinberg::Vst {

// The reference-counted object a host run loop calls back. The host may hold
// its reference for a while after unregisterTimer, so the owner never hands
// out itself: it hands out this small object and `detach`es it when it stops,
// after which a late onTimer does nothing.
//
// Thread: the run loop calls onTimer on the main thread, and the owner
// attaches and detaches there too.
class TimerTarget final : public Linux::ITimerHandler {
public:
    using Callback = void (*)(void* context);

    TimerTarget(Callback callback, void* context) noexcept;

    void detach() noexcept;

    void PLUGIN_API onTimer() override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override;
    uint32 PLUGIN_API release() override;

private:
    ~TimerTarget() = default;

    std::atomic<uint32> refCount_{1};
    Callback callback_;
    void* context_;
};

}  // namespace Steinberg::Vst
