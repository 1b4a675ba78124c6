/*
 * Plays the host around an editor view: a run loop that records registrations and calls them only
 * when told to, a frame and a host context that can offer that loop, and an X client whose window
 * the editor embeds into. The run loop marks entries dead instead of erasing them, so a test can
 * count the live ones and still fire the removed ones. An accepted resize goes from the frame
 * straight back into the view's onSize. Input is sent through XTest to the server and not to a
 * window, so the pointer has to be moved into place before a click.
 */
#include "support/view_fixture.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <stdexcept>

namespace veyra::kest::testing {

using namespace Steinberg;

tresult PLUGIN_API SpyRunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
    // Bad arguments are reported before the refusal switch is looked at, so the two failures stay
    // distinguishable. Descriptor 0 is valid.
    if (handler == nullptr || fd < 0) return kInvalidArgument;
    if (refuseFds) return kResultFalse;
    handlers.push_back({IPtr<Linux::IEventHandler>(handler), fd, true});
    return kResultOk;
}

tresult PLUGIN_API SpyRunLoop::unregisterEventHandler(Linux::IEventHandler* handler) {
    // The assignment inside the condition yields false, so negating it sets `found` while the
    // entry is marked dead. Removing the same handler again finds no live entry and returns
    // kResultFalse.
    bool found = false;
    for (auto& h : handlers)
        if (h.handler == handler && h.live) found = !(h.live = false);
    return found ? kResultOk : kResultFalse;
}

tresult PLUGIN_API SpyRunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) {
    if (handler == nullptr || milliseconds == 0) return kInvalidArgument;
    if (refuseTimers) return kResultFalse;
    // The IPtr takes a reference of its own, which keeps the handler alive after it is
    // unregistered; fire(true) relies on that.
    timers.push_back({IPtr<Linux::ITimerHandler>(handler), milliseconds, true});
    return kResultOk;
}

tresult PLUGIN_API SpyRunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
    bool found = false;
    for (auto& t : timers)
        if (t.handler == handler && t.live) found = !(t.live = false);
    return found ? kResultOk : kResultFalse;
}

tresult PLUGIN_API SpyRunLoop::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
        *obj = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

void SpyRunLoop::fire(bool includingRemoved) {
    // Copies: a callback may register or unregister.
    const auto handlersNow = handlers;
    // Liveness is read from the copy, so a handler that an earlier callback in this pass
    // unregistered is still called.
    for (const auto& h : handlersNow)
        if (h.live || includingRemoved) h.handler->onFDIsSet(h.fd);
    // Copied after the fd handlers have run: a timer they unregistered is skipped in this round,
    // unless removed entries were asked for.
    const auto timersNow = timers;
    for (const auto& t : timersNow)
        if (t.live || includingRemoved) t.handler->onTimer();
}

std::size_t SpyRunLoop::liveTimers() const {
    std::size_t n = 0;
    for (const auto& t : timers) n += t.live ? 1 : 0;
    return n;
}

std::size_t SpyRunLoop::liveHandlers() const {
    std::size_t n = 0;
    for (const auto& h : handlers) n += h.live ? 1 : 0;
    return n;
}

tresult PLUGIN_API FakeFrame::resizeView(IPlugView* view, ViewRect* newSize) {
    // Recorded before the answer is considered, so refused requests are counted too. newSize must
    // not be null.
    requests.push_back(*newSize);
    if (answer != kResultTrue) return answer;
    return view->onSize(newSize);
}

tresult PLUGIN_API FakeFrame::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPlugFrame::iid)) {
        *obj = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    // Without a loop the query falls through to kNoInterface, which is how a test plays a frame
    // that has no run loop.
    if (loop_ != nullptr && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
        *obj = loop_;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API FakeHostContext::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        *obj = this;
        return kResultOk;
    }
    if (loop_ != nullptr && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
        *obj = loop_;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

namespace {
// An X error handler gets no user data, so the counter is reached through this pointer. It serves
// one HostDisplay at a time; a second one would redirect the count.
unsigned long* countedErrors = nullptr;
// Returning lets the program go on, where Xlib's default handler would end the process.
int countError(Display*, XErrorEvent*) {
    if (countedErrors != nullptr) ++*countedErrors;
    return 0;
}
}  // namespace

HostDisplay::HostDisplay(int width, int height) {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) throw std::runtime_error("no X display");
    // Errors of the host's own connection count against the test.
    countedErrors = &errors_;
    XSetErrorHandler(&countError);
    const int screen = DefaultScreen(display_);
    parent_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 0, 0, 0);
    XSelectInput(display_, parent_, KeyPressMask | KeyReleaseMask | SubstructureNotifyMask);
    XMapWindow(display_, parent_);
    // Waits until the server has handled the requests, so the parent exists before another
    // connection uses its id, and errors from creating it are already counted.
    XSync(display_, False);
}

HostDisplay::~HostDisplay() {
    XDestroyWindow(display_, parent_);
    XCloseDisplay(display_);
    // Cleared last, because closing the connection can still deliver errors that are counted into
    // this object. The handler stays installed and ignores later ones.
    countedErrors = nullptr;
}

std::vector<Window> HostDisplay::children() const {
    Window root = None;
    Window parent = None;
    Window* list = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    // A failed query leaves the result empty, the same as a window without children.
    if (XQueryTree(display_, parent_, &root, &parent, &list, &count) != 0) result.assign(list, list + count);
    if (list != nullptr) XFree(list);
    return result;
}

std::uint32_t HostDisplay::pixel(Window window, int x, int y) const {
    XImage* image = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
    // The marker has a nonzero top byte, so it can never equal a real pixel, which is masked to 24
    // bits.
    if (image == nullptr) return 0xdeadbeef;
    const auto value = static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xffffff);
    XDestroyImage(image);
    return value;
}

void HostDisplay::moveTo(Window window, int x, int y) const {
    int rootX = 0;
    int rootY = 0;
    Window child = None;
    // XTest takes root coordinates, so the point is translated from the window's own origin first.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), rootX, rootY, CurrentTime);
    XSync(display_, False);
}

void HostDisplay::click(int button) const {
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), True, CurrentTime);
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), False, CurrentTime);
    XSync(display_, False);
}

void HostDisplay::key(KeySym keysym, unsigned int modifiers) const {
    const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
    const KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
    // A keysym maps to a physical key whatever its shift level, so an upper-case letter also needs
    // ShiftMask from the caller. Modifiers other than Shift and Control are ignored.
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    if (modifiers & ShiftMask) XTestFakeKeyEvent(display_, shift, True, CurrentTime);
    if (modifiers & ControlMask) XTestFakeKeyEvent(display_, control, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    // Modifiers are let go after the key, in reverse order; one left down would change the input
    // that follows.
    if (modifiers & ControlMask) XTestFakeKeyEvent(display_, control, False, CurrentTime);
    if (modifiers & ShiftMask) XTestFakeKeyEvent(display_, shift, False, CurrentTime);
    XSync(display_, False);
}

}  // namespace veyra::kest::testing
