// The built plug-in's editor in an X11 window on a private server, driven
// with XTEST the way a user drives it; the host's component handler and the
// pixels on the server are what is checked.

// GoogleTest and the editor's headers come first: Xlib defines None as a macro.
#include <gtest/gtest.h>

#include "editor/graph/axis_laws.h"
#include "editor/graph/editor_geometry.h"
#include "params/normalized_mapping.h"
#include "params/parameter_catalogue.h"
#include "support/view_fixture.h"
#include "support/xvfb_server.h"
#include "tools/harness/host_context.h"
#include "tools/harness/plugin_instance.h"
#include "tools/harness/plugin_module.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace veyra::kest::testing {
namespace {

using harness::HandlerCall;
using Kind = HandlerCall::Kind;

constexpr Steinberg::Vst::ParamID idOf(std::size_t param) { return kFirstParameterId + static_cast<std::uint32_t>(param); }

// One editor of the bundle in a host window at 1000 x 614 (a design unit is a pixel).
class X11Interaction : public ::testing::Test {
protected:
    void SetUp() override {
        testDisplay();
        context_ = Steinberg::IPtr<harness::HostContext>(new harness::HostContext, false);
        module_ = harness::PluginModule::load(VEYRA_BUNDLE, context_);
        instance_ = harness::PluginInstance::create(module_);
        host_ = std::make_unique<HostDisplay>(1000, 614);
        view_ = instance_->createView("editor");
        ASSERT_TRUE(view_);
        ASSERT_EQ(view_->setFrame(&instance_->plugFrame()), Steinberg::kResultTrue);
        ASSERT_EQ(view_->attached(host_->parentHandle(), Steinberg::kPlatformTypeX11EmbedWindowID),
                  Steinberg::kResultTrue);
        const auto children = host_->children();
        ASSERT_EQ(children.size(), 1u);
        child_ = children.front();
        waitFor([&] { return pixel(995, 609) != 0; });
        handler().clear();
    }

    void TearDown() override {
        if (view_) {
            view_->removed();
            view_->setFrame(nullptr);
            view_ = nullptr;
        }
        if (instance_) instance_->shutdown();
        instance_.reset();
        if (host_) {
            EXPECT_EQ(host_->errors(), 0u);
        }
        host_.reset();
        module_.reset();
    }

    harness::RecordingComponentHandler& handler() { return instance_->componentHandler(); }

    // Lets the editor's timer and X handler run for about a frame per step.
    void pump(int steps = 4) {
        for (int i = 0; i < steps; ++i) {
            instance_->pumpRunLoop();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    template <typename Condition>
    bool waitFor(Condition condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            pump(1);
            if (condition()) return true;
        }
        return false;
    }

    std::uint32_t pixel(double x, double y) const {
        return host_->pixel(child_, static_cast<int>(x), static_cast<int>(y));
    }

    // The pixels of a design rectangle, to tell whether what is drawn there changed.
    std::vector<std::uint32_t> pixels(Gdiplus::RectF r) const {
        std::vector<std::uint32_t> out;
        XImage* image = XGetImage(host_->display(), child_, static_cast<int>(r.X), static_cast<int>(r.Y),
                                  static_cast<unsigned>(r.Width), static_cast<unsigned>(r.Height), AllPlanes, ZPixmap);
        if (image == nullptr) return out;
        for (int y = 0; y < static_cast<int>(r.Height); ++y)
            for (int x = 0; x < static_cast<int>(r.Width); ++x)
                out.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xffffff));
        XDestroyImage(image);
        return out;
    }

