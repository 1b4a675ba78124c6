// The X11 child window on its own: what real input through the server turns
// into, focus, key forwarding and the frame upload.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "support/view_fixture.h"

#include "editor/view/x11/x11_view_window.h"

#include <X11/keysym.h>

namespace veyra::kest::testing {
namespace {

// Stands in for the editor behind the window and keeps each event in arrival order. The value of
// used is what input() answers; a test sets it to false to make the window pass keys on to the
// parent.
class RecordingSink : public x11::WindowSink {
public:
    bool input(const InputEvent& event) override {
        events.push_back(event);
        return used;
    }
    void exposed() override { ++exposures; }

    std::vector<InputEvent> events;
    int exposures = 0;
    bool used = true;
};

// Puts a 1000 by 614 child window inside a host window and plays the user from the host's
// connection. Tests act through host, call settle() so that the window reads what the server sent,
// then check sink.events.
class ChildWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window = x11::ViewWindow::create(host.parent(), 1000, 614, "");
        ASSERT_NE(window, nullptr);
        host.sync();
        settle();
        // Creating the window can itself produce events; they are dropped here so that a test
        // counts only its own.
        sink.events.clear();
    }
    // Gives the server time to deliver, then reads everything.
    void settle() {
        host.sync();
        // A sync on the host's connection does not say when events reach the window's own, so
        // draining is repeated for at least 25 ms.
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            window->drain(sink);
        }
    }
    std::vector<EventCode> codes() const {
        std::vector<EventCode> result;
        for (const InputEvent& e : sink.events) result.push_back(e.code);
        return result;
    }
    std::vector<InputEvent> keys() const {
        std::vector<InputEvent> result;
        for (const InputEvent& e : sink.events)
            if (e.code == EventCode::keyDown) result.push_back(e);
        return result;
    }

    // Destruction runs in reverse order, so the window goes before the sink and before the host's
    // display with its parent window.
    HostDisplay host;
    RecordingSink sink;
    std::unique_ptr<x11::ViewWindow> window;
};

TEST_F(ChildWindow, ASecondPressInTimeIsADoubleClick) {
    host.moveTo(window->window(), 300, 200);
    settle();
    sink.events.clear();
    // No settle() between the clicks: its wait would eat into the 250 ms allowed between presses.
    host.click();
    host.click();
    settle();
    using E = EventCode;
    EXPECT_EQ(codes(), (std::vector<E>{E::mouseDown, E::mouseUp, E::doubleClick, E::mouseUp}));
    ASSERT_FALSE(sink.events.empty());
    EXPECT_EQ(sink.events[0].x, 300);
    EXPECT_EQ(sink.events[0].y, 200);

    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sink.events.clear();
    host.click();
    settle();
    EXPECT_EQ(codes(), (std::vector<E>{E::mouseDown, E::mouseUp})) << "too late for a double click";

    sink.events.clear();
    host.moveTo(window->window(), 320, 200);
    host.click();
    settle();
    EXPECT_EQ(codes(), (std::vector<E>{E::mouseMoved, E::mouseDown, E::mouseUp})) << "too far for a double click";
    EXPECT_EQ(window->errorCount(), 0u);
}

TEST_F(ChildWindow, MotionWheelAndLeaving) {
    host.moveTo(window->window(), 10, 10);
    sink.events.clear();
    host.moveTo(window->window(), 40, 50);
    // X reports wheel steps as button presses: 4 is up and gives +1, 5 is down and gives -1, 6 and
    // 7 are sideways.
    host.click(4);
    host.click(5);
    host.click(6);  // horizontal wheel: not ours
    host.click(7);
    host.click(3);  // secondary buttons: nothing
    host.moveTo(window->window(), 2000, 2000);  // off the window
    settle();
    using E = EventCode;
    std::vector<InputEvent> wheel;
    for (const InputEvent& e : sink.events)
        if (e.code == E::wheel) wheel.push_back(e);
    ASSERT_EQ(wheel.size(), 2u);
    EXPECT_EQ(wheel[0].wheelDelta, 1.0f);
    EXPECT_EQ(wheel[1].wheelDelta, -1.0f);
    EXPECT_EQ(wheel[0].x, 40);
    ASSERT_FALSE(sink.events.empty());
    EXPECT_EQ(sink.events.front().code, E::mouseMoved);
    EXPECT_EQ(sink.events.back().code, E::pointerLeft);
    for (const InputEvent& e : sink.events) EXPECT_NE(e.code, E::mouseDown) << "no secondary button handling";
}

