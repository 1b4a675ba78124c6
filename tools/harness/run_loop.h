#pragma once

#include <pluginterfaces/gui/iplugview.h>

#include <cstdint>
#include <vector>

namespace veyra::harness {

// The Linux run loop a host lends to plug-ins, made deterministic: nothing
// runs on its own; pump() fires every registered timer once and calls the
// handlers of readable file descriptors. Main thread only.
class RunLoop final : public Steinberg::Linux::IRunLoop {
public:
    // `owner` holds this run loop; references to the loop are references to it.
    explicit RunLoop(Steinberg::FUnknown* owner = nullptr) : owner_(owner) {}

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return owner_ != nullptr ? owner_->addRef() : 1; }
    Steinberg::uint32 PLUGIN_API release() override { return owner_ != nullptr ? owner_->release() : 1; }

    // Fires each timer registered before the call once; returns how many fired.
    std::size_t pump();
    std::size_t timerCount() const { return timers_.size(); }
    std::size_t eventHandlerCount() const { return handlers_.size(); }
    std::vector<Steinberg::Linux::TimerInterval> timerIntervals() const;

    // Drops every registration (the host closing down); holds no references after.
    void clear();
    ~RunLoop();

private:
    struct Timer {
        Steinberg::Linux::ITimerHandler* handler;
        Steinberg::Linux::TimerInterval interval;
        std::uint64_t serial;
    };
    struct Handler {
        Steinberg::Linux::IEventHandler* handler;
        Steinberg::Linux::FileDescriptor fd;
    };
    bool timerLive(std::uint64_t serial) const;

    Steinberg::FUnknown* owner_;
    std::vector<Timer> timers_;
    std::vector<Handler> handlers_;
    std::uint64_t nextSerial_ = 1;
};

}  // namespace veyra::harness
