/*
 * Runs a plug-in's timers and file descriptor handlers from a poll loop that the caller drives
 * through runOnce. Registrations hold a reference and get a serial number. Each pass works on
 * copies of the lists and looks the serial up again before a callback, so callbacks may register
 * and unregister freely. There is no lock, so all calls belong on one thread.
 */
#include "tools/editor_host/host_run_loop.h"

#include <poll.h>

#include <algorithm>

namespace veyra::editor_host {

using namespace Steinberg;

HostRunLoop::~HostRunLoop() {
    for (auto& timer : timers_) timer.handler->release();
    for (auto& handler : handlers_) handler.handler->release();
}

tresult PLUGIN_API HostRunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
    if (handler == nullptr || fd < 0) return kInvalidArgument;
    // With this quirk on, a descriptor takes one handler at a time, and refusals are counted.
    if (quirks_.refuseDuplicateFds &&
        std::any_of(handlers_.begin(), handlers_.end(), [fd](const Handler& h) { return h.fd == fd; })) {
        ++refused_;
        return kResultFalse;
    }
    handler->addRef();
    handlers_.push_back({handler, fd, nextSerial_++});
    return kResultOk;
}

tresult PLUGIN_API HostRunLoop::unregisterEventHandler(Linux::IEventHandler* handler) {
    if (handler == nullptr) return kInvalidArgument;
    bool found = false;
    for (auto it = handlers_.begin(); it != handlers_.end();) {
        if (it->handler == handler) {
            // Erased before the release, which may destroy the handler, so the list never holds a
            // dead pointer. Each matching entry gives back its own reference.
            it = handlers_.erase(it);
            handler->release();
            found = true;
        } else {
            ++it;
        }
    }
    return found ? kResultOk : kResultFalse;
}

tresult PLUGIN_API HostRunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) {
    if (handler == nullptr || milliseconds == 0) return kInvalidArgument;
    handler->addRef();
    const std::chrono::milliseconds interval(milliseconds);
    // The first firing comes one full interval after registration.
    timers_.push_back({handler, interval, Clock::now() + interval, nextSerial_++});
    return kResultOk;
}

tresult PLUGIN_API HostRunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
    if (handler == nullptr) return kInvalidArgument;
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

tresult PLUGIN_API HostRunLoop::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
        *obj = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// The pointer lasts only until timers_ changes, so runOnce finishes writing through it before it
// calls onTimer.
HostRunLoop::Timer* HostRunLoop::liveTimer(std::uint64_t serial) {
    for (auto& timer : timers_)
        if (timer.serial == serial) return &timer;
    return nullptr;
}

bool HostRunLoop::liveHandler(std::uint64_t serial) const {
    return std::any_of(handlers_.begin(), handlers_.end(), [serial](const Handler& h) { return h.serial == serial; });
}

bool HostRunLoop::runOnce(Clock::time_point deadline, int extraFd) {
    Clock::time_point wake = deadline;
    for (const auto& timer : timers_) wake = std::min(wake, timer.due);

    std::vector<Handler> watched;
    if (quirks_.deliverFdEvents) watched = handlers_;
    std::vector<pollfd> fds;
    // fds[i] belongs to watched[i], and extraFd, if given, comes last; the checks after the poll
    // rely on this order.
    for (const auto& handler : watched) fds.push_back({handler.fd, POLLIN, 0});
    if (extraFd >= 0) fds.push_back({extraFd, POLLIN, 0});
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count();
    // A time already past polls without waiting, and one 5 s away still returns after 1000 ms, so
    // callers must loop to reach a distant deadline.
    const int timeout = static_cast<int>(std::clamp<long long>(wait, 0, 1000));
    const int ready = ::poll(fds.data(), fds.size(), timeout);

    bool extraReady = false;
    // A failed or interrupted poll returns -1, which skips the descriptors but still lets the
    // timers run.
    if (ready > 0) {
        for (std::size_t i = 0; i < watched.size(); ++i) {
            // Poll reports hang-up and error unasked, and handlers are told of those too. The
            // serial check skips a handler that an earlier callback in this pass removed, even if
            // the same pointer was registered anew.
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0 || !liveHandler(watched[i].serial)) continue;
            // Keeps the handler alive if it unregisters itself inside the callback.
            watched[i].handler->addRef();
            watched[i].handler->onFDIsSet(watched[i].fd);
            watched[i].handler->release();
            ++fdDispatches_;
        }
        extraReady = extraFd >= 0 && (fds.back().revents & POLLIN) != 0;
    }

    const auto now = Clock::now();
    // A timer registered by a callback from here on is not in this copy and waits for the next
    // call.
    const std::vector<Timer> due = timers_;
    for (const auto& timer : due) {
        if (timer.due > now) continue;
        // With due 100 and interval 20, firing at 105 sets the next due time to 120, which keeps
        // the rhythm. Firing at 150 sets it to 150, so the missed times 120 and 140 merge into
        // one.
        Timer* live = liveTimer(timer.serial);
        if (live == nullptr) continue;
        // Late timers do not fire twice to catch up.
        live->due = std::max(timer.due + timer.interval, now);
        timer.handler->addRef();
        timer.handler->onTimer();
        timer.handler->release();
        ++timerFirings_;
    }
    return extraReady;
}

}  // namespace veyra::editor_host