    void moveTo(double x, double y) {
        host_->moveTo(child_, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
        pump(2);
    }
    void button(bool down) {
        XTestFakeButtonEvent(host_->display(), 1, down ? True : False, CurrentTime);
        host_->sync();
        pump(2);
    }
    void click(double x, double y) {
        moveTo(x, y);
        host_->click();
        pump(3);
    }
    void doubleClick(double x, double y) {
        moveTo(x, y);
        host_->click();
        host_->click();
        pump(3);
    }
    void key(KeySym keysym, unsigned int modifiers = 0) {
        host_->key(keysym, modifiers);
        pump(3);
    }

    double normalized(std::size_t param) const { return instance_->paramNormalized(idOf(param)); }

    // The handler's calls for one parameter, in order.
    std::vector<HandlerCall> callsFor(std::size_t param) {
        std::vector<HandlerCall> out;
        for (const HandlerCall& c : handler().calls())
            if (c.id == idOf(param)) out.push_back(c);
        return out;
    }

    // begin, at least one perform, end, and nothing else for the parameter.
    static void expectOneGesture(const std::vector<HandlerCall>& calls) {
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls.front().kind, Kind::beginEdit);
        EXPECT_EQ(calls.back().kind, Kind::endEdit);
        for (std::size_t i = 1; i + 1 < calls.size(); ++i) EXPECT_EQ(calls[i].kind, Kind::performEdit);
    }

    Steinberg::IPtr<harness::HostContext> context_;
    std::shared_ptr<harness::PluginModule> module_;
    std::unique_ptr<harness::PluginInstance> instance_;
    std::unique_ptr<HostDisplay> host_;
    Steinberg::IPtr<Steinberg::IPlugView> view_;
    Window child_ = 0;
};

TEST_F(X11Interaction, AKnobDragIsOneHostGestureAndChangesTheValueText) {
    const Gdiplus::RectF valueText{20, 435, 58, 18};  // Sharpness
    const auto before = pixels(valueText);
    moveTo(49, 390);
    button(true);
    for (int i = 1; i <= 6; ++i) moveTo(49, 390 - 10 * i);
    button(false);

    const auto calls = callsFor(param::kSharpness);
    expectOneGesture(calls);
    // 60 units of 240: a quarter of the range up from 4.6.
    EXPECT_NEAR(normalized(param::kSharpness), 0.71, 1e-4);
    EXPECT_NEAR(calls[calls.size() - 2].value, 0.71, 1e-4);
    EXPECT_TRUE(waitFor([&] { return pixels(valueText) != before; }));
}

TEST_F(X11Interaction, TypedValueEntryUndoAndTabThroughTheServer) {
    // Select band 1 by its marker; its panel shows the FREQUENCY knob.
    const double x = 226.0 + 774.0 * visual::presentationPosition(1000.0);
    click(x, layout::kZeroDbY);
    ASSERT_TRUE(waitFor([&] { return std::lround(normalized(param::kSelectedBand) * 6.0) == 2; }));

    handler().clear();
    doubleClick(560, 522);  // the FREQUENCY value text
    for (KeySym k : {XK_2, XK_k, XK_5}) key(k);
    key(XK_Return);

    const auto calls = callsFor(param::band_freq(0));
    expectOneGesture(calls);
    double expected = 0.0;
    ASSERT_TRUE(raw_to_normalized(param::band_freq(0), 2500.0f, expected));
    EXPECT_NEAR(normalized(param::band_freq(0)), expected, 1e-6);

    handler().clear();
    key(XK_z, ControlMask);
    double original = 0.0;
    ASSERT_TRUE(raw_to_normalized(param::band_freq(0), 1000.0f, original));
    EXPECT_NEAR(normalized(param::band_freq(0)), original, 1e-6);
    expectOneGesture(callsFor(param::band_freq(0)));

    // Escape closes the panel; Tab then shows the focus bar under "SOFT".
    key(XK_Escape);
    const Gdiplus::RectF bar{29, 133, 56, 4};
    const auto focusBar = [&] {
        for (std::uint32_t p : pixels(bar)) {
            const int r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
            if (r < 60 && std::abs(g - 123) < 40 && std::abs(b - 131) < 40) return true;
        }
        return false;
    };
    EXPECT_FALSE(focusBar());
    key(XK_Tab);
    EXPECT_TRUE(waitFor(focusBar));
}

}  // namespace
}  // namespace veyra::kest::testing
