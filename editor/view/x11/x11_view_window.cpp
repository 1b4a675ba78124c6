/*
 * Runs the editor's X11 child window on a display connection of its own. Creation picks a visual
 * whose pixels match Cairo's, sets the XEmbed properties, opens an input method and maps the
 * window. After that, drain turns queued events into calls on a WindowSink, while upload copies
 * finished Cairo frames to the window, through shared memory where the server accepts it. Errors
 * are counted in `errors_` by traps around the Xlib work. Once `destroyed_` is set, the methods
 * that address the window do nothing or report failure.
 */
#include "editor/view/x11/x11_view_window.h"

#include <X11/Xatom.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>
#include <vector>

#include "editor/view/x11/x11_error_trap.h"

namespace veyra::kest::x11 {

namespace {

// Kept as one constant because openInputMethod selects events a second time and has to repeat the
// whole set.
constexpr long kEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                         LeaveWindowMask | KeyPressMask | KeyReleaseMask | FocusChangeMask |
                         StructureNotifyMask;

// XEmbed messages.
constexpr long kEmbeddedNotify = 0;
constexpr long kRequestFocus = 3;
constexpr long kFocusIn = 4;
constexpr long kFocusOut = 5;

constexpr int kNativeByteOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;

// Cairo's ARGB32 pixels, as the server must read them.
bool argbLayout(const Visual* visual) noexcept {
    return visual != nullptr && visual->c_class == TrueColor && visual->red_mask == 0xff0000 &&
           visual->green_mask == 0x00ff00 && visual->blue_mask == 0x0000ff;
}

InputEvent pointerEvent(EventCode code, int x, int y, unsigned int state) {
    InputEvent event;
    event.code = code;
    event.x = x;
    event.y = y;
    event.modifiers = modifiersOf(state);
    return event;
}

}  // namespace

std::unique_ptr<ViewWindow> ViewWindow::create(Window parent, int width, int height,
                                               const std::string& accessiblePlug) {
    // X rejects windows without area, so such sizes are refused before a connection is opened.
    if (parent == None || width <= 0 || height <= 0) return nullptr;
    std::unique_ptr<ViewWindow> view(new ViewWindow);
    // When open fails halfway, the destructor of `view` releases whatever had been made by then.
    if (!view->open(parent, width, height, accessiblePlug)) return nullptr;
    return view;
}

bool ViewWindow::open(Window parent, int width, int height, const std::string& accessiblePlug) {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return false;
    // Set before the first request that names the host's window, which may already be gone; the
    // error is then counted and the call below returns 0.
    ErrorTrap trap(display_, errors_);

    XWindowAttributes parentAttributes{};
    if (XGetWindowAttributes(display_, parent, &parentAttributes) == 0) return false;
    parent_ = parent;
    root_ = parentAttributes.root;

    XSetWindowAttributes attributes{};
    unsigned long mask = CWBackPixel | CWBitGravity | CWEventMask;
    // Sharing the parent's visual avoids a colormap of our own. Otherwise a 24-bit TrueColor
    // visual with the same channel masks is looked up, and without one the window cannot be made.
    if (argbLayout(parentAttributes.visual) && (parentAttributes.depth == 24 || parentAttributes.depth == 32)) {
        visual_ = parentAttributes.visual;
        depth_ = parentAttributes.depth;
    } else {
        XVisualInfo info{};
        if (XMatchVisualInfo(display_, XScreenNumberOfScreen(parentAttributes.screen), 24, TrueColor, &info) == 0 ||
            !argbLayout(info.visual))
            return false;
        visual_ = info.visual;
        depth_ = 24;
        colormap_ = XCreateColormap(display_, root_, visual_, AllocNone);
        attributes.colormap = colormap_;
        // A window whose visual or depth differs from its parent's needs its own colormap and an
        // explicit border pixel; the inherited defaults would make the server refuse it with
        // BadMatch.
        attributes.border_pixel = 0;
        mask |= CWColormap | CWBorderPixel;
    }
    // Opaque black until the first frame arrives (alpha matters on 32-bit visuals).
    attributes.background_pixel = depth_ == 32 ? 0xff000000ul : 0ul;
    // Keeps the old pixels at the top left when the size changes, instead of clearing the window
    // until the next frame.
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = kEvents;

    char xembed[] = "_XEMBED";
    char xembedInfo[] = "_XEMBED_INFO";
    char atSpiPath[] = "_XEMBED_AT_SPI_PATH";
    char* names[] = {xembed, xembedInfo, atSpiPath};
    Atom atoms[3] = {None, None, None};
    // The atoms come back in the order of `names`, which the three assignments below rely on.
    // False creates a name the server does not know yet.
    if (XInternAtoms(display_, names, 3, False, atoms) == 0) return false;
    xembed_ = atoms[0];
    xembedInfo_ = atoms[1];
    atSpiPath_ = atoms[2];

    // From here to the first flush nothing reaches the server, so an embedder
    // that looks at our window when it learns of it finds both properties set.
    window_ = XCreateWindow(display_, parent, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                            depth_, InputOutput, visual_, mask, &attributes);
    const long info[2] = {0, 0};  // protocol version 0; we map ourselves
    // Data of format 32 is handed to Xlib as an array of long, even where long has 64 bits.
    XChangeProperty(display_, window_, xembedInfo_, xembedInfo_, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
    // A GTK socket redirects its children's structure requests; it reads our
    // accessible's "bus:path" when it takes the window in. Other embedders
    // would ignore the property, but there is no use in setting it for them.
    if (!accessiblePlug.empty() && (parentAttributes.all_event_masks & SubstructureRedirectMask) != 0) {
        XChangeProperty(display_, window_, atSpiPath_, atSpiPath_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(accessiblePlug.data()),
                        static_cast<int>(accessiblePlug.size()));
        plugPublished_ = true;
    }
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    openInputMethod();
    shm_.available = XShmQueryExtension(display_) != 0;
    XMapWindow(display_, window_);
    // X reports failed requests late. This round trip brings in the errors of the steps above, so
    // that the count tested next is complete.
    XSync(display_, False);
    return errors_ == 0;
}

void ViewWindow::openInputMethod() {
    // The input method of the host's locale composes text into UTF-8; where
    // there is none, keys type their Latin-1 keysyms.
    inputMethod_ = XOpenIM(display_, nullptr, nullptr, nullptr);
    if (inputMethod_ == nullptr) return;
    // The style asks for no preedit or status area to be drawn by us; the input method shows these
    // itself if it has them.
    inputContext_ = XCreateIC(inputMethod_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                              window_, XNFocusWindow, window_, nullptr);
    if (inputContext_ == nullptr) {
        XCloseIM(inputMethod_);
        inputMethod_ = nullptr;
        return;
    }
    // The input method may need event types beyond ours to work through XFilterEvent. XSelectInput
    // replaces the mask rather than adding to it, hence the union with kEvents. XGetICValues
    // returns null on success.
    unsigned long filter = 0;
    if (XGetICValues(inputContext_, XNFilterEvents, &filter, nullptr) == nullptr && filter != 0)
        XSelectInput(display_, window_, kEvents | static_cast<long>(filter));
}

ViewWindow::~ViewWindow() {
    // Without a connection nothing else was created.
    if (display_ == nullptr) return;
    {
        // The trap stays in place until after XCloseDisplay, so late errors still land here. Its
        // destructor only restores the handler and does not touch the closed display.
        ErrorTrap trap(display_, errors_);
        releaseSharedImage();
        if (inputContext_ != nullptr) XDestroyIC(inputContext_);
        if (inputMethod_ != nullptr) XCloseIM(inputMethod_);
        if (gc_ != nullptr) XFreeGC(display_, gc_);
        // When the host destroys the parent, the server destroys our window with it, and a second
        // destroy would be an error.
        if (window_ != None && !destroyed_) XDestroyWindow(display_, window_);
        if (colormap_ != None) XFreeColormap(display_, colormap_);
        // Queued input goes with the connection.
        XSync(display_, True);
        XCloseDisplay(display_);
    }
    display_ = nullptr;
}

void ViewWindow::drain(WindowSink& sink) {
    // Cleared on entry and tested before each event: if it is set while the sink handles one, the
    // loop ends and the remaining events stay queued.
    halted_ = false;
    ErrorTrap trap(display_, errors_);
    while (!halted_ && XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        // The input method sees each event first and may swallow it, for instance a key that is
        // part of a composition.
        if (inputContext_ != nullptr && XFilterEvent(&event, None)) continue;
        dispatch(event, sink);
    }
}

void ViewWindow::dispatch(XEvent& event, WindowSink& sink) {
    switch (event.type) {
        case Expose:
            // `count` tells how many Expose events of the same group still follow, so a group of
            // damaged areas causes one redraw.
            if (event.xexpose.count == 0) sink.exposed();
            break;
        case ButtonPress: {
            const XButtonEvent& b = event.xbutton;
            // The latest server time is kept for takeFocus, which needs the time of a real event.
            lastTime_ = b.time;
            if (b.button == Button1) {
                takeFocus();
                const int count = clicks_.press(b.time, b.x, b.y);
                // A third quick press is a double click as well: counts 1, 2, 3 are reported as
                // mouseDown, doubleClick, doubleClick.
                sink.input(pointerEvent(count >= 2 ? EventCode::doubleClick : EventCode::mouseDown, b.x, b.y, b.state));
            } else if (b.button == Button4 || b.button == Button5) {
                InputEvent wheel = pointerEvent(EventCode::wheel, b.x, b.y, b.state);
                // X delivers wheel notches as presses of buttons 4 and 5, one unit each; their
                // releases are ignored below.
                wheel.wheelDelta = b.button == Button4 ? 1.0f : -1.0f;
                sink.input(wheel);
            } else if (b.button == Button2 || b.button == Button3) {
                clicks_.reset();
            }
            break;
        }
        case ButtonRelease:
            lastTime_ = event.xbutton.time;
            if (event.xbutton.button == Button1)
                sink.input(pointerEvent(EventCode::mouseUp, event.xbutton.x, event.xbutton.y, event.xbutton.state));
            break;
        case MotionNotify: {
            // Only the newest of a run of motions matters.
            XEvent next;
            // Looks only at events already read, since XPeekEvent would block on an empty queue.
            // The run ends at the first event of another kind, window or button and modifier
            // state, so order is kept and a drag is not merged with a plain move.
            while (XEventsQueued(display_, QueuedAlready) > 0) {
                XPeekEvent(display_, &next);
                if (next.type != MotionNotify || next.xmotion.window != event.xmotion.window ||
                    next.xmotion.state != event.xmotion.state)
                    break;
                XNextEvent(display_, &event);
            }
            lastTime_ = event.xmotion.time;
            sink.input(pointerEvent(EventCode::mouseMoved, event.xmotion.x, event.xmotion.y, event.xmotion.state));
            break;
        }
        case LeaveNotify:
            // Grabs (a host menu opening) move the pointer's events, not the pointer.
            if (event.xcrossing.mode == NotifyNormal) {
                clicks_.reset();
                sink.input(pointerEvent(EventCode::pointerLeft, event.xcrossing.x, event.xcrossing.y,
                                        event.xcrossing.state));
            }
            break;
        case KeyPress:
            key(event.xkey, sink);
            break;
        case KeyRelease:
            // A release goes to the host only if its press did, so the host gets matching pairs
            // and no release of a key the editor used. The size test keeps the keycode within the
            // bitset.
            if (!event.xkey.send_event && event.xkey.keycode < forwarded_.size() && forwarded_.test(event.xkey.keycode)) {
                forwarded_.reset(event.xkey.keycode);
                forwardKey(event.xkey);
            }
            break;
        case FocusIn:
            // Focus changes caused by a keyboard grab are temporary, so they leave the input
            // context as it is.
            if (inputContext_ != nullptr && event.xfocus.mode != NotifyGrab && event.xfocus.mode != NotifyUngrab)
                XSetICFocus(inputContext_);
            break;
        case FocusOut:
            // Besides grabs, this skips focus moving to a window inside ours and the notices sent
            // merely because the pointer is over us; neither means that the editor lost its focus.
            if (event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab ||
                event.xfocus.detail == NotifyInferior || event.xfocus.detail == NotifyPointer)
                break;
            if (inputContext_ != nullptr) XUnsetICFocus(inputContext_);
            {
                InputEvent lost;
                lost.code = EventCode::focusLost;
                sink.input(lost);
            }
            break;
        case ClientMessage:
            // Only format 32 fills the `data.l` fields that xembed reads.
            if (event.xclient.message_type == xembed_ && event.xclient.format == 32) xembed(event.xclient, sink);
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == window_) destroyed_ = true;
            break;
        default:
            break;
    }
}

// Looks up the text and keysyms of a press, offers it to the sink as one event, and passes it to
// the parent if the sink does not use it. The forwarded keycode is remembered so that dispatch can
// send the release after it.
void ViewWindow::key(XKeyEvent& event, WindowSink& sink) {
    lastTime_ = event.time;
    KeySym typed = NoSymbol;
    std::u16string text;
    char buffer[64];
    if (inputContext_ != nullptr) {
        Status status = 0;
        int length = Xutf8LookupString(inputContext_, &event, buffer, sizeof buffer, &typed, &status);
        std::vector<char> large;
        // On overflow the returned length is the size needed and nothing was stored, so the lookup
        // is repeated with a buffer of that size.
        if (status == XBufferOverflow) {
            large.resize(static_cast<std::size_t>(length));
            length = Xutf8LookupString(inputContext_, &event, large.data(), length, &typed, &status);
        }
        if (status == XLookupChars || status == XLookupBoth)
            text = utf8ToUtf16({large.empty() ? buffer : large.data(), static_cast<std::size_t>(length)});
        // The input method gives a keysym only with these two statuses; otherwise the key's
        // unshifted one stands in.
        if (status != XLookupKeySym && status != XLookupBoth) typed = XLookupKeysym(&event, 0);
    } else {
        const int length = XLookupString(&event, buffer, sizeof buffer, &typed, nullptr);
        text = latin1ToUtf16({buffer, static_cast<std::size_t>(length > 0 ? length : 0)});
    }
    const KeySym unmodified = XLookupKeysym(&event, 0);
    // Shift, Control and the like alone are no keys to the editor (as on
    // other platforms, where they only change the modifier flags).
    if (IsModifierKey(unmodified)) {
        // Modifiers go to the host without asking the sink, so that its own shortcuts see them
        // held.
        if (!event.send_event) {
            if (event.keycode < forwarded_.size()) forwarded_.set(event.keycode);
            forwardKey(event);
        }
        return;
    }
    InputEvent input = pointerEvent(EventCode::keyDown, event.x, event.y, event.state);
    input.key = keyCodeOf(unmodified, typed);
    input.textKey = textKeyOf(typed, event.state);
    // Shortcuts type nothing.
    if ((event.state & (ControlMask | Mod1Mask)) == 0) input.text = std::move(text);
    // The sink may close the editor while it handles the key; `halted_` is therefore read only
    // after this call.
    const bool used = sink.input(input);
    if (!used && !event.send_event && !halted_) {
        // A key the host sent us goes back to nobody: it came from there.
        if (event.keycode < forwarded_.size()) forwarded_.set(event.keycode);
        forwardKey(event);
    }
}

// Sends the parent a copy addressed to it. It has no trap of its own and relies on the one that
// drain holds.
void ViewWindow::forwardKey(const XKeyEvent& event) {
    if (destroyed_) return;
    XEvent copy;
    copy.xkey = event;
    copy.xkey.window = parent_;
    copy.xkey.subwindow = None;
    copy.xkey.send_event = True;
    // With propagation on, a parent that does not select key events lets this one climb to an
    // ancestor that does.
    XSendEvent(display_, parent_, True, event.type == KeyPress ? KeyPressMask : KeyReleaseMask, &copy);
    XFlush(display_);
}

// In an XEmbed message `l[1]` is the message code, and for the embedding notice `l[3]` is the
// embedder's window. takeFocus sends its request there once it is known.
void ViewWindow::xembed(const XClientMessageEvent& message, WindowSink& sink) {
    switch (message.data.l[1]) {
        case kEmbeddedNotify:
            embedder_ = static_cast<Window>(message.data.l[3]);
            break;
        case kFocusIn:
            if (inputContext_ != nullptr) XSetICFocus(inputContext_);
            break;
        case kFocusOut: {
            if (inputContext_ != nullptr) XUnsetICFocus(inputContext_);
            InputEvent lost;
            lost.code = EventCode::focusLost;
            sink.input(lost);
            break;
        }
        default:
            break;
    }
}

void ViewWindow::resize(int width, int height) {
    if (destroyed_ || width <= 0 || height <= 0) return;
    ErrorTrap trap(display_, errors_);
    XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // Done when onSize returns: a host may read the geometry right after.
    XSync(display_, False);
}

// Shows a 32-bit Cairo image surface at the window's origin and returns false if there is nothing
// usable to show. The shared image is tried first; if it cannot be set up, the same call falls
// through to XPutImage.
bool ViewWindow::upload(cairo_surface_t* frame) {
    if (frame == nullptr || destroyed_ || cairo_surface_get_type(frame) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    const cairo_format_t format = cairo_image_surface_get_format(frame);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
    // Cairo may still hold back drawing; it has to finish before the pixels are read directly.
    cairo_surface_flush(frame);
    const int width = cairo_image_surface_get_width(frame);
    const int height = cairo_image_surface_get_height(frame);
    const int stride = cairo_image_surface_get_stride(frame);
    unsigned char* pixels = cairo_image_surface_get_data(frame);
    if (pixels == nullptr || width <= 0 || height <= 0) return false;

    ErrorTrap trap(display_, errors_);
    if (shm_.available && ensureSharedImage(width, height)) {
        XImage* image = shm_.image;
        const auto row = static_cast<std::size_t>(width) * 4;
        // The X image may pad its rows differently from Cairo. With equal strides one copy does;
        // otherwise each row moves its pixels alone, 4000 bytes at a width of 1000.
        if (image->bytes_per_line == stride) {
            std::memcpy(image->data, pixels, static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
        } else {
            for (int y = 0; y < height; ++y)
                std::memcpy(image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line,
                            pixels + static_cast<std::ptrdiff_t>(y) * stride, row);
        }
        XShmPutImage(display_, window_, gc_, image, 0, 0, 0, 0, static_cast<unsigned>(width),
                     static_cast<unsigned>(height), False);
        // The server reads the segment after the request; it must have done
        // so before the next frame overwrites it.
        XSync(display_, False);
        return true;
    }
    // A header on the stack that borrows the surface's pixels. It is never passed to
    // XDestroyImage, which would free memory that belongs to Cairo.
    XImage image{};
    image.width = width;
    image.height = height;
    image.xoffset = 0;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(pixels);
    image.byte_order = kNativeByteOrder;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = kNativeByteOrder;
    image.bitmap_pad = 32;
    image.depth = depth_;
    image.bytes_per_line = stride;
    image.bits_per_pixel = 32;
    image.red_mask = visual_->red_mask;
    image.green_mask = visual_->green_mask;
    image.blue_mask = visual_->blue_mask;
    // Checks the fields set above and fills in the image's function table.
    if (XInitImage(&image) == 0) return false;
    XPutImage(display_, window_, gc_, &image, 0, 0, 0, 0, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    // XPutImage has copied the pixels into its requests, so a flush is enough and the frame may
    // change afterwards.
    XFlush(display_);
    return true;
}

// Turning it on only asks again whether the extension exists, and the segment is made at the next
// upload. This also lifts the block that a failed attempt leaves behind.
void ViewWindow::allowSharedMemory(bool allowed) {
    if (allowed) {
        shm_.available = XShmQueryExtension(display_) != 0;
        return;
    }
    ErrorTrap trap(display_, errors_);
    releaseSharedImage();
    shm_.available = false;
}

bool ViewWindow::ensureSharedImage(int width, int height) {
    // One segment serves frame after frame until the size changes.
    if (shm_.image != nullptr && shm_.image->width == width && shm_.image->height == height) return true;
    releaseSharedImage();
    // The image keeps a pointer to the segment record: it must be the member.
    XShmSegmentInfo& segment = shm_.segment;
    segment = {};
    XImage* image = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &segment,
                                    static_cast<unsigned>(width), static_cast<unsigned>(height));
    // Common exit for failures. The data pointer is cleared first because XDestroyImage would pass
    // it to free, and `available` is cleared so that later frames do not repeat the attempt.
    const auto giveUp = [&] {
        if (image != nullptr) {
            image->data = nullptr;
            XDestroyImage(image);
        }
        segment = {};
        shm_.available = false;
        return false;
    };
    // upload copies four bytes per pixel, so any other layout is unusable.
    if (image == nullptr || image->bits_per_pixel != 32) return giveUp();
    // Uses Xlib's own row length, padding included: a 1000 by 614 image with 4000-byte rows takes
    // 2,456,000 bytes.
    const auto bytes = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height);
    segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment.shmid < 0) return giveUp();
    void* address = shmat(segment.shmid, nullptr, 0);
    // shmat signals failure with -1, not null. The new segment has to be removed here, since
    // System V segments outlive the process.
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(segment.shmid, IPC_RMID, nullptr);
        return giveUp();
    }
    segment.shmaddr = image->data = static_cast<char*>(address);
    segment.readOnly = False;
    // A server on another machine refuses the segment; that is expected and
    // not an error of ours, so its error is not counted.
    const unsigned long before = errors_;
    const bool attached = XShmAttach(display_, &segment) != 0;
    // A refusal arrives as an X error, not through the return value, so the reply is awaited
    // before the count is compared.
    XSync(display_, False);
    // Marked for removal now: it goes away when both sides have detached.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!attached || errors_ != before) {
        errors_ = before;
        shmdt(address);
        return giveUp();
    }
    shm_.image = image;
    return true;
}

