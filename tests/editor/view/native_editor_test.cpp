// The editor view as a host drives it: platform type, size negotiation and
// content scale, attaching and removing under a private X server, the tick,
// late callbacks and removal from inside the editor's own callbacks.
#include "editor/view/native_editor.h"

#include <gtest/gtest.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include <cmath>
#include <limits>
#include <thread>

#include "support/view_fixture.h"

#include "editor/view/x11/x11_view_window.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

namespace veyra::kest::testing {
namespace {

using namespace Steinberg;

constexpr const char* kX11 = "X11EmbedWindowID";

// Holds the view the way a host does: through its reference count.
struct ViewHandle {
    // owned() takes over the reference that create_native_editor returns and adds none, so this
    // handle stands for the host's one reference and clearing `view` gives it back.
    explicit ViewHandle(EditorBridge& bridge, FUnknown* context = nullptr)
        : view(owned(static_cast<NativeEditor*>(create_native_editor(bridge, context)))) {}
    NativeEditor* operator->() const { return view.get(); }
    IPtr<NativeEditor> view;
};

ViewRect sizeOf(NativeEditor& view) {
    ViewRect r;
    view.getSize(&r);
    return r;
}

// The type string has to match exactly: "X11EmbedWindowId" differs from the accepted name only in
// the case of its last letter and is refused. A null type is refused as well.
TEST(NativeEditorPlatform, OnlyX11EmbeddingIsSupported) {
    FakeBridge bridge;
    ViewHandle view(bridge);
    EXPECT_EQ(view->isPlatformTypeSupported(kX11), kResultTrue);
    for (const char* type : {"NSView", "HWND", "X11EmbedWindowId", ""})
        EXPECT_EQ(view->isPlatformTypeSupported(type), kResultFalse) << type;
    EXPECT_EQ(view->isPlatformTypeSupported(nullptr), kResultFalse);
    EXPECT_EQ(view->canResize(), kResultTrue);

    void* scale = nullptr;
    // queryInterface hands out a counted reference, so each pointer obtained here is released at
    // once. One left over would keep the view alive past the handle and the owner count would not
    // fall to zero at the end.
    ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid, &scale), kResultOk);
    static_cast<IPlugViewContentScaleSupport*>(scale)->release();
    void* plugView = nullptr;
    ASSERT_EQ(view->queryInterface(IPlugView::iid, &plugView), kResultOk);
    static_cast<IPlugView*>(plugView)->release();
    EXPECT_EQ(bridge.owners, 1) << "the view holds the controller while it lives";
    view.view = nullptr;
    EXPECT_EQ(bridge.owners, 0);
}

// Hosts call these before attaching as often as after; no window is needed.
TEST(NativeEditorSize, ConstraintKeepsTheAspectAndTheWidthLimits) {
    // The width decides and the incoming height is ignored: the width is clamped to 500..4000 and
    // the height becomes width * 0.614, rounded. A width of 1234 gives 757.676, so 758; a width of
    // 300 is first raised to 500, which gives 307. A negative width ends at the lower limit too.
    FakeBridge bridge;
    ViewHandle view(bridge);
    struct Case {
        ViewRect in;
        ViewRect out;
    };
    const Case cases[] = {
        {{0, 0, 300, 100}, {0, 0, 500, 307}},
        {{0, 0, 5000, 10}, {0, 0, 4000, 2456}},
        {{0, 0, 1234, 1}, {0, 0, 1234, 758}},
        {{0, 0, 1000, 9999}, {0, 0, 1000, 614}},
        {{10, 20, 1010, 20}, {10, 20, 1010, 634}},  // the origin stays
        {{0, 0, -50, -50}, {0, 0, 500, 307}},
    };
    for (const Case& c : cases) {
        ViewRect r = c.in;
        ASSERT_EQ(view->checkSizeConstraint(&r), kResultTrue);
        // Compares the edges, not just width and height, so a constraint that moved the origin
        // would be caught. In the offset case left 10 and top 20 stay, and the bottom becomes 20 +
        // 614 = 634.
        EXPECT_TRUE(r.left == c.out.left && r.top == c.out.top && r.right == c.out.right && r.bottom == c.out.bottom)
            << c.in.getWidth() << " -> " << r.getWidth() << "x" << r.getHeight();
    }
    EXPECT_EQ(view->checkSizeConstraint(nullptr), kInvalidArgument);
}

