/*
 * Registers a callback with a host run loop and withdraws it again. start fills runLoop_ and
 * target_ together, only after a successful registration, and stop clears both, so a non-null
 * target_ means there is a run loop to unregister from. The destructor goes through stop as well.
 */
#include "vst3_layer/data_exchange/run_loop_timer.h"

namespace Steinberg::Vst {

RunLoopTimer::~RunLoopTimer() { stop(); }

bool RunLoopTimer::start(std::initializer_list<FUnknown*> contexts,
                         Linux::TimerInterval milliseconds, Callback callback,
                         void* callbackContext) noexcept {
    stop();
    try {
        for (FUnknown* context : contexts) {
            if (!context) continue;
            // Asked by the inline id: our copy of the SDK never defines
            // Linux::IRunLoop::iid.
            Linux::IRunLoop* found = nullptr;
            if (context->queryInterface(Linux::IRunLoop_iid, reinterpret_cast<void**>(&found)) !=
                    kResultOk ||
                !found)
                continue;
            // queryInterface has already added a reference for the caller, so owned adopts it
            // without adding another; the new target likewise starts with a count of one.
            IPtr<Linux::IRunLoop> runLoop = owned(found);
            IPtr<TimerTarget> target = owned(new TimerTarget(callback, callbackContext));
            if (runLoop->registerTimer(target, milliseconds) == kResultOk) {
                runLoop_ = runLoop;
                target_ = target;
                return true;
            }
            target->detach();
        }
    } catch (...) {
        // Allocation failure or a throwing host: no timer.
    }
    return false;
}

void RunLoopTimer::stop() noexcept {
    if (!target_) return;
    try {
        runLoop_->unregisterTimer(target_);
    } catch (...) {
    }
    target_->detach();
    target_ = nullptr;
    runLoop_ = nullptr;
}

}  // namespace Steinberg::Vst