TEST_F(ChildWindow, AClickTakesTheKeyboardAndKeysTranslate) {
    host.moveTo(window->window(), 100, 100);
    // Keys sent through XTEST go to whichever window has the focus, so the click has to come
    // first.
    host.click();
    settle();
    Window focus = None;
    int revert = 0;
    XGetInputFocus(host.display(), &focus, &revert);
    EXPECT_EQ(focus, window->window());

    sink.events.clear();
    host.key(XK_Return);
    host.key(XK_KP_Enter);
    host.key(XK_Tab, ShiftMask);
    host.key(XK_Escape);
    host.key(XK_Left);
    host.key(XK_a);
    host.key(XK_a, ShiftMask);
    host.key(XK_a, ControlMask);
    host.key(XK_BackSpace);
    host.key(XK_period);
    settle();
    const auto k = keys();
    ASSERT_EQ(k.size(), 10u);
    // The A key alone, with Shift and with Control gives the same code 'A'; text and modifiers
    // tell the three apart. Backspace has the code 0 and is known only by its textKey.
    const std::int32_t expected[] = {13, 13, 9, 27, 37, 'A', 'A', 'A', 0, '.'};
    for (std::size_t i = 0; i < k.size(); ++i) EXPECT_EQ(k[i].key, expected[i]) << i;
    EXPECT_TRUE(k[2].modifiers.shift);
    EXPECT_EQ(k[4].textKey, TextKey::left);
    EXPECT_EQ(k[5].text, u"a");
    EXPECT_EQ(k[6].text, u"A");
    EXPECT_TRUE(k[7].modifiers.command);
    EXPECT_EQ(k[7].textKey, TextKey::selectAll);
    // Xlib translates Control+A to the control character 0x01, which must not turn up as typed
    // text.
    EXPECT_TRUE(k[7].text.empty());
    EXPECT_EQ(k[8].textKey, TextKey::backspace);
    EXPECT_TRUE(k[8].text.empty());
    EXPECT_EQ(k[9].text, u".");

    // Losing the keyboard is reported.
    sink.events.clear();
    XSetInputFocus(host.display(), host.parent(), RevertToParent, CurrentTime);
    settle();
    ASSERT_FALSE(sink.events.empty());
    EXPECT_EQ(sink.events.back().code, EventCode::focusLost);
}

TEST_F(ChildWindow, UnusedKeysGoToTheParentAndHostSentKeysAreRead) {
    host.moveTo(window->window(), 100, 100);
    host.click();
    settle();
    // From here the sink declines every key, which is what makes the window forward it.
    sink.used = false;
    host.key(XK_space);
    settle();
    host.sync();
    int forwardedPresses = 0;
    int forwardedReleases = 0;
    // The server sets send_event on events made with XSendEvent, so it separates a forwarded key
    // from one the server delivered itself. The loop also empties the queue, which the echo count
    // below relies on.
    while (XPending(host.display()) > 0) {
        XEvent event;
        XNextEvent(host.display(), &event);
        if (event.type == KeyPress && event.xkey.send_event && event.xkey.window == host.parent()) ++forwardedPresses;
        if (event.type == KeyRelease && event.xkey.send_event && event.xkey.window == host.parent())
            ++forwardedReleases;
    }
    EXPECT_EQ(forwardedPresses, 1);
    EXPECT_EQ(forwardedReleases, 1);

    // A host forwarding a key it received: read like any other, never sent back.
    sink.events.clear();
    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.display = host.display();
    key.xkey.window = window->window();
    key.xkey.root = DefaultRootWindow(host.display());
    key.xkey.keycode = XKeysymToKeycode(host.display(), XK_Escape);
    key.xkey.same_screen = True;
    XSendEvent(host.display(), window->window(), False, KeyPressMask, &key);
    settle();
    const auto k = keys();
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].key, 27);
    host.sync();
    // The sink still declines keys, so this Escape is unused too; sending it back could have host
    // and view pass it to and fro forever.
    int echoes = 0;
    while (XPending(host.display()) > 0) {
        XEvent event;
        XNextEvent(host.display(), &event);
        echoes += event.type == KeyPress ? 1 : 0;
    }
    EXPECT_EQ(echoes, 0);
}

TEST_F(ChildWindow, XEmbedNotifyNamesTheEmbedderAndFocusOutIsFocusLoss) {
    const Atom xembed = XInternAtom(host.display(), "_XEMBED", False);
    // XEmbed's data slots are time, message, detail, data1 and data2; the zeroed event leaves
    // detail and data2 at 0. With NoEventMask the server delivers to the client that created the
    // window, whatever events it selected.
    const auto send = [&](long message, long data1) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window->window();
        event.xclient.message_type = xembed;
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = message;
        event.xclient.data.l[3] = data1;
        XSendEvent(host.display(), window->window(), False, NoEventMask, &event);
    };
    send(0, static_cast<long>(host.parent()));  // EMBEDDED_NOTIFY
    send(5, 0);                                 // FOCUS_OUT
    settle();
    EXPECT_EQ(window->embedder(), host.parent());
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].code, EventCode::focusLost);
}

