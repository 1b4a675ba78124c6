#pragma once

#include <pluginterfaces/gui/iplugview.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "editor/support/fake_bridge.h"
#include "editor/view/native_editor.h"

// After the editor's headers: X11's macros clash with their names.
#include <X11/Xlib.h>

namespace veyra::kest::testing {

// A run loop that keeps every handler it was ever given, so that a test can
// fire them again after they were unregistered, as a late host would.
class SpyRunLoop final : public Steinberg::Linux::IRunLoop {
public:
    struct Timer {
        Steinberg::IPtr<Steinberg::Linux::ITimerHandler> handler;
        Steinberg::Linux::TimerInterval interval;
        bool live;
    };
    struct Handler {
        Steinberg::IPtr<Steinberg::Linux::IEventHandler> handler;
        Steinberg::Linux::FileDescriptor fd;
        bool live;
    };

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    // Fires the live timers and fd handlers once (or every one ever registered).
    void fire(bool includingRemoved = false);
    std::size_t liveTimers() const;
    std::size_t liveHandlers() const;

    std::vector<Timer> timers;
    std::vector<Handler> handlers;
    bool refuseFds = false;
    bool refuseTimers = false;
};

// The host's frame: offers the run loop (unless null), records resize
// requests and answers them with onSize unless told to refuse.
class FakeFrame final : public Steinberg::IPlugFrame {
public:
    explicit FakeFrame(Steinberg::Linux::IRunLoop* loop) : loop_(loop) {}
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    std::vector<Steinberg::ViewRect> requests;
    Steinberg::tresult answer = Steinberg::kResultTrue;

private:
    Steinberg::Linux::IRunLoop* loop_;
};

// A host context that offers a run loop and nothing else.
class FakeHostContext final : public Steinberg::FUnknown {
public:
    explicit FakeHostContext(Steinberg::Linux::IRunLoop* loop) : loop_(loop) {}
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    Steinberg::Linux::IRunLoop* loop_;
};

// The host side of the X server: its own connection and a top-level window
// standing in for the host's parent.
class HostDisplay {
public:
    HostDisplay(int width = 1000, int height = 614);
    ~HostDisplay();
    HostDisplay(const HostDisplay&) = delete;
    HostDisplay& operator=(const HostDisplay&) = delete;

    Display* display() const { return display_; }
    Window parent() const { return parent_; }
    void* parentHandle() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent_)); }
    std::vector<Window> children() const;
    // The pixel at (x, y) of a window as 0xRRGGBB.
    std::uint32_t pixel(Window window, int x, int y) const;
    void sync() const { XSync(display_, False); }
    // Pointer and buttons through XTEST, as a user makes them.
    void moveTo(Window window, int x, int y) const;
    void click(int button = 1) const;
    void key(KeySym keysym, unsigned int modifiers = 0) const;
    unsigned long errors() const { return errors_; }

private:
    Display* display_ = nullptr;
    Window parent_ = None;
    unsigned long errors_ = 0;
};

}  // namespace veyra::kest::testing
