/*
 * Keeps the timers and file descriptor handlers that plug-ins register and calls them only from
 * pump(). Each registration owns one reference to its handler, taken when it is stored and given
 * back on unregistering or in clear(). Callbacks may change the lists, so pump() walks copies and
 * checks each entry against the live list before calling it. Timer intervals are stored and
 * reported but do not influence when a timer fires.
 */
#include "tools/harness/run_loop.h"

#include <poll.h>

#include <algorithm>

namespace veyra::harness {

using namespace Steinberg;

tresult PLUGIN_API RunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
    if (handler == nullptr || fd < 0) {
        return kInvalidArgument;
    }
    // Stored first: a host that runs out of memory here takes no reference.
    handlers_.push_back({handler, fd});
    handler->addRef();
    return kResultOk;
}

// Removes every entry of the handler, whatever its descriptor, and releases one reference for
// each. A handler registered for descriptors 5 and 7 loses both in one call.
tresult PLUGIN_API RunLoop::unregisterEventHandler(Linux::IEventHandler* handler) {
    if (handler == nullptr) {
        return kInvalidArgument;
    }
    bool found = false;
    for (auto it = handlers_.begin(); it != handlers_.end();) {
        if (it->handler == handler) {
            it = handlers_.erase(it);
            handler->release();
            found = true;
        } else {
            ++it;
        }
    }
    return found ? kResultOk : kResultFalse;
}

tresult PLUGIN_API RunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) {
    if (handler == nullptr || milliseconds == 0) {
        return kInvalidArgument;
    }
    // The serial identifies this registration, not the handler, so the same handler can hold
    // several timers that are told apart.
    timers_.push_back({handler, milliseconds, nextSerial_++});
    handler->addRef();
    return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
    if (handler == nullptr) {
        return kInvalidArgument;
    }
    bool found = false;
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->handler == handler) {
            it = timers_.erase(it);
            handler->release();
            found = true;
        } else {
            ++it;
        }
    }
    return found ? kResultOk : kResultFalse;
}

tresult PLUGIN_API RunLoop::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Linux::IRunLoop_iid)) {
        addRef();
        *obj = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// Compares serials because a handler pointer is not enough: a timer dropped and registered again
// during pump() gets a new serial, so its old copy is skipped and the new one waits for the next
// pump.
bool RunLoop::timerLive(std::uint64_t serial) const {
    return std::any_of(timers_.begin(), timers_.end(), [serial](const Timer& t) { return t.serial == serial; });
}

std::size_t RunLoop::pump() {
    // A timer callback may register or unregister timers (its own included),
    // so fire from a copy and skip those that went away meanwhile.
    std::vector<Timer> due = timers_;
    std::size_t fired = 0;
    for (const auto& timer : due) {
        if (!timerLive(timer.serial)) {
            continue;
        }
        // If onTimer() unregisters its own handler, the registration's reference is gone; this
        // extra one keeps the object alive until the call has returned.
        timer.handler->addRef();
        timer.handler->onTimer();
        timer.handler->release();
        ++fired;
    }
    std::vector<Handler> watched = handlers_;
    for (const auto& entry : watched) {
        pollfd request{entry.fd, POLLIN, 0};
        // A timeout of 0 makes poll return at once, so pump() does not wait for input. Errors and
        // descriptors that are not ready are both skipped.
        if (::poll(&request, 1, 0) <= 0 || (request.revents & POLLIN) == 0) {
            continue;
        }
        const bool stillRegistered = std::any_of(handlers_.begin(), handlers_.end(), [&](const Handler& h) {
            return h.handler == entry.handler && h.fd == entry.fd;
        });
        if (stillRegistered) {
            entry.handler->addRef();
            entry.handler->onFDIsSet(entry.fd);
            entry.handler->release();
        }
    }
    // Counts timers only; descriptor callbacks are not included.
    return fired;
}

std::vector<Linux::TimerInterval> RunLoop::timerIntervals() const {
    std::vector<Linux::TimerInterval> result;
    for (const auto& timer : timers_) {
        result.push_back(timer.interval);
    }
    return result;
}

void RunLoop::clear() {
    // The lists are emptied before the first release. A handler that unregisters itself while
    // being destroyed then finds no entry and is not released twice. A moved-from vector has
    // unspecified contents, hence the explicit clear() calls.
    auto timers = std::move(timers_);
    auto handlers = std::move(handlers_);
    timers_.clear();
    handlers_.clear();
    for (auto& timer : timers) {
        timer.handler->release();
    }
    for (auto& handler : handlers) {
        handler.handler->release();
    }
}

RunLoop::~RunLoop() { clear(); }

}  // namespace veyra::harness
