#pragma once

// Include after the editor's own headers: X11's macros (None, Status, Bool)
// clash with their names.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <cairo.h>

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>

#include "editor/core/editor_types.h"
#include "editor/view/x11/window_sink.h"
#include "editor/view/x11/x11_input.h"

namespace veyra::kest::x11 {

// The editor's X11 child window on a connection of its own (its own fd, so
// no host ever sees one fd registered twice). Created inside the host's
// parent window with _XEMBED_INFO (version 0, flags 0) set before anything
// reaches the server, and mapped by us. Destroying it destroys the window,
// drops whatever events are still queued and closes the connection. UI
// thread only.
class ViewWindow {
public:
    // Null when the display cannot be opened, the parent does not exist or
    // offers no 24-bit true-colour visual. `accessiblePlug` ("bus:path"), when
    // not empty, is published in _XEMBED_AT_SPI_PATH for a GTK socket parent.
    static std::unique_ptr<ViewWindow> create(Window parent, int width, int height,
                                              const std::string& accessiblePlug);
    ~ViewWindow();
    ViewWindow(const ViewWindow&) = delete;
    ViewWindow& operator=(const ViewWindow&) = delete;

    int fd() const noexcept { return ConnectionNumber(display_); }
    Display* display() const noexcept { return display_; }
    Window window() const noexcept { return window_; }
    Window parent() const noexcept { return parent_; }
    // The XEmbed embedder, once it announced itself (None before).
    Window embedder() const noexcept { return embedder_; }
    bool accessiblePlugPublished() const noexcept { return plugPublished_; }
    bool sharedMemory() const noexcept { return shm_.available; }
    // Off: frames go up with XPutImage even where shared memory works.
    void allowSharedMemory(bool allowed);
    // X errors caught on this connection since it opened.
    unsigned long errorCount() const noexcept { return errors_; }

    // Reads everything the server has sent and hands it to the sink, event by
    // event; halt() (from inside the sink) stops after the current one.
    void drain(WindowSink& sink);
    void halt() noexcept { halted_ = true; }

    void resize(int width, int height);
    // Puts a composed frame (ARGB32 image surface) at the window's origin in
    // one operation: through shared memory when the server offers it, else
    // XPutImage.
    bool upload(cairo_surface_t* frame);

    // Asks the embedder for the keyboard (XEmbed), then takes the input focus.
    void takeFocus();
    bool screenOrigin(double& x, double& y) const;
    bool shiftHeld() const;

private:
    ViewWindow() = default;
    bool open(Window parent, int width, int height, const std::string& accessiblePlug);
    void dispatch(XEvent& event, WindowSink& sink);
    void key(XKeyEvent& event, WindowSink& sink);
    void forwardKey(const XKeyEvent& event);
    void xembed(const XClientMessageEvent& message, WindowSink& sink);
    bool ensureSharedImage(int width, int height);
    void releaseSharedImage();
    void openInputMethod();

    struct SharedImage {
        bool available = false;  // the extension works on this connection
        XImage* image = nullptr;
        XShmSegmentInfo segment{};
    };

    Display* display_ = nullptr;
    Window parent_ = None;
    Window window_ = None;
    Window embedder_ = None;
    Window root_ = None;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    Colormap colormap_ = None;  // ours when the parent's visual did not suit
    GC gc_ = nullptr;
    XIM inputMethod_ = nullptr;
    XIC inputContext_ = nullptr;
    Atom xembed_ = None;
    Atom xembedInfo_ = None;
    Atom atSpiPath_ = None;
    Time lastTime_ = CurrentTime;
    ClickCounter clicks_;
    SharedImage shm_;
    mutable unsigned long errors_ = 0;
    bool halted_ = false;
    bool destroyed_ = false;  // the host destroyed the parent, and our window with it
    // Keys we passed on; their releases follow them.
    std::bitset<256> forwarded_;
    bool plugPublished_ = false;
};

}  // namespace veyra::kest::x11