TEST(NativeEditorSize, OnSizeTakesSizesWithinOnePixelOfTheAspect) {
    FakeBridge bridge;
    ViewHandle view(bridge);
    const ViewRect initial = sizeOf(*view.view);
    EXPECT_EQ(initial.getWidth(), 1000);
    EXPECT_EQ(initial.getHeight(), 614);
    struct Case {
        int width;
        int height;
        bool accepted;
    };
    // Two separate rules are covered. At width 1000 the ideal height is 614, so 613 and 615 pass
    // while 612 and 616 fail. The pairs 499 x 306 and 4001 x 2457 do have the right aspect and
    // fail on the width limits alone.
    const Case cases[] = {
        {1000, 615, true}, {1000, 613, true}, {1000, 616, false}, {1000, 612, false}, {499, 306, false},
        {500, 307, true},  {4000, 2456, true}, {4001, 2457, false}, {0, 0, false},
    };
    for (const Case& c : cases) {
        // The cases share one view, so the size carries over from the last accepted case: the
        // refused 1000 x 616 has to leave the 1000 x 613 set just before it.
        const ViewRect before = sizeOf(*view.view);
        ViewRect r(0, 0, c.width, c.height);
        EXPECT_EQ(view->onSize(&r), c.accepted ? kResultTrue : kResultFalse) << c.width << "x" << c.height;
        const ViewRect after = sizeOf(*view.view);
        if (c.accepted) {
            EXPECT_EQ(after.getWidth(), c.width);
            EXPECT_EQ(after.getHeight(), c.height);
            // The core lays out for its own copy of the width, which has to move together with the
            // size the view reports.
            EXPECT_EQ(view->core().viewWidth(), c.width);
        } else {
            EXPECT_EQ(after.getWidth(), before.getWidth()) << "a refused size changes nothing";
            EXPECT_EQ(after.getHeight(), before.getHeight());
        }
    }
    // A null rectangle gives kResultFalse here, whereas checkSizeConstraint answers
    // kInvalidArgument; the two are not interchangeable.
    EXPECT_EQ(view->onSize(nullptr), kResultFalse);
}

TEST(NativeEditorSize, ContentScaleAsksTheFrameAndFollowsItsAnswer) {
    FakeBridge bridge;
    ViewHandle view(bridge);
    // This frame has no run loop, which resizing does not need. With its default answer it records
    // the request and calls onSize on the view, and that call is what changes the size after a
    // scale request.
    FakeFrame frame(nullptr);
    view->setFrame(&frame);

    ASSERT_EQ(view->setContentScaleFactor(2.0f), kResultTrue);
    ASSERT_EQ(frame.requests.size(), 1u);
    EXPECT_EQ(frame.requests[0].getWidth(), 2000);
    EXPECT_EQ(frame.requests[0].getHeight(), 1228);
    EXPECT_EQ(sizeOf(*view.view).getWidth(), 2000);

    // With a base width of 1000, factors 0.4 and 4.5 would ask for 400 and 4500, both outside
    // 500..4000. NaN compares false with everything, so a range check must be written in a way
    // that still rejects it.
    for (const float bad : {0.4f, 4.5f, std::numeric_limits<float>::infinity(), std::nanf("")})
        EXPECT_EQ(view->setContentScaleFactor(bad), kResultFalse) << bad;
    EXPECT_EQ(frame.requests.size(), 1u) << "a refused factor asks the frame for nothing";

    // The frame's own code is handed back to the caller instead of a general failure. FakeFrame
    // returns before calling onSize when its answer is a refusal, so the width from the first
    // request has to survive both rounds.
    for (const tresult answer : {kResultFalse, kInvalidArgument}) {
        frame.answer = answer;
        EXPECT_EQ(view->setContentScaleFactor(1.0f), answer);
        EXPECT_EQ(sizeOf(*view.view).getWidth(), 2000) << "the size stays when the frame refuses";
    }

    view->setFrame(nullptr);
    ASSERT_EQ(view->setContentScaleFactor(1.5f), kResultTrue) << "without a frame the size applies at once";
    EXPECT_EQ(sizeOf(*view.view).getWidth(), 1500);
    EXPECT_EQ(sizeOf(*view.view).getHeight(), 921);
}

// Member order matters: the frame takes the loop and the view takes the bridge, so both must be
// built first. Members are destroyed in reverse, so the view goes first, while the display, frame,
// loop and bridge it was using still exist.
class AttachedEditor : public ::testing::Test {
protected:
    bool attach() {
        // The frame goes in before attached() because that call looks for the run loop through it;
        // without a loop the attach is refused.
        view->setFrame(&frame);
        return view->attached(host.parentHandle(), kX11) == kResultTrue;
    }
    // Everything the run loop would do for one tick.
    void tick() {
        host.sync();
        loop.fire();
    }