void ViewWindow::releaseSharedImage() {
    if (shm_.image == nullptr) return;
    // The server lets go first, confirmed by the round trip, and then our mapping ends. The data
    // pointer is cleared so that XDestroyImage frees the image record alone.
    XShmDetach(display_, &shm_.segment);
    XSync(display_, False);
    shmdt(shm_.segment.shmaddr);
    shm_.image->data = nullptr;
    XDestroyImage(shm_.image);
    shm_.image = nullptr;
    shm_.segment = {};
}

void ViewWindow::takeFocus() {
    if (destroyed_) return;
    ErrorTrap trap(display_, errors_);
    // An XEmbed embedder manages focus itself and is asked for it; the direct request below is
    // made in either case.
    if (embedder_ != None) {
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = embedder_;
        message.xclient.message_type = xembed_;
        message.xclient.format = 32;
        message.xclient.data.l[0] = static_cast<long>(lastTime_);
        message.xclient.data.l[1] = kRequestFocus;
        XSendEvent(display_, embedder_, False, NoEventMask, &message);
    }
    // The server refuses focus for a window that is not viewable.
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window_, &attributes) != 0 && attributes.map_state == IsViewable)
        XSetInputFocus(display_, window_, RevertToParent, lastTime_);
    XFlush(display_);
}

// Maps the window's top left corner to root coordinates. On failure x and y are left as they were.
bool ViewWindow::screenOrigin(double& x, double& y) const {
    if (destroyed_) return false;
    ErrorTrap trap(display_, errors_);
    int rootX = 0;
    int rootY = 0;
    Window child = None;
    if (XTranslateCoordinates(display_, window_, root_, 0, 0, &rootX, &rootY, &child) == 0) return false;
    x = rootX;
    y = rootY;
    return true;
}

// Asks the server for the current state instead of relying on the last event. It is also false
// when the pointer is on another screen, where XQueryPointer returns 0.
bool ViewWindow::shiftHeld() const {
    if (destroyed_) return false;
    ErrorTrap trap(display_, errors_);
    Window root = None;
    Window child = None;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    if (XQueryPointer(display_, window_, &root, &child, &rootX, &rootY, &x, &y, &mask) == 0) return false;
    return (mask & ShiftMask) != 0;
}

}  // namespace veyra::kest::x11
