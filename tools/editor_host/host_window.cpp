/*
 * Puts one plug-in view into a window of the host's own and reads back from the X server what the
 * view shows there. The constructor maps the window; once a view is attached to it, child() asks
 * the server for the view's window, and childSize() and screenshot() build on that answer, so both
 * fail while there is no child. Resize requests come in through resizeView(), which records them
 * before it acts or refuses. X errors arrive asynchronously, so they go to one process-wide
 * counter that callers read later.
 */
#include "tools/editor_host/host_window.h"

#include <X11/Xutil.h>
#include <cairo.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace veyra::editor_host {

using namespace Steinberg;

namespace {

// Atomic because Xlib runs the handler on whichever thread is reading the connection that got the
// error.
std::atomic<unsigned long> errors{0};

// Returning lets the run go on, where Xlib's default handler would end the process. Xlib ignores
// the value returned.
int onXError(Display* display, XErrorEvent* event) {
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    std::fprintf(stderr, "veyra-editor-host: X error: %s (request %d.%d, resource 0x%lx)\n", text,
                 event->request_code, event->minor_code, event->resourceid);
    ++errors;
    return 0;
}

}  // namespace

void installErrorHandler() { XSetErrorHandler(&onXError); }

unsigned long xErrorCount() { return errors.load(); }

HostWindow::HostWindow(Display* display, int x, int y, int width, int height, const std::string& title)
    : display_(display) {
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), x, y, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 0, BlackPixel(display_, screen),
                                  BlackPixel(display_, screen));
    XStoreName(display_, window_, title.c_str());
    XSelectInput(display_, window_, StructureNotifyMask);
    XMapWindow(display_, window_);
    XSync(display_, False);
}

HostWindow::~HostWindow() {
    XDestroyWindow(display_, window_);
    XSync(display_, False);
}

void HostWindow::resize(int width, int height) {
    XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display_, False);
}

tresult PLUGIN_API HostWindow::resizeView(IPlugView* view, ViewRect* newSize) {
    if (view == nullptr || newSize == nullptr) return kInvalidArgument;
    // Recorded before the refusal check, so resizeRequests() also lists requests that were turned
    // down.
    requests_.push_back(*newSize);
    if (refuseResizes_) return kResultFalse;
    // The window takes the new size first, so the view already has room for it when onSize() runs.
    resize(newSize->getWidth(), newSize->getHeight());
    return view->onSize(newSize);
}

tresult PLUGIN_API HostWindow::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPlugFrame::iid)) {
        *obj = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    // With no run loop set, the query falls through to kNoInterface, and the view has to find a
    // loop elsewhere.
    if (runLoop_ != nullptr && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
        runLoop_->addRef();
        *obj = runLoop_;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

Window HostWindow::child() const {
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, window_, &root, &parent, &children, &count) == 0) return None;
    // XQueryTree lists children from the bottom of the stack up, so with several children this is
    // the lowest one.
    const Window first = count > 0 ? children[0] : None;
    if (children != nullptr) XFree(children);
    return first;
}

bool HostWindow::childSize(int& width, int& height) const {
    const Window plugin = child();
    if (plugin == None) return false;
    Window root = None;
    int x = 0;
    int y = 0;
    unsigned int w = 0;
    unsigned int h = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    if (XGetGeometry(display_, plugin, &root, &x, &y, &w, &h, &border, &depth) == 0) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool HostWindow::screenshot(const std::string& path) const {
    int width = 0;
    int height = 0;
    if (!childSize(width, height)) return false;
    XImage* image = XGetImage(display_, child(), 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Scales one colour channel of any mask width to 0..255, rounding to nearest. With a red mask
    // of 0xf800 the shift is 11 and the maximum 31, so a value of 16 gives (4080 + 15) / 31 = 132.
    // The zero-mask test keeps the shift loop from running without end.
    const auto channel = [](unsigned long pixel, unsigned long mask) -> std::uint32_t {
        if (mask == 0) return 0;
        int shift = 0;
        while (((mask >> shift) & 1u) == 0) ++shift;
        const unsigned long value = (pixel & mask) >> shift;
        const unsigned long maximum = mask >> shift;
        return static_cast<std::uint32_t>((value * 255 + maximum / 2) / maximum);
    };
    // The usual true-colour layout is cairo's own: rows copy as they are
    // (XGetPixel per pixel takes a good part of a second at 2000 x 1228).
    constexpr int kNativeByteOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;
    const bool sameLayout = image->bits_per_pixel == 32 && image->byte_order == kNativeByteOrder &&
                            image->red_mask == 0xff0000 && image->green_mask == 0x00ff00 &&
                            image->blue_mask == 0x0000ff;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        if (sameLayout) {
            const auto* source = reinterpret_cast<const std::uint32_t*>(
                image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line);
            // The unused top byte of each X pixel is set to 0xff; the other three are already in
            // cairo's order.
            for (int x = 0; x < width; ++x) row[x] = 0xff000000u | source[x];
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            row[x] = 0xff000000u | channel(pixel, image->red_mask) << 16 | channel(pixel, image->green_mask) << 8 |
                     channel(pixel, image->blue_mask);
        }
    }
    XDestroyImage(image);
    // The pixels were written behind cairo's back, so it has to be told before it reads the
    // surface.
    cairo_surface_mark_dirty(surface);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

}  // namespace veyra::editor_host
