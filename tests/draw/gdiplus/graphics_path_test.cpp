/*
 * Checks how separately added segments are joined into one Cairo path, by looking at the path's
 * elements rather than at pixels. A gap between the current end and the next start is bridged by a
 * line, a shared point adds nothing, and closed shapes begin a figure of their own.
 */
#include <gtest/gtest.h>

#include <vector>

#include "draw/gdiplus/graphics.h"
#include "support/raster.h"

namespace {

using Gdiplus::GraphicsPath;

std::vector<cairo_path_data_type_t> ops(const GraphicsPath& path) {
    std::vector<cairo_path_data_type_t> out;
    const cairo_path_t* p = path.path();
    // A header's length counts itself and its points, so each step lands on the next header.
    for (int i = 0; i < p->num_data; i += p->data[i].header.length)
        out.push_back(p->data[i].header.type);
    return out;
}

constexpr auto M = CAIRO_PATH_MOVE_TO;
constexpr auto L = CAIRO_PATH_LINE_TO;
constexpr auto C = CAIRO_PATH_CURVE_TO;
constexpr auto Z = CAIRO_PATH_CLOSE_PATH;

TEST(GraphicsPathJoin, SegmentsJoinOnlyWhereTheyDoNotMeet) {
    GraphicsPath meeting;
    meeting.AddLine(0, 0, 10, 0);
    meeting.AddLine(10, 0, 10, 10);
    EXPECT_EQ(ops(meeting), (std::vector{M, L, L}));

    GraphicsPath apart;
    apart.AddLine(0, 0, 10, 0);
    apart.AddBezier(20, 0, 25, 5, 25, 5, 30, 10);
    // The second L bridges (10, 0) to (20, 0) before the curve.
    EXPECT_EQ(ops(apart), (std::vector{M, L, L, C}));

    GraphicsPath arc;
    arc.AddLine(0, 50, 10, 50);
    arc.AddArc(0, 0, 100, 100, 0, 90);  // starts at (100, 50): joined by a line
    EXPECT_EQ(ops(arc), (std::vector{M, L, L, C}));
}

TEST(GraphicsPathJoin, ClosedFiguresStartAfresh) {
    GraphicsPath path;
    path.AddRectangle(Gdiplus::RectF(0, 0, 10, 10));
    path.AddEllipse(20, 0, 10, 10);
    const auto o = ops(path);
    ASSERT_GE(o.size(), 2u);
    EXPECT_EQ(o.front(), M);
    EXPECT_EQ(std::count(o.begin(), o.end(), Z), 2);
    EXPECT_EQ(std::count(o.begin(), o.end(), C), 4);
}

TEST(GraphicsPathAddPath, AppliesTheTransform) {
    GraphicsPath a;
    a.AddLine(1, 2, 3, 4);
    GraphicsPath b;
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, 10, 20);
    b.AddPath(a, m);
    b.AddPath(b, m);  // itself: appends a copy of what it held
    const cairo_path_t* p = b.path();
    // Each copy takes four entries, headers at even and points at odd indices. The end point (3,
    // 4) becomes (13, 24), then (23, 44) in the second copy.
    ASSERT_EQ(p->num_data, 8);
    EXPECT_EQ(p->data[1].point.x, 11);
    EXPECT_EQ(p->data[3].point.y, 24);
    EXPECT_EQ(p->data[5].point.x, 21);
    EXPECT_EQ(p->data[7].point.y, 44);
}

}  // namespace
