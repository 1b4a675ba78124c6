/*
 * Renders whole editor frames into memory and judges them by single pixels. Parameters and
 * spectrum packets go into a fake bridge, polling lets the editor core pick them up, and composing
 * then returns an image whose pixels are probed at points given in design units. The core is built
 * on the first compose and kept for later ones, so a test can change the bridge between frames and
 * see whether the picture follows. Probes lean on known geometry: the graph spans x 226 to 1000,
 * and markers sit where the core reports its nodes.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "draw/text/font_directory.h"
#include "editor/core/editor_core.h"
#include "editor/graph/axis_laws.h"
#include "editor/graph/editor_geometry.h"
#include "editor/support/fake_bridge.h"
#include "graph_test_support.h"
#include "params/parameter_catalogue.h"

namespace veyra::kest {
namespace {

using testing::displayPacket;
using testing::FakeBridge;

struct Rgb {
    int r, g, b;
};

// Cairo stores a 32-bit pixel as one native-endian word, so reading the whole word and shifting
// works on either byte order. Rows are found by the stride, which may exceed 4 * width. Nothing
// checks x and y: they must lie inside the surface.
Rgb pixelAt(cairo_surface_t* surface, int x, int y) {
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    std::uint32_t word;
    std::memcpy(&word, row + 4 * x, 4);
    return {static_cast<int>(word >> 16 & 255), static_cast<int>(word >> 8 & 255), static_cast<int>(word & 255)};
}

// The tolerance applies to each channel separately and includes its limit. A negated call
// therefore proves just that at least one channel is further off.
bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Lets a failed expectation print the colour it found.
std::ostream& operator<<(std::ostream& os, Rgb c) { return os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

// One sixtieth of a second, rounded to whole nanoseconds.
constexpr std::int64_t kTickNs = 16'666'667;

// Owns the bridge and a core that reads it. The core is declared after the bridge and so is
// destroyed first; keep that order, because the core follows bridge changes made after it was
// built.
class ComposedFrame : public ::testing::Test {
protected:
    static void SetUpTestSuite() { draw::setFontDirectory(VEYRA_TEST_FONT_DIR); }

    ComposedFrame() {
        // Nodes off, parked where no probe looks, unless a test wants them.
        for (int node = 0; node < layout::kNodeCount; ++node) {
            bridge.set(layout::nodeOn[node], 0.0f);
            // 25 Hz lies between the knots at 20 and 63 Hz, which puts the marker centres between
            // x 226 and 264. Probes start further right, at x 300.
            bridge.set(layout::nodeFreq[node], 25.0f);
        }
        for (const std::size_t sens : layout::bandSens) bridge.set(sens, 0.0f);
    }

    // Each tick moves the clock on before polling, and the clock carries over between calls, so
    // time never runs backwards for a core. Until the first call core is null, so tests ask for
    // node positions after composing. Callers do not destroy the returned surface.
    cairo_surface_t* compose(double scale, int ticks = 1) {
        if (!core) core = std::make_unique<EditorCore>(bridge);
        for (int i = 0; i < ticks; ++i) core->pollAt(now += kTickNs);
        return core->composeFrame(scale);
    }

    // The pixel under a point in design units.
    Rgb at(cairo_surface_t* frame, double x, double y, double scale) {
        // Rounds down to the pixel that covers the point: x 11.5 is column 11 at scale 1 and
        // column 23 at scale 2.
        return pixelAt(frame, static_cast<int>(std::floor(x * scale)), static_cast<int>(std::floor(y * scale)));
    }

    // With VEYRA_EDITOR_FRAME_DIR set, frames are kept as PNGs to look at.
    void keep(cairo_surface_t* frame, const char* name) {
        const char* dir = std::getenv("VEYRA_EDITOR_FRAME_DIR");
        if (dir != nullptr && frame != nullptr)
            cairo_surface_write_to_png(frame, (std::string(dir) + "/" + name + ".png").c_str());
    }

    FakeBridge bridge;
    std::unique_ptr<EditorCore> core;
    std::int64_t now = 1'000'000'000;
};

TEST_F(ComposedFrame, PixelSizeIsTheViewTimesTheBackingScale) {
    struct Case {
        int width, height;
        double scale;
        int pixelsWide, pixelsHigh;  // 0: nothing drawn
    };
    // A scale of 0 or NaN falls back to 1. An empty view or a scale of 9 yields no frame, while
    // 8000 by 4912 pixels at scale 2 is still accepted.
    const Case cases[] = {
        {1000, 614, 1.0, 1000, 614}, {1000, 614, 2.0, 2000, 1228}, {1234, 758, 1.5, 1851, 1137},
        {1000, 614, 0.0, 1000, 614}, {1000, 614, NAN, 1000, 614},  {0, 614, 1.0, 0, 0},
        {1000, 614, 9.0, 0, 0},      {4000, 2456, 2.0, 8000, 4912},
    };
    for (const Case& c : cases) {
        // A fresh editor per case keeps one size from influencing the next. It is never polled, so
        // composing has to work before the first poll too.
        EditorCore editor(bridge);
        editor.setViewSize(c.width, c.height);
        cairo_surface_t* frame = editor.composeFrame(c.scale);
        if (c.pixelsWide == 0) {
            EXPECT_EQ(frame, nullptr) << c.width << " at " << c.scale;
            continue;
        }
        ASSERT_NE(frame, nullptr) << c.width << " at " << c.scale;
        EXPECT_EQ(cairo_image_surface_get_width(frame), c.pixelsWide);
        EXPECT_EQ(cairo_image_surface_get_height(frame), c.pixelsHigh);
    }
}

TEST_F(ComposedFrame, CurveOfDisabledNodesLiesOnTheZeroLine) {
    for (const double scale : {1.0, 2.0}) {
        // Drops the core so that the 2x picture comes from a new editor and not from one that has
        // already drawn at 1x.
        core.reset();
        cairo_surface_t* frame = compose(scale);
        ASSERT_NE(frame, nullptr);
        keep(frame, scale == 1.0 ? "flat_1x" : "flat_2x");
        for (const double x : {300.0, 650.0, 900.0}) {
            EXPECT_TRUE(near(at(frame, x, layout::kZeroDbY, scale), {255, 255, 255}, 2))
                << "x " << x << " at " << scale << ": " << at(frame, x, layout::kZeroDbY, scale);
            // Above and below it the graph's backdrop shows.
            EXPECT_LT(at(frame, x, layout::kZeroDbY - 6.0, scale).r, 200) << x;
            EXPECT_LT(at(frame, x, layout::kZeroDbY + 6.0, scale).r, 200) << x;
        }
    }
}

TEST_F(ComposedFrame, NodeMarkersTakeTheirColours) {
    // Band 1 on at +6 dB, band 3 off, both well above the node panel.
    bridge.set(layout::nodeOn[1], 1.0f);
    bridge.set(layout::nodeFreq[1], 500.0f);
    // The sensitivity array starts one lower than the node arrays: node 1 pairs with bandSens[0]
    // and node 3 with bandSens[2].
    bridge.set(layout::bandSens[0], 6.0f);
    bridge.set(layout::nodeFreq[3], 4000.0f);
    bridge.set(layout::bandSens[2], 6.0f);
    cairo_surface_t* frame = compose(1.0);
    ASSERT_NE(frame, nullptr);
    keep(frame, "nodes_1x");
    const Gdiplus::PointF on = core->nodePosition(1);
    const Gdiplus::PointF off = core->nodePosition(3);
    // The marker has to sit at the height the gain axis gives for +6 dB, which ties the composed
    // picture to the same law the curve uses.
    EXPECT_NEAR(on.Y, visual::gainY(6.0, 38.0, 512.0), 1e-3);
    // The probe lies 4 units right and 4 down, about 5.7 from the centre and so well inside the
    // radius of 10.
    EXPECT_TRUE(near(at(frame, on.X + 4, on.Y + 4, 1.0), {0, 225, 233}, 2)) << at(frame, on.X + 4, on.Y + 4, 1.0);
    EXPECT_TRUE(near(at(frame, off.X + 4, off.Y + 4, 1.0), {170, 181, 175}, 2)) << at(frame, off.X + 4, off.Y + 4, 1.0);
    // An unselected marker has radius 10: 11 units out is its halo over the
    // backdrop, not its colour.
    EXPECT_FALSE(near(at(frame, on.X + 11.5, on.Y, 1.0), {0, 225, 233}, 30));
}

TEST_F(ComposedFrame, SelectedNodeIsLarger) {
    bridge.set(layout::nodeOn[1], 1.0f);
    bridge.set(layout::nodeFreq[1], 500.0f);
    bridge.set(layout::bandSens[0], 6.0f);
    bridge.set(param::kSelectedBand, 1.0f);
    cairo_surface_t* frame = compose(2.0);
    ASSERT_NE(frame, nullptr);
    keep(frame, "selected_2x");
    ASSERT_EQ(core->selectedNode(), 1);
    const Gdiplus::PointF c = core->nodePosition(1);
    // 11 units out is beyond the radius of an unselected marker, so finding the marker colour here
    // proves the growth.
    EXPECT_TRUE(near(at(frame, c.X + 11.0, c.Y, 2.0), {0, 225, 233}, 2)) << at(frame, c.X + 11.0, c.Y, 2.0);
}

// One core composes all the frames here, so pixels left over from an earlier state would be
// caught. Each change gets a single tick, which must be enough for it to show.
TEST_F(ComposedFrame, MarkersFollowTheirNodeFromFrameToFrame) {
    bridge.set(layout::nodeOn[1], 1.0f);
    bridge.set(layout::nodeFreq[1], 500.0f);
    bridge.set(layout::bandSens[0], 6.0f);
    cairo_surface_t* frame = compose(1.0);
    ASSERT_NE(frame, nullptr);
    const Gdiplus::PointF before = core->nodePosition(1);
    ASSERT_TRUE(near(at(frame, before.X + 4, before.Y + 4, 1.0), {0, 225, 233}, 2));

    // Switched off: grey in place.
    bridge.set(layout::nodeOn[1], 0.0f);
    frame = compose(1.0);
    EXPECT_TRUE(near(at(frame, before.X + 4, before.Y + 4, 1.0), {170, 181, 175}, 2))
        << at(frame, before.X + 4, before.Y + 4, 1.0);

    // Moved: the old place shows the backdrop again.
    bridge.set(layout::nodeOn[1], 1.0f);
    bridge.set(layout::nodeFreq[1], 2000.0f);
    frame = compose(1.0);
    const Gdiplus::PointF after = core->nodePosition(1);
    EXPECT_TRUE(near(at(frame, after.X + 4, after.Y + 4, 1.0), {0, 225, 233}, 2)) << at(frame, after.X + 4, after.Y + 4, 1.0);
    // The marker colour has green 225, so a value below 200 means the marker is gone from its old
    // place.
    EXPECT_LT(at(frame, before.X + 4, before.Y + 4, 1.0).g, 200) << at(frame, before.X + 4, before.Y + 4, 1.0);

    // Selected: larger on the next frame.
    EXPECT_FALSE(near(at(frame, after.X + 11.0, after.Y, 1.0), {0, 225, 233}, 30));
    // Selection is the sole change between the two probes at this point, so the larger marker
    // cannot come from a move or a switch.
    bridge.set(param::kSelectedBand, 1.0f);
    frame = compose(1.0);
    ASSERT_EQ(core->selectedNode(), 1);
    EXPECT_TRUE(near(at(frame, after.X + 11.0, after.Y, 1.0), {0, 225, 233}, 2)) << at(frame, after.X + 11.0, after.Y, 1.0);
}

TEST_F(ComposedFrame, ReductionAreaFollowsThePackets) {
    // Turns a frequency into a design x: the graph starts at 226 and is 774 wide. 300 Hz stays
    // free of reduction below, and 2800 Hz lies inside the reduced band.
    const double low = 226.0 + 774.0 * visual::presentationPosition(300.0);
    const double high = 226.0 + 774.0 * visual::presentationPosition(2800.0);
    const double probeY = 450.0;

    cairo_surface_t* frame = compose(1.0);
    ASSERT_NE(frame, nullptr);
    // Taken as a value, because later frames are compared with it. Its red above 100 also sets it
    // apart from the coloured area, whose red is near 0.
    const Rgb backdrop = at(frame, low, probeY, 1.0);
    EXPECT_GT(backdrop.r, 100) << "no packet, no area: " << backdrop;

    // 6 dB taken out between 2 and 4 kHz: the floor is cut away there.
    bridge.havePacket = true;
    bridge.packet = displayPacket(1, 2, 48000.0);
    for (std::size_t i = 0; i < kDisplayBins; ++i) {
        const float f = bridge.packet.frequency[i];
        // Just the second channel is reduced. The area follows the larger of the two, so this must
        // be enough to cut it. Magnified six times, 6 dB becomes 36 dB, which is past the graph's
        // bottom and leaves no area to paint at these frequencies.
        if (f >= 2000.0f && f <= 4000.0f) bridge.packet.reductionDb[1][i] = 6.0f;
    }
    // Three ticks give the eased reduction 50 ms to settle. With a rise time constant of 6 ms,
    // less than 0.1% of the step is then left.
    frame = compose(1.0, 3);
    keep(frame, "reduction_1x");
    const Rgb floor = at(frame, low, probeY, 1.0);
    EXPECT_TRUE(near(floor, {0, 220, 230}, 12)) << floor;
    EXPECT_TRUE(near(at(frame, high, probeY, 1.0), backdrop, 12)) << at(frame, high, probeY, 1.0);
    EXPECT_TRUE(near(at(frame, low, layout::kZeroDbY - 3.0, 1.0), at(frame, high, layout::kZeroDbY - 3.0, 1.0), 12))
        << "nothing above the zero line";

    // Hard mode paints it magenta.
    bridge.set(param::kMode, 1.0f);
    // The scale changes on a living core here, so the frame must also be rebuilt at the new size.
    frame = compose(2.0);
    keep(frame, "reduction_hard_2x");
    const Rgb hard = at(frame, low, probeY, 2.0);
    EXPECT_GT(hard.r, 200) << hard;
    EXPECT_LT(hard.g, 80) << hard;
}

TEST_F(ComposedFrame, PaintCopiesTheFrameOntoTheContext) {
    bridge.set(layout::nodeOn[1], 1.0f);
    bridge.set(layout::nodeFreq[1], 500.0f);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1000, 614);
    cairo_t* context = cairo_create(target);
    // Whatever was there is replaced, not blended.
    cairo_set_source_rgba(context, 1.0, 0.0, 0.0, 0.5);
    // Leaves half-transparent red on the target. Blending would let it tint the result, which the
    // exact colour match and the alpha of 255 below rule out.
    cairo_paint(context);

    core = std::make_unique<EditorCore>(bridge);
    core->pollAt(now);
    core->paint(context, 1.0);
    // Cairo may hold back drawing, so the surface is flushed before its bytes are read directly.
    cairo_surface_flush(target);
    // No poll comes between painting and composing, so both must show the same state. The probes
    // take in the first and the last pixel of the view.
    cairo_surface_t* frame = core->composeFrame(1.0);
    for (const auto& [x, y] : {std::pair{10, 10}, std::pair{500, 277}, std::pair{999, 613}}) {
        const Rgb a = pixelAt(target, x, y);
        const Rgb b = pixelAt(frame, x, y);
        EXPECT_TRUE(near(a, b, 0)) << x << "," << y << ": " << a << " vs " << b;
        // Byte 3 of the pixel is its alpha on a little-endian machine.
        EXPECT_EQ(cairo_image_surface_get_data(target)[4 * x + y * cairo_image_surface_get_stride(target) + 3], 255);
    }

    // A context scaled for a denser screen gets a frame of that density.
    cairo_surface_t* dense = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2000, 1228);
    cairo_t* denseContext = cairo_create(dense);
    cairo_scale(denseContext, 2.0, 2.0);
    // The scale argument stays 1, so the density of 2 can be learned just from the context's own
    // matrix.
    core->paint(denseContext, 1.0);
    EXPECT_EQ(core->backingScale(), 2.0);
    cairo_surface_flush(dense);
    const Gdiplus::PointF node = core->nodePosition(1);
    // 6 device pixels are 3 design units at this density, which stays inside the marker.
    EXPECT_TRUE(near(pixelAt(dense, static_cast<int>(node.X * 2) + 6, static_cast<int>(node.Y * 2) + 6), {0, 225, 233}, 2));

    // A null context must be tolerated without a crash.
    core->paint(nullptr, 1.0);
    cairo_destroy(denseContext);
    cairo_surface_destroy(dense);
    cairo_destroy(context);
    cairo_surface_destroy(target);
}

}  // namespace
}  // namespace veyra::kest