    FakeBridge bridge;
    SpyRunLoop loop;
    FakeFrame frame{&loop};
    HostDisplay host;
    ViewHandle view{bridge};
};

TEST_F(AttachedEditor, CreatesAMappedXEmbedChildAndTakesItAllBackOnRemoval) {
    ASSERT_TRUE(attach());
    host.sync();
    const auto children = host.children();
    ASSERT_EQ(children.size(), 1u);
    const Window child = children[0];

    // Passing False creates the atom if nobody has interned it yet, so the lookup yields a usable
    // atom and a missing property shows up in the count instead.
    const Atom info = XInternAtom(host.display(), "_XEMBED_INFO", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(host.display(), child, info, 0, 2, False, info, &type, &format, &count, &after, &data),
              Success);
    ASSERT_EQ(count, 2u);
    // Xlib returns format 32 properties as an array of long, even where long has 64 bits, so
    // reading the data as 32-bit integers would take the wrong words.
    const auto* words = reinterpret_cast<const long*>(data);
    EXPECT_EQ(words[0], 0) << "version";
    EXPECT_EQ(words[1], 0) << "flags: we map the window ourselves";
    XFree(data);
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(host.display(), child, &attributes), 0);
    // IsViewable needs the window and all its ancestors to be mapped, which is stronger than the
    // child having been mapped by itself.
    EXPECT_EQ(attributes.map_state, IsViewable);
    EXPECT_EQ(attributes.width, 1000);
    EXPECT_EQ(attributes.height, 614);

    // The interval is in milliseconds, so 16 gives roughly 60 ticks a second.
    ASSERT_EQ(loop.liveTimers(), 1u);
    EXPECT_EQ(loop.timers[0].interval, 16u);
    ASSERT_EQ(loop.liveHandlers(), 1u);
    EXPECT_NE(loop.handlers[0].fd, ConnectionNumber(host.display())) << "a connection of its own";
    EXPECT_EQ(view->core().platform() != nullptr, true);

    // A size while attached goes to the window too.
    ViewRect bigger(0, 0, 1500, 921);
    ASSERT_EQ(view->onSize(&bigger), kResultTrue);
    host.sync();
    XGetWindowAttributes(host.display(), child, &attributes);
    EXPECT_EQ(attributes.width, 1500);
    EXPECT_EQ(attributes.height, 921);

    EXPECT_EQ(view->attached(host.parentHandle(), kX11), kResultFalse) << "attached twice";
    // Unregistered entries stay in the spy's list, so its size counts every registration ever
    // made. Still being 1 rules out a second timer that was registered and then rolled back.
    EXPECT_EQ(loop.timers.size(), 1u) << "a refused attach registers nothing";

    ASSERT_EQ(view->removed(), kResultTrue);
    host.sync();
    EXPECT_TRUE(host.children().empty());
    EXPECT_EQ(loop.liveTimers(), 0u);
    EXPECT_EQ(loop.liveHandlers(), 0u);
    EXPECT_EQ(view->core().platform(), nullptr);
    EXPECT_EQ(view->removed(), kResultTrue) << "removing twice is harmless";

    // attach() sets the frame again and needs a full new window and registrations, so nothing left
    // from the first session may stand in its way. The error counts that follow cover both
    // sessions on the host's connection.
    ASSERT_TRUE(attach()) << "a removed view attaches again";
    host.sync();
    EXPECT_EQ(host.children().size(), 1u);
    EXPECT_EQ(host.errors(), 0u);
    EXPECT_EQ(view->window()->errorCount(), 0u);
}

