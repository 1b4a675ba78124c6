#pragma once

#include <memory>
#include <thread>
#include <vector>

#include "editor/core/editor_core.h"
#include "editor/core/editor_platform.h"
#include "editor/view/x11/window_sink.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "public.sdk/source/common/pluginview.h"

namespace veyra::kest {

class AtspiBridge;
class EditorBridge;
namespace x11 {
class ViewWindow;
}

// The editor as the host sees it: a plug-in view of platform type
// "X11EmbedWindowID" with content-scale support. It owns the windowless
// EditorCore and, while attached, an X11 child window of the host's parent
// on a connection of its own, a 60 Hz timer and the connection's fd handler
// on the host's run loop. Every call comes on the host's UI thread.
class NativeEditor final : public Steinberg::CPluginView,
                           public Steinberg::IPlugViewContentScaleSupport,
                           private EditorPlatform,
                           private x11::WindowSink {
public:
    static constexpr int kDesignWidth = 1000;
    static constexpr int kDesignHeight = 614;
    static constexpr int kMinimumWidth = 500;
    static constexpr int kMaximumWidth = 4000;
    static constexpr Steinberg::Linux::TimerInterval kTickMilliseconds = 16;

    // `hostContext` (may be null) is asked for the run loop when the frame offers none.
    NativeEditor(EditorBridge& bridge, Steinberg::FUnknown* hostContext);
    ~NativeEditor() override;

    // IPlugView
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API removed() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API onWheel(float distance) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                            Steinberg::int16 modifiers) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API canResize() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) SMTG_OVERRIDE;

    // IPlugViewContentScaleSupport
    Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) SMTG_OVERRIDE;

    EditorCore& core() noexcept { return core_; }
    // The child window while attached, else null.
    const x11::ViewWindow* window() const noexcept { return window_.get(); }
    bool fdHandlerRegistered() const noexcept { return fdRegistered_; }

    OBJ_METHODS(NativeEditor, CPluginView)
    DEFINE_INTERFACES
        DEF_INTERFACE(Steinberg::IPlugViewContentScaleSupport)
    END_DEFINE_INTERFACES(CPluginView)
    REFCOUNT_METHODS(CPluginView)

private:
    class TimerHandler;
    class FdHandler;

    // The run loop's two entries.
    void timerFired();
    void fdReady();
    void pumpEvents();
    void draw();
    void detachPlatform();
    Steinberg::IPtr<Steinberg::Linux::IRunLoop> findRunLoop() const;

    // EditorPlatform
    void takeFocus() override;
    bool screenOrigin(double& x, double& y) const override;
    bool shiftHeld() const override;
    // x11::WindowSink
    bool input(const InputEvent& event) override;
    void exposed() override;

    EditorCore core_;
    Steinberg::IPtr<Steinberg::FUnknown> hostContext_;
    // Hosts create views on their UI thread; attaching is refused anywhere else.
    std::thread::id uiThread_;
    std::unique_ptr<x11::ViewWindow> window_;
    std::unique_ptr<AtspiBridge> accessibility_;
    Steinberg::IPtr<Steinberg::Linux::IRunLoop> runLoop_;
    Steinberg::IPtr<TimerHandler> timer_;
    Steinberg::IPtr<FdHandler> fdHandler_;
    bool fdRegistered_ = false;
    // Events being handed out; a window removed meanwhile waits here until
    // the dispatch that reads from it has returned.
    int dispatching_ = 0;
    std::vector<std::unique_ptr<x11::ViewWindow>> retired_;
};

// The host key path: SDK virtual key codes and characters to the editor's codes.
std::int32_t hostKeyCode(Steinberg::char16 key, Steinberg::int16 virtualKey) noexcept;
InputEvent hostKeyEvent(Steinberg::char16 key, Steinberg::int16 virtualKey, Steinberg::int16 modifiers);

// A new editor view with one reference, for the controller's createView.
Steinberg::IPlugView* create_native_editor(EditorBridge& bridge, Steinberg::FUnknown* hostContext = nullptr);

}  // namespace veyra::kest
