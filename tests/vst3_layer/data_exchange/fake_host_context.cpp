/*
 * Plays the host for plug-in tests: naming and object creation go to the SDK's HostApplication,
 * while timers sit in two lists under one mutex. Registering adds to the live list, and
 * unregistering moves an entry to a second list that keeps its reference, so a test can fire
 * either set by hand. No clock runs here: an interval is checked for zero and then dropped.
 */
#include "fake_host_context.h"

#include <algorithm>

namespace Steinberg::Vst::testing {

FakeHostContext::FakeHostContext(Options options)
    : options_(options) {}

FakeHostContext::~FakeHostContext() = default;

void FakeHostContext::fireTimers() {
    // The list is copied under the lock and called outside it, so onTimer can register or
    // unregister without deadlocking on the mutex. A timer removed during the round is still
    // called in it.
    std::vector<IPtr<Linux::ITimerHandler>> timers;
    {
        std::lock_guard lock(mutex_);
        timers = timers_;
    }
    for (auto& timer : timers)
        timer->onTimer();
}

void FakeHostContext::fireUnregisteredTimers() {
    std::vector<IPtr<Linux::ITimerHandler>> timers;
    {
        std::lock_guard lock(mutex_);
        timers = unregistered_;
    }
    for (auto& timer : timers)
        timer->onTimer();
}

std::size_t FakeHostContext::timerCount() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

tresult PLUGIN_API FakeHostContext::getName(String128 name) { return application_.getName(name); }

tresult PLUGIN_API FakeHostContext::createInstance(TUID cid, TUID iid, void** obj) {
    if (!options_.createMessages) {
        *obj = nullptr;
        return kResultFalse;
    }
    return application_.createInstance(cid, iid, obj);
}

tresult PLUGIN_API FakeHostContext::registerEventHandler(Linux::IEventHandler*,
                                                         Linux::FileDescriptor) {
    return kNotImplemented;
}

tresult PLUGIN_API FakeHostContext::unregisterEventHandler(Linux::IEventHandler*) {
    return kNotImplemented;
}

tresult PLUGIN_API FakeHostContext::registerTimer(Linux::ITimerHandler* handler,
                                                  Linux::TimerInterval milliseconds) {
    if (!handler || milliseconds == 0)
        return kInvalidArgument;
    std::lock_guard lock(mutex_);
    // Duplicates are kept: a handler registered twice fires twice a round and takes two unregister
    // calls.
    timers_.emplace_back(handler);
    return kResultOk;
}

tresult PLUGIN_API FakeHostContext::unregisterTimer(Linux::ITimerHandler* handler) {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(timers_.begin(), timers_.end(),
                              [handler](const auto& timer) { return timer.get() == handler; });
    if (found == timers_.end())
        return kInvalidArgument;
    // Copied before the erase, which invalidates the iterator.
    unregistered_.push_back(*found);
    timers_.erase(found);
    return kResultOk;
}

tresult PLUGIN_API FakeHostContext::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, IHostApplication::iid)) {
        *obj = static_cast<IHostApplication*>(this);
        return kResultOk;
    }
    if (options_.offerRunLoop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop_iid)) {
        *obj = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

}  // namespace Steinberg::Vst::testing