TEST_F(AttachedEditor, RefusedAttachesCreateNothing) {
    struct Case {
        const char* what;
        void* parent;
        const char* type;
        bool frameLoop;
    };
    // Each row spoils one condition and keeps the others valid, so a refusal can be put down to
    // that condition. The last parent is a well-formed window id that names no window, so the
    // failure comes from the X server and not from an argument check.
    const Case cases[] = {
        {"null parent", nullptr, kX11, true},
        {"another platform", host.parentHandle(), "NSView", true},
        {"no type", host.parentHandle(), nullptr, true},
        {"no run loop anywhere", host.parentHandle(), kX11, false},
        {"a parent that does not exist", reinterpret_cast<void*>(std::uintptr_t{0x7ffffff}), kX11, true},
    };
    SpyRunLoop unused;
    FakeFrame bare(nullptr);
    for (const Case& c : cases) {
        view->setFrame(c.frameLoop ? &frame : &bare);
        EXPECT_EQ(view->attached(c.parent, c.type), kResultFalse) << c.what;
        host.sync();
        EXPECT_TRUE(host.children().empty()) << c.what;
        // Checks for empty lists instead of live counts: the spy keeps unregistered entries, so
        // even a registration that was undone afterwards would fail here.
        EXPECT_TRUE(loop.timers.empty() && loop.handlers.empty()) << c.what;
        EXPECT_EQ(view->window(), nullptr) << c.what;
        EXPECT_EQ(view->core().platform(), nullptr) << c.what;
    }

    // A host whose run loop refuses the timer: the window made meanwhile goes again.
    loop.refuseTimers = true;
    view->setFrame(&frame);
    EXPECT_EQ(view->attached(host.parentHandle(), kX11), kResultFalse);
    host.sync();
    EXPECT_TRUE(host.children().empty());
    // Because the spy never erases an entry, an empty list means the fd handler was not registered
    // at all. The timer therefore has to be asked for before the fd handler, or this check breaks.
    EXPECT_TRUE(loop.handlers.empty());
    EXPECT_EQ(view->window(), nullptr);
    loop.refuseTimers = false;

    // The UI thread is the one that created the view (the host's createView).
    view->setFrame(&frame);
    // Starts as success so that the check can pass only if the thread really stored a refusal;
    // join() makes the value visible before it is read. Parent, type and frame are all valid here,
    // which leaves the calling thread as the reason.
    tresult offThread = kResultTrue;
    std::thread([&] { offThread = view->attached(host.parentHandle(), kX11); }).join();
    EXPECT_EQ(offThread, kResultFalse);
    host.sync();
    EXPECT_TRUE(host.children().empty());
    EXPECT_TRUE(loop.timers.empty());
    EXPECT_EQ(host.errors(), 0u);
}

TEST_F(AttachedEditor, FindsTheRunLoopInTheHostContextWhenTheFrameHasNone) {
    // The frame answers no run loop query, so the loop can be reached only through the context
    // given at creation. The fixture's own view stays unattached, and the one live timer belongs
    // to contextView.
    FakeHostContext context(&loop);
    ViewHandle contextView(bridge, &context);
    FakeFrame bare(nullptr);
    contextView->setFrame(&bare);
    ASSERT_EQ(contextView->attached(host.parentHandle(), kX11), kResultTrue);
    EXPECT_EQ(loop.liveTimers(), 1u);
    contextView->removed();
}

TEST_F(AttachedEditor, TheTickShowsTheComposedFrame) {
    ASSERT_TRUE(attach());
    tick();
    host.sync();
    const Window child = host.children().at(0);
    // Composes at scale 1.0 so that surface and window coordinates match one to one at the default
    // 1000 x 614.
    cairo_surface_t* frame = view->core().composeFrame(1.0);
    ASSERT_NE(frame, nullptr);
    const unsigned char* pixels = cairo_image_surface_get_data(frame);
    const int stride = cairo_image_surface_get_stride(frame);
    // A row starts at y * stride bytes and a pixel takes 4, so (100, 300) is read at 300 * stride
    // + 400. The mask drops the top byte because HostDisplay::pixel returns only the lower 24
    // bits.
    for (const auto& [x, y] : {std::pair{5, 5}, std::pair{100, 300}, std::pair{600, 280}, std::pair{995, 600}}) {
        const auto expected = *reinterpret_cast<const std::uint32_t*>(pixels + y * stride + x * 4) & 0xffffff;
        EXPECT_EQ(host.pixel(child, x, y), expected) << x << "," << y;
    }
    EXPECT_TRUE(view->window()->sharedMemory()) << "Xvfb offers MIT-SHM to local clients";
    EXPECT_EQ(view->window()->errorCount(), 0u);
}

TEST_F(AttachedEditor, TheRunLoopStillPumpsWhenTheHostRefusesTheFd) {
    loop.refuseFds = true;
    ASSERT_TRUE(attach());
    EXPECT_FALSE(view->fdHandlerRegistered());
    // A knob press opens a gesture: input arrives through the timer alone.
    host.moveTo(host.children().at(0), 95, 237);
    host.click();
    // Allows a few ticks for the input to arrive and stops at the first recorded call, so a slow
    // delivery does not fail the test.
    for (int i = 0; i < 3 && bridge.calls.empty(); ++i) tick();
    EXPECT_FALSE(bridge.calls.empty());
    view->removed();
}