TEST_F(ChildWindow, FramesArriveExactlyWithAndWithoutSharedMemory) {
    cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1000, 614);
    auto* pixels = cairo_image_surface_get_data(frame);
    const int stride = cairo_image_surface_get_stride(frame);
    // Red changes by one with pass, so pixels left from the first upload cannot satisfy the second
    // check. At (517, 33) in pass 0, red is 3619 & 0xff = 0x23, green 99 = 0x63 and blue 550 &
    // 0xff = 0x26, giving 0x236326; pass 1 gives 0x246326.
    const auto colour = [](int x, int y, int pass) {
        return 0xff000000u | static_cast<std::uint32_t>((x * 7 + pass) & 0xff) << 16 |
               static_cast<std::uint32_t>((y * 3) & 0xff) << 8 | static_cast<std::uint32_t>((x + y) & 0xff);
    };
    for (const bool shared : {true, false}) {
        window->allowSharedMemory(shared);
        const int pass = shared ? 0 : 1;
        for (int y = 0; y < 614; ++y)
            for (int x = 0; x < 1000; ++x)
                *reinterpret_cast<std::uint32_t*>(pixels + y * stride + x * 4) = colour(x, y, pass);
        cairo_surface_mark_dirty(frame);
        ASSERT_TRUE(window->upload(frame));
        EXPECT_EQ(window->sharedMemory(), shared);
        host.sync();
        // The first and last pixels catch a wrong offset, row length or size. Alpha is masked off
        // because pixel() returns 0xRRGGBB.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{999, 613}, std::pair{517, 33}, std::pair{3, 600}})
            EXPECT_EQ(host.pixel(window->window(), x, y), colour(x, y, pass) & 0xffffff) << shared << " " << x;
    }
    cairo_surface_destroy(frame);
    EXPECT_EQ(window->errorCount(), 0u);
}

TEST_F(ChildWindow, AParentDestroyedFirstCostsNoErrorOutsideTheWindow) {
    // Some hosts destroy the parent before they remove the view.
    XDestroyWindow(host.display(), host.parent());
    // Destroying the parent destroys its children on the server, so the calls below name a window
    // that is gone. Xlib's default handler ends the process on such an error, so the window has to
    // absorb them itself.
    host.sync();
    settle();
    cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1000, 614);
    window->upload(frame);
    window->takeFocus();
    window->resize(500, 307);
    cairo_surface_destroy(frame);
    window.reset();
    EXPECT_EQ(host.errors(), 0u);
}

TEST(ChildWindowCreation, NeedsAParentThatExists) {
    HostDisplay host;
    EXPECT_EQ(x11::ViewWindow::create(None, 1000, 614, ""), nullptr);
    // An id that no window has: the server's error must end as a null result. A width of 0 is
    // refused as well, since X windows need at least 1 pixel.
    EXPECT_EQ(x11::ViewWindow::create(0x7ffffff, 1000, 614, ""), nullptr);
    EXPECT_EQ(x11::ViewWindow::create(host.parent(), 0, 614, ""), nullptr);
    host.sync();
    EXPECT_TRUE(host.children().empty());
    EXPECT_EQ(host.errors(), 0u);
}

TEST(ChildWindowCreation, PublishesTheAccessiblePlugOnlyToASocket) {
    HostDisplay host;
    const Atom path = XInternAtom(host.display(), "_XEMBED_AT_SPI_PATH", False);
    const auto published = [&](const x11::ViewWindow& window) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // The property's type is the same atom as its name; 256 counts 32-bit units, so up to 1024
        // bytes are read. When the property is absent, count is 0 and the text is empty.
        XGetWindowProperty(host.display(), window.window(), path, 0, 256, False, path, &type, &format, &count, &after,
                           &data);
        std::string text(reinterpret_cast<const char*>(data), count);
        if (data != nullptr) XFree(data);
        return text;
    };
    auto plain = x11::ViewWindow::create(host.parent(), 1000, 614, ":1.42:/org/a11y/atspi/accessible/root");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(published(*plain), "");
    plain.reset();

    // A socket redirects its children's structure requests (as GtkSocket does).
    XSelectInput(host.display(), host.parent(), SubstructureRedirectMask | SubstructureNotifyMask);
    // The selection goes out on the host's connection and the creation on another, so it must have
    // reached the server before create() runs.
    host.sync();
    auto socket = x11::ViewWindow::create(host.parent(), 1000, 614, ":1.42:/org/a11y/atspi/accessible/root");
    ASSERT_NE(socket, nullptr);
    EXPECT_TRUE(socket->accessiblePlugPublished());
    EXPECT_EQ(published(*socket), ":1.42:/org/a11y/atspi/accessible/root");
}

}  // namespace
}  // namespace veyra::kest::testing
