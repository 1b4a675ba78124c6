#include "vst3_layer/data_exchange/timer_target.h"

namespace Steinberg::Vst {

TimerTarget::TimerTarget(Callback callback, void* context) noexcept
    : callback_(callback), context_(context) {}

void TimerTarget::detach() noexcept {
    callback_ = nullptr;
    context_ = nullptr;
}

void PLUGIN_API TimerTarget::onTimer() {
    // Keeps this object alive should the callback stop the timer, which lets
    // the host drop its reference.
    addRef();
    try {
        if (callback_) callback_(context_);
    } catch (...) {
        // A host's run loop is no place for an exception.
    }
    release();
}

tresult PLUGIN_API TimerTarget::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, Linux::ITimerHandler_iid)) {
        addRef();
        *obj = static_cast<Linux::ITimerHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API TimerTarget::addRef() {
    return refCount_.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32 PLUGIN_API TimerTarget::release() {
    const uint32 remaining = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0) delete this;
    return remaining;
}

}  // namespace Steinberg::Vst
