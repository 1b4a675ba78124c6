/*
 * Checks which node the pointer is over and how its highlight fades in and out. The pick takes the
 * pointer, the node centres, the selected node and the open popup, and gives an index or -1 for
 * none. That index then steers the easing, which moves the stored amounts by a time step and
 * reports whether a redraw is needed.
 */
#include "editor/graph/node_hover.h"

#include <gtest/gtest.h>

#include <cmath>

#include "editor/graph/editor_geometry.h"

namespace veyra::kest {
namespace {

using Gdiplus::PointF;

// Node 4 sits inside the node panel, node 5 inside the stereo popup.
const std::array<PointF, 6> kCentres{PointF(300, 300), PointF(500, 200), PointF(600, 200),
                                     PointF(620, 200), PointF(500, 480), PointF(300, 100)};

// Distance must be strictly below 18. At (610, 200) nodes 2 and 3 are both 10 away and the lower
// index wins. A selected node brings up the panel that covers node 4, unless a popup is open
// instead.
TEST(NodeHover, NearestNodeWithinEighteenUnits) {
    struct Case {
        const char* name;
        PointF pointer;
        int selected;
        int popup;
        int hovered;
    };
    const Case cases[] = {
        {"on a centre", PointF(300, 300), -1, 0, 0},
        {"nearer to 3", PointF(615, 205), -1, 0, 3},
        {"tie goes to the lower node", PointF(610, 200), -1, 0, 2},
        {"just inside 18", PointF(500, 217.99f), -1, 0, 1},
        {"exactly 18 away", PointF(500, 218), -1, 0, -1},
        {"far from all", PointF(900, 300), -1, 0, -1},
        {"node panel hides nodes under it", PointF(500, 480), 1, 0, -1},
        {"no panel without a selected node", PointF(500, 480), -1, 0, 4},
        {"an open popup takes the panel's place", PointF(500, 480), 1, layout::kSidechainPopup, 4},
        {"inside the open stereo popup", PointF(300, 100), -1, layout::kStereoPopup, -1},
        {"inside a popup that is not open", PointF(300, 100), -1, layout::kQualityPopup, 5},
        {"outside the open popup", PointF(300, 300), 2, layout::kStereoPopup, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hoveredNode(c.pointer, kCentres, c.selected, c.popup), c.hovered) << c.name;
}

TEST(NodeHover, AmountsEaseTowardsTheHoveredNode) {
    std::array<float, 6> amounts{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    // The share of the remaining way covered in one frame, about 0.31 at a 45 ms time constant.
    // Rising and fading use the same one.
    const double k = 1.0 - std::exp(-(1.0 / 60.0) / 0.045);
    EXPECT_TRUE(easeNodeHover(amounts, 1, 1.0 / 60.0));
    EXPECT_NEAR(amounts[1], k, 1e-6);
    EXPECT_NEAR(amounts[2], 1.0 - k, 1e-6);
    EXPECT_FLOAT_EQ(amounts[0], 0.0f);

    // Steps longer than 0.1 s count as 0.1 s.
    std::array<float, 6> late{};
    EXPECT_TRUE(easeNodeHover(late, 0, 5.0));
    EXPECT_NEAR(late[0], 1.0 - std::exp(-0.1 / 0.045), 1e-6);
}

TEST(NodeHover, SettledAmountsAskForNoRedraw) {
    std::array<float, 6> amounts{};
    EXPECT_FALSE(easeNodeHover(amounts, -1, 1.0 / 60.0));
    // A leftover this small is invisible, so it must not keep the editor redrawing.
    amounts[3] = 0.00005f;
    EXPECT_FALSE(easeNodeHover(amounts, -1, 1.0 / 60.0));
    std::array<float, 6> frozen{0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    // With no time passed nothing moves, even though 0.5 is far from its target of 0.
    EXPECT_FALSE(easeNodeHover(frozen, -1, 0.0));
    EXPECT_FLOAT_EQ(frozen[0], 0.5f);
}

}  // namespace
}  // namespace veyra::kest
