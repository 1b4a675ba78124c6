/*
 * Opens selection lists in an editor under test and checks where they land, what they hold and how
 * keys and pointer act on them. A case hands the editor a hand-made field widget, so no panel has
 * to be laid out first. The editor derives the list from the field's parameter and rectangle, and
 * the highlight then follows arrows or pointer until Return writes the value through the bridge or
 * Escape closes the list.
 */
#include <gtest/gtest.h>

#include "editor/interaction/interaction_fixture.h"
#include "params/parameter_catalogue.h"

namespace veyra::kest::testing {
namespace {

Widget field(std::size_t param, Gdiplus::RectF rect) {
    Widget w;
    w.kind = WidgetKind::Dropdown;
    w.param = param;
    w.rect = rect;
    w.id = widgetId(WidgetKind::Dropdown, param);
    return w;
}

struct ListCase {
    const char* name;
    std::size_t param;
    Gdiplus::RectF widget;
    std::size_t items;
    Gdiplus::RectF list;
};

class DropdownGeometry : public InteractionTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(DropdownGeometry, HasOneItemPerStepAndStaysInTheWindow) {
    const ListCase& c = GetParam();
    editor.dropdown(field(c.param, c.widget));
    // Stops here if nothing opened, since the size and rectangle below would then mean nothing.
    ASSERT_TRUE(editor.dropdownOpen());
    EXPECT_EQ(editor.dropdownItems().size(), c.items);
    const Gdiplus::RectF r = editor.dropdownRect();
    EXPECT_FLOAT_EQ(r.X, c.list.X);
    EXPECT_FLOAT_EQ(r.Y, c.list.Y);
    EXPECT_FLOAT_EQ(r.Width, c.list.Width);
    EXPECT_FLOAT_EQ(r.Height, c.list.Height);
}

// Rows are 26 high with a gap of 2 to the field. Three rows below a field at y 250, height 33,
// start at 285 and take 78. Six rows under the field at 482 would end at 482 + 29 + 2 + 156 = 669,
// past the 614 high window, so they go above at 324. Lists are at least 144 wide and keep 5 from
// the sides: 1000 - 5 - 144 = 851.
INSTANTIATE_TEST_SUITE_P(
    Cases, DropdownGeometry,
    ::testing::Values(
        // The node panel's curve type near the bottom: 6 items open upwards.
        ListCase{"FiveStepsOpenUpwardsNearTheBottom", param::band_mode(0), {425, 482, 84, 29}, 6,
                 {425, 482 - 156 - 2, 144, 156}},
        ListCase{"BelowWhenThereIsRoom", param::kOversample, {255, 250, 124, 33}, 3,
                 {255, 285, 144, 78}},
        ListCase{"WiderFieldsKeepTheirWidth", param::kOfflineResolution, {100, 100, 200, 30}, 5,
                 {100, 132, 200, 130}},
        ListCase{"PushedInFromTheLeftEdge", param::kLowCutSlope, {1, 100, 84, 29}, 4,
                 {5, 131, 144, 104}},
        ListCase{"PushedInFromTheRightEdge", param::kHighCutSlope, {900, 100, 84, 29}, 4,
                 {851, 131, 144, 104}}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return info.param.name; });

class Dropdown : public InteractionTest {};

TEST_F(Dropdown, ItemsCarryTheHostTextsAndTheCurrentOneIsHighlighted) {
    // Must be set before the list opens, because the first highlight comes from the current value:
    // raw 2 gives item 2.
    bridge.set(param::kResolution, 2.0f);
    editor.dropdown(field(param::kResolution, {391, 250, 124, 33}));
    const auto& items = editor.dropdownItems();
    ASSERT_EQ(items.size(), 4u);
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].raw, static_cast<float>(i));
        EXPECT_EQ(items[i].text, format_raw_value(param::kResolution, items[i].raw));
    }
    EXPECT_EQ(editor.dropdownHover(), 2);
}

TEST_F(Dropdown, AContinuousParameterHasNoList) {
    editor.dropdown(field(param::kDepth, {100, 100, 84, 29}));
    EXPECT_FALSE(editor.dropdownOpen());
    EXPECT_TRUE(editor.dropdownItems().empty());
}

TEST_F(Dropdown, ArrowsMoveTheHighlightWithinTheItemsAndReturnChooses) {
    editor.dropdown(field(param::kOversample, {255, 250, 124, 33}));  // value 0 of 0..2
    // Up at the first item is still handled but does not wrap. Four Downs from 0 likewise stop at
    // 2.
    EXPECT_TRUE(editor.key(keycode::kUp, false, false));
    EXPECT_EQ(editor.dropdownHover(), 0);
    for (int i = 0; i < 4; ++i) editor.key(keycode::kDown, false, false);
    EXPECT_EQ(editor.dropdownHover(), 2);
    EXPECT_TRUE(editor.key(keycode::kReturn, false, false));
    EXPECT_FALSE(editor.dropdownOpen());
    EXPECT_EQ(bridge.raw[param::kOversample], 2.0f);
    EXPECT_EQ(editor.undoHistory().size(), 1u);
}

TEST_F(Dropdown, ThePointerOverTheListHighlightsTheItemUnderIt) {
    editor.dropdown(field(param::kOfflineResolution, {255, 320, 124, 33}));  // opens at y 355
    // Rows start at 320 + 33 + 2 = 355, so y 438 falls in the fourth one, 433 to 459. Leaving the
    // list afterwards keeps the last highlight.
    moveTo(300, 355 + 26 * 3 + 5);
    EXPECT_EQ(editor.dropdownHover(), 3);
    moveTo(300, 10);
    EXPECT_EQ(editor.dropdownHover(), 3);
}

TEST_F(Dropdown, EscapeClosesTheListAndDeselects) {
    // Node 2 belongs to band index 1, as node 0 is the low cut. One Escape both closes the list
    // and clears the selection.
    editor.selectNode(2);
    editor.dropdown(field(param::band_mode(1), {425, 482, 84, 29}));
    EXPECT_TRUE(editor.key(keycode::kEscape, false, false));
    EXPECT_FALSE(editor.dropdownOpen());
    EXPECT_EQ(editor.selectedNode(), -1);
    EXPECT_EQ(bridge.raw[param::kSelectedBand], -1.0f);
}

}  // namespace
}  // namespace veyra::kest::testing
