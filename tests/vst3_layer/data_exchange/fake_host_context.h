#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

namespace Steinberg::Vst::testing {

// A host context that creates the SDK's host messages and, if asked to, offers
// a Linux run loop whose timers the test fires by hand. Lives on the test's
// stack: release never deletes it.
class FakeHostContext : public IHostApplication, public Linux::IRunLoop {
public:
    struct Options {
        bool offerRunLoop = true;
        bool createMessages = true;
    };

    explicit FakeHostContext(Options options);
    virtual ~FakeHostContext();

    // The context as the plug-in receives it.
    FUnknown* unknown() { return static_cast<IHostApplication*>(this); }

    // Calls every registered timer once, on the calling thread.
    void fireTimers();
    std::size_t timerCount() const;
    // Calls every timer unregistered so far, as a host that drops its
    // reference late might.
    void fireUnregisteredTimers();

    tresult PLUGIN_API getName(String128 name) override;
    tresult PLUGIN_API createInstance(TUID cid, TUID iid, void** obj) override;

    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler,
                                            Linux::FileDescriptor fd) override;
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override;
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler,
                                     Linux::TimerInterval milliseconds) override;
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    Options options_;
    HostApplication application_;  // not reference-counted: a plain member
    mutable std::mutex mutex_;
    std::vector<IPtr<Linux::ITimerHandler>> timers_;
    std::vector<IPtr<Linux::ITimerHandler>> unregistered_;
};

}  // namespace Steinberg::Vst::testing