TEST_F(AttachedEditor, LateTimersAndQueuedInputAfterRemovalDoNothing) {
    ASSERT_TRUE(attach());
    tick();
    const Window child = host.children().at(0);
    // Input the editor has not read yet when the host removes it: a press on
    // the DEPTH knob would open a gesture.
    host.moveTo(child, 95, 237);
    host.click();
    host.key(XK_Tab);
    ASSERT_EQ(view->removed(), kResultTrue);
    // The spy still holds references to the handlers, so these calls land on live objects. They
    // must notice the removal themselves and neither read the queued input nor reach the bridge.
    loop.fire(true);  // a host that fires what it was told to forget
    EXPECT_TRUE(bridge.calls.empty());
    // Removal does not end the view: the fixture still has its reference, and the view keeps the
    // controller until that goes.
    EXPECT_EQ(bridge.owners, 1);

    // The same input on an attached editor does reach it.
    ASSERT_TRUE(attach());
    tick();
    host.moveTo(host.children().at(0), 95, 237);
    host.click();
    tick();
    EXPECT_FALSE(bridge.calls.empty());
    view->removed();
    host.sync();
    EXPECT_EQ(host.errors(), 0u);
}

// The host may remove the view, and drop its last reference, from inside a
// call the editor makes: here the gesture a knob press opens.
class ReentrantBridge : public FakeBridge {
public:
    // The callback is moved to a local and the member cleared before the call, so a nested gesture
    // cannot run it twice. The view may be gone when it returns; the base call is still valid
    // because the bridge belongs to the test.
    bool beginGesture(std::size_t index) override {
        if (onBegin) {
            auto call = std::move(onBegin);
            onBegin = nullptr;
            call();
        }
        return FakeBridge::beginGesture(index);
    }
    std::function<void()> onBegin;
};

TEST(NativeEditorReentry, RemovedAndReleasedInsideItsOwnCallback) {
    ReentrantBridge bridge;
    SpyRunLoop loop;
    FakeFrame frame(&loop);
    HostDisplay host;
    // A raw pointer instead of a ViewHandle, since the callback drops the last reference and a
    // handle would release it a second time. After the callback has run, `view` must not be used.
    auto* view = static_cast<NativeEditor*>(create_native_editor(bridge, nullptr));
    view->setFrame(&frame);
    ASSERT_EQ(view->attached(host.parentHandle(), kX11), kResultTrue);
    bool removed = false;
    bridge.onBegin = [&] {
        removed = view->removed() == kResultTrue;
        view->setFrame(nullptr);
        view->release();  // the host's last reference
    };
    host.moveTo(host.children().at(0), 95, 237);
    host.click();
    // The editor is in the middle of handling the first click when it is removed, so it has to
    // stop reading the queue instead of going on to this one with a destroyed view.
    host.click();  // more input behind it in the same queue
    for (int i = 0; i < 5 && !removed; ++i) loop.fire();
    ASSERT_TRUE(removed);
    host.sync();
    EXPECT_TRUE(host.children().empty());
    EXPECT_EQ(loop.liveTimers() + loop.liveHandlers(), 0u);
    // The spy's lists still refer to the registered handlers at this point, so a count of zero
    // also shows that those references do not keep the view, and with it the controller, alive.
    EXPECT_EQ(bridge.owners, 0) << "the view is gone";
    loop.fire(true);
    EXPECT_EQ(host.errors(), 0u);
}

// attach() is not called, so these paths have to work without a window. The result tells the host
// whether the key or wheel step was used; kResultFalse leaves it for the host's own shortcuts or
// scrolling.
TEST_F(AttachedEditor, HostKeyAndWheelPathsReachTheEditor) {
    // Escape always has something to do (it deselects); 'Q' has nothing.
    EXPECT_EQ(view->onKeyDown(0, 6, 0), kResultTrue);
    EXPECT_EQ(view->onKeyDown(u'q', 0, 0), kResultFalse);
    EXPECT_EQ(view->onKeyUp(u'q', 0, 0), kResultFalse);
    // No pointer over a knob yet: the wheel is the host's.
    EXPECT_EQ(view->onWheel(1.0f), kResultFalse);
    EXPECT_EQ(view->onFocus(true), kResultTrue);
}

}  // namespace
}  // namespace veyra::kest::testing
