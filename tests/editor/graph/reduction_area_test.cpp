/*
 * Checks how a spectrum packet becomes the filled reduction area. reductionOutline turns the
 * packet's bins into points along the graph, and reductionAreaPath runs a smooth curve through
 * them and closes it along the bottom. The outline must hand over points with strictly rising x,
 * because the curve's slopes divide by the distance between neighbours.
 */
#include "editor/graph/reduction_area.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "editor/graph/axis_laws.h"
#include "editor/graph/editor_geometry.h"
#include "graph_test_support.h"

namespace veyra::kest {
namespace {

using Gdiplus::PointF;
using testing::displayPacket;

TEST(ReductionOutline, OneClampedPointPerBinFrom50HzTo20kHz) {
    SpectrumPacket p = displayPacket(1, 2, 48000.0);
    for (std::size_t i = 0; i < kDisplayBins; ++i) {
        p.reductionDb[0][i] = 0.5f;
        p.reductionDb[1][i] = i % 2 == 0 ? 1.0f : 0.0f;  // the larger channel counts
    }
    p.reductionDb[0][300] = 40.0f;  // below the graph: held at its bottom
    std::vector<PointF> out;
    reductionOutline(p, out);

    // Bins at 31.25 Hz steps: 2 (62.5 Hz) to 640 (20 kHz), plus the lead-in.
    ASSERT_EQ(out.size(), 640u);
    // The lead-in carries the first bin's height to the graph's left edge. Bins 0 and 1, at 0 and
    // 31.25 Hz, lie below 50 Hz and are dropped, so bin n ends up at out[n - 1].
    EXPECT_FLOAT_EQ(out[0].X, 226.0f);
    EXPECT_FLOAT_EQ(out[0].Y, out[1].Y);
    EXPECT_NEAR(out[1].X, 226.0 + 774.0 * visual::presentationPosition(62.5), 1e-3);
    EXPECT_NEAR(out.back().X, 1000.0f, 1e-3);
    // Bin 2 is even, so the second channel's 1.0 beats 0.5. Bin 3 is odd and falls back to the
    // first channel's 0.5.
    EXPECT_NEAR(out[1].Y, visual::reductionY(1.0f, 18.0f, 38.0f, 512.0f), 1e-4);
    EXPECT_NEAR(out[2].Y, visual::reductionY(0.5f, 18.0f, 38.0f, 512.0f), 1e-4);
    // The bottom is the top of 38 plus the height of 512.
    EXPECT_FLOAT_EQ(out[300 - 1].Y, 550.0f);
}

TEST(ReductionOutline, NoReductionLiesOnTheZeroLine) {
    const SpectrumPacket p = displayPacket(1, 1, 44100.0);
    std::vector<PointF> out;
    reductionOutline(p, out);
    ASSERT_FALSE(out.empty());
    for (const PointF& point : out) EXPECT_FLOAT_EQ(point.Y, static_cast<float>(layout::kZeroDbY));
}

// Two bins at 200 Hz would give a zero step in x and a division by zero in the slopes. The deeper
// reduction, 2.0 over 0.5, must survive the merge.
TEST(ReductionOutline, RepeatedFrequenciesMergeIntoTheDeeperPoint) {
    SpectrumPacket p = displayPacket(1, 1, 48000.0);
    p.binCount = 4;
    const float f[] = {100.0f, 200.0f, 200.0f, 400.0f};
    const float r[] = {0.0f, 0.5f, 2.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        p.frequency[i] = f[i];
        p.reductionDb[0][i] = r[i];
    }
    std::vector<PointF> out;
    reductionOutline(p, out);
    ASSERT_EQ(out.size(), 4u);  // lead-in, 100, 200, 400
    EXPECT_NEAR(out[2].Y, visual::reductionY(2.0f, 18.0f, 38.0f, 512.0f), 1e-4);

    Gdiplus::GraphicsPath path;
    reductionAreaPath(out, path);
    const cairo_path_t* data = path.path();
    // A cairo path element is a header followed by its points, and its length counts both. A close
    // element has length 1, so the inner loop skips it.
    for (int i = 0; i < data->num_data; i += data->data[i].header.length)
        for (int j = 1; j < data->data[i].header.length; ++j) {
            EXPECT_TRUE(std::isfinite(data->data[i + j].point.x));
            EXPECT_TRUE(std::isfinite(data->data[i + j].point.y));
        }
}

// Control points of segment i of a path built by reductionAreaPath: the move
// is 2 entries, each curve 4.
struct Segment {
    PointF c1, c2, end;
};
Segment segment(const Gdiplus::GraphicsPath& path, int i) {
    // A curve takes one header and three points, so segment 1 starts at entry 6. The index must
    // name an existing curve, as nothing is checked.
    const cairo_path_data_t* d = path.path()->data + 2 + 4 * i;
    auto at = [&](int k) { return PointF(static_cast<float>(d[k].point.x), static_cast<float>(d[k].point.y)); };
    return {at(1), at(2), at(3)};
}

TEST(ReductionArea, MonotoneCubicThroughThePoints) {
    // Rising, rising, falling: the middle point is an extreme and gets a
    // flat tangent; the ends take their secants.
    const std::vector<PointF> points{PointF(300, 300), PointF(330, 360), PointF(390, 480), PointF(420, 300)};
    Gdiplus::GraphicsPath path;
    reductionAreaPath(points, path);
    ASSERT_FALSE(path.empty());

    // Secants of the points: 60 / 30, 120 / 60 and -180 / 30. Where the sign holds, the tangent is
    // the harmonic mean of both sides, here 2. Control points sit a third of the step away, so the
    // first one is at x 310, y 320.
    const float s0 = 2.0f, s1 = 2.0f, s2 = -6.0f;
    const float m1 = 2.0f * s0 * s1 / (s0 + s1);
    const Segment a = segment(path, 0);
    EXPECT_FLOAT_EQ(a.c1.X, 310.0f);
    EXPECT_FLOAT_EQ(a.c1.Y, 300.0f + s0 * 10.0f);
    EXPECT_FLOAT_EQ(a.c2.Y, 360.0f - m1 * 10.0f);
    const Segment b = segment(path, 1);
    EXPECT_FLOAT_EQ(b.c2.X, 370.0f);
    EXPECT_FLOAT_EQ(b.c2.Y, 480.0f);  // flat at the extreme
    const Segment c = segment(path, 2);
    EXPECT_FLOAT_EQ(c.c2.Y, 300.0f - s2 * 10.0f);
    EXPECT_FLOAT_EQ(c.end.X, 420.0f);

    // Closed along the graph bottom.
    const cairo_path_t* data = path.path();
    // Skips the move and three curves, 14 entries, to reach the closing lines: down to the bottom
    // under the last point, then back under the first.
    const cairo_path_data_t* tail = data->data + 2 + 4 * 3;
    EXPECT_EQ(tail[0].header.type, CAIRO_PATH_LINE_TO);
    EXPECT_DOUBLE_EQ(tail[1].point.y, 550.0);
    EXPECT_DOUBLE_EQ(tail[3].point.x, 300.0);
    EXPECT_DOUBLE_EQ(tail[3].point.y, 550.0);
    EXPECT_EQ(tail[4].header.type, CAIRO_PATH_CLOSE_PATH);
}

TEST(ReductionArea, NeedsTwoPoints) {
    Gdiplus::GraphicsPath path;
    const std::vector<PointF> one{PointF(500, 300)};
    reductionAreaPath(one, path);
    // A single point spans no area, so the path must stay untouched.
    EXPECT_TRUE(path.empty());
}

}  // namespace
}  // namespace veyra::kest
