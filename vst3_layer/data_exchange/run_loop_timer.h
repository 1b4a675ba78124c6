#pragma once

#include <initializer_list>

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"
#include "vst3_layer/data_exchange/timer_target.h"

namespace Steinberg::Vst {

// A repeating timer on the host's Linux run loop (main thread). Only main-thread
// use: start, stop and the destructor run there, and so does the callback.
class RunLoopTimer {
public:
    using Callback = TimerTarget::Callback;

    RunLoopTimer() = default;
    ~RunLoopTimer();
    RunLoopTimer(const RunLoopTimer&) = delete;
    RunLoopTimer& operator=(const RunLoopTimer&) = delete;

    // Asks each non-null context in order for Linux::IRunLoop and registers
    // with the first run loop that accepts the timer. False when none does;
    // then nothing is registered. Restarts the timer if it was running.
    bool start(std::initializer_list<FUnknown*> contexts, Linux::TimerInterval milliseconds,
               Callback callback, void* callbackContext) noexcept;
    void stop() noexcept;
    bool running() const noexcept { return target_ != nullptr; }

private:
    IPtr<Linux::IRunLoop> runLoop_;
    IPtr<TimerTarget> target_;
};

}  // namespace Steinberg::Vst
