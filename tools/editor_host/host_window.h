#pragma once

#include <X11/Xlib.h>
#include <pluginterfaces/gui/iplugview.h>

#include <string>
#include <vector>

namespace veyra::editor_host {

// X errors on any connection of the process fail the run: the handler
// counts and reports them. Installed once, before anything opens a window.
void installErrorHandler();
unsigned long xErrorCount();

// A top-level window holding one plug-in view, and the frame that view is
// given: resize requests resize the window and answer with onSize, as the
// SDK asks. The run loop is offered through the frame unless the host
// hands it out only through its context.
class HostWindow final : public Steinberg::IPlugFrame {
public:
    HostWindow(Display* display, int x, int y, int width, int height, const std::string& title);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    Window window() const { return window_; }
    // Null: the frame answers no IRunLoop.
    void setRunLoop(Steinberg::Linux::IRunLoop* loop) { runLoop_ = loop; }
    void refuseResizes(bool refuse) { refuseResizes_ = refuse; }
    const std::vector<Steinberg::ViewRect>& resizeRequests() const { return requests_; }

    // The host resizing its window on its own (a user dragging the corner).
    void resize(int width, int height);

    // The plug-in's window inside ours (None when there is none).
    Window child() const;
    // Geometry of the child window as the server has it.
    bool childSize(int& width, int& height) const;
    // The child's pixels as a PNG (XGetImage, so what the server shows).
    bool screenshot(const std::string& path) const;

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    Display* display_;
    Window window_ = None;
    Steinberg::Linux::IRunLoop* runLoop_ = nullptr;
    bool refuseResizes_ = false;
    std::vector<Steinberg::ViewRect> requests_;
};

}  // namespace veyra::editor_host
