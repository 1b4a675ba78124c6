#pragma once

#include <pluginterfaces/gui/iplugview.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace veyra::editor_host {

// Quirks of real hosts' run loops, one switch each.
struct RunLoopQuirks {
    // Off: registered fds are never watched (some hosts only ever fire timers).
    bool deliverFdEvents = true;
    // On: a second registration of an fd already registered is refused.
    bool refuseDuplicateFds = false;
};

// The host's Linux run loop: timers with deadlines and fd handlers, waited
// for with poll(). Registrations made or removed from inside a callback take
// effect at once: dispatch walks copies of both lists and skips entries that
// went away. Main thread only.
class HostRunLoop final : public Steinberg::Linux::IRunLoop {
public:
    using Clock = std::chrono::steady_clock;

    explicit HostRunLoop(RunLoopQuirks quirks = {}) : quirks_(quirks) {}
    ~HostRunLoop();
    HostRunLoop(const HostRunLoop&) = delete;
    HostRunLoop& operator=(const HostRunLoop&) = delete;

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    // Lives as long as the host; references are not counted.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    // Waits until `deadline` at the latest for a due timer or a readable fd
    // (also `extraFd`, the host's own connection, when not negative) and
    // dispatches what is ready. Returns whether extraFd became readable.
    bool runOnce(Clock::time_point deadline, int extraFd = -1);

    std::size_t timerCount() const { return timers_.size(); }
    std::size_t handlerCount() const { return handlers_.size(); }
    std::size_t refusedRegistrations() const { return refused_; }
    std::uint64_t timerFirings() const { return timerFirings_; }
    std::uint64_t fdDispatches() const { return fdDispatches_; }

private:
    struct Timer {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point due;
        std::uint64_t serial;
    };
    struct Handler {
        Steinberg::Linux::IEventHandler* handler;
        Steinberg::Linux::FileDescriptor fd;
        std::uint64_t serial;
    };
    Timer* liveTimer(std::uint64_t serial);
    bool liveHandler(std::uint64_t serial) const;

    RunLoopQuirks quirks_;
    std::vector<Timer> timers_;
    std::vector<Handler> handlers_;
    std::uint64_t nextSerial_ = 1;
    std::size_t refused_ = 0;
    std::uint64_t timerFirings_ = 0;
    std::uint64_t fdDispatches_ = 0;
};

}  // namespace veyra::editor_host
