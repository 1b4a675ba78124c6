/*
 * Checks the list that buildWidgetList makes from a bridge and a LayoutState: which widgets it
 * holds, in what order, and with which rectangles, parameters and ids. The fixed widgets come
 * first, then those of an open popup or else of the selected node, then the items of an open
 * dropdown. Many tests index into the list by position, so a change to the fixed part shifts the
 * expectations throughout. The last test goes through EditorCore instead, to see the core place a
 * node handle from its frequency.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "editor/core/editor_core.h"
#include "editor/graph/editor_geometry.h"
#include "editor/widgets/widget_layout.h"
#include "params/parameter_catalogue.h"
#include "editor/support/fake_bridge.h"

namespace veyra::kest {
namespace {

using testing::FakeBridge;

// Cuts each wide character down to a char, which suits the ASCII labels shown in failure messages.
std::string narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

class WidgetLayout : public ::testing::Test {
protected:
    std::vector<Widget> build() {
        std::vector<Widget> out;
        buildWidgetList(bridge, state, out);
        return out;
    }
    // Returns the first match as a pointer into the caller's list, so that list must stay alive
    // and unchanged. An unknown label gives nullptr, and most callers dereference without a check.
    const Widget* find(const std::vector<Widget>& list, const std::wstring& label) {
        const auto it = std::find_if(list.begin(), list.end(), [&](const Widget& w) { return w.label == label; });
        return it == list.end() ? nullptr : &*it;
    }

    FakeBridge bridge;
    LayoutState state;
};

// The small tolerance absorbs float rounding in sums such as 96 - 102.6.
void expectRect(const Gdiplus::RectF& r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.X, x, 1e-4);
    EXPECT_NEAR(r.Y, y, 1e-4);
    EXPECT_NEAR(r.Width, w, 1e-4);
    EXPECT_NEAR(r.Height, h, 1e-4);
}

TEST_F(WidgetLayout, NothingOpenGivesTheTwentyOneFixedWidgetsInDrawingOrder) {
    const auto list = build();
    const std::vector<std::wstring> labels{
        L"SOFT", L"HARD", L"DEPTH", L"SHARPNESS", L"SELECTIVITY", L"ATTACK", L"RELEASE", L"Low cut", L"Band 1",
        L"Band 2", L"Band 3", L"Band 4", L"High cut", L"STEREO", L"QUALITY", L"SIDECHAIN", L"DELTA", L"MIX",
        L"TRIM", L"Undo", L"Redo"};
    // Fatal, since the loops below index the list up to the expected size.
    ASSERT_EQ(list.size(), labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(list[i].label, labels[i]) << i;
    // Handles sit at 7 to 12 in node order: low cut, four bands, high cut. Each one edits its
    // node's frequency.
    for (int node = 0; node < 6; ++node) {
        const Widget& handle = list[7 + node];
        EXPECT_EQ(handle.kind, WidgetKind::NodeHandle);
        EXPECT_EQ(handle.node, node);
        EXPECT_EQ(handle.param, layout::nodeFreq[node]);
    }
}

TEST_F(WidgetLayout, ModeDecidesTheActiveChoiceAndTheDepthAccent) {
    struct Case {
        float mode;
        bool soft, hard;
        design::win::ColorRole depth;
    };
    using design::win::ColorRole;
    // The active choice and the accent switch at different points. At 0.05 SOFT is still active
    // and DEPTH still cyan, while at 0.5 neither choice is active although DEPTH is already
    // magenta.
    for (const Case c : {Case{0.0f, true, false, ColorRole::cyan}, Case{0.05f, true, false, ColorRole::cyan},
                         Case{0.5f, false, false, ColorRole::magenta}, Case{1.0f, false, true, ColorRole::magenta}}) {
        SCOPED_TRACE(c.mode);
        bridge.set(param::kMode, c.mode);
        const auto list = build();
        EXPECT_EQ(find(list, L"SOFT")->active, c.soft);
        EXPECT_EQ(find(list, L"HARD")->active, c.hard);
        EXPECT_EQ(find(list, L"DEPTH")->role, c.depth);
    }
}

TEST_F(WidgetLayout, KnobRectIsTheBoundingBoxOfItsParts) {
    const auto list = build();
    // Reach 1.8 x 57 = 102.6 around (96, 237) against the label and value rects.
    expectRect(find(list, L"DEPTH")->rect, -6.6f, 134.4f, 205.2f, 205.2f);
    // The small knob's value text hangs below its reach.
    expectRect(find(list, L"MIX")->rect, 698.8f, 556.8f, 111.2f, 50.4f);
}

TEST_F(WidgetLayout, HistoryButtonsAreEnabledOnlyWithSomethingToUndoOrRedo) {
    // All four combinations are tried, so a button wired to the other button's flag would show.
    for (const bool undo : {false, true}) {
        for (const bool redo : {false, true}) {
            state.undoAvailable = undo;
            state.redoAvailable = redo;
            const auto list = build();
            EXPECT_EQ(find(list, L"Undo")->enabled, undo);
            EXPECT_EQ(find(list, L"Redo")->enabled, redo);
        }
    }
}

TEST_F(WidgetLayout, NodeHandleIsCentredOnItsMarker) {
    state.nodeCentres[5] = {1000.0f, layout::kZeroDbY};
    const auto list = build();
    const Widget* handle = find(list, L"High cut");
    // The half size is 18, so x = 1000 - 18 = 982. Nothing trims the part that sticks out beyond x
    // = 1000.
    expectRect(handle->rect, 982.0f, static_cast<float>(layout::kZeroDbY) - 18.0f, 36.0f, 36.0f);
}

TEST_F(WidgetLayout, EachPopupAddsItsOwnWidgetsAndActivatesItsTab) {
    struct Case {
        int popup;
        std::vector<std::pair<std::wstring, std::size_t>> added;  // label, param
    };
    const Case cases[] = {
        {layout::kStereoPopup,
         {{L"L / R", 43}, {L"M / S", 43}, {L"STEREO LINK", 44}, {L"BALANCE", 45}}},
        {layout::kQualityPopup,
         {{L"Realtime spectral oversample", 48}, {L"Realtime resolution", 49},
          {L"Offline spectral oversample", 46}, {L"Offline resolution", 47}}},
        {layout::kSidechainPopup, {{L"External sidechain enabled", 54}, {L"Sidechain listen", 2}}},
    };
    // A selected node's panel gives way to any popup.
    state.selectedNode = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.popup);
        state.openPopup = c.popup;
        const auto list = build();
        // An exact count also proves that no widget of the node panel slipped in: the stereo popup
        // gives 21 + 4 = 25.
        ASSERT_EQ(list.size(), 21 + c.added.size());
        for (std::size_t i = 0; i < c.added.size(); ++i) {
            EXPECT_EQ(list[21 + i].label, c.added[i].first);
            EXPECT_EQ(list[21 + i].param, c.added[i].second);
        }
        // The tabs sit at 13 to 15 in the order of their popup numbers, so one open popup must
        // leave the other two tabs inactive.
        for (int tab = 1; tab <= 3; ++tab) EXPECT_EQ(list[12 + tab].active, tab == c.popup);
    }
}

TEST_F(WidgetLayout, NodePanelFollowsTheSelectedNode) {
    struct Case {
        int node;
        const wchar_t* shapeLabel;
        std::size_t shape;
        std::vector<std::pair<std::wstring, std::size_t>> knobs;
    };
    // Cut nodes have three knobs and no SENS, bands have four. The parameter numbers are written
    // out so that a mix-up between nodes is caught.
    const Case cases[] = {
        {0, L"Cut slope", 13, {{L"FREQUENCY", 11}, {L"Q", 10}, {L"BALANCE", 12}}},
        {2, L"Curve type", 25, {{L"FREQUENCY", 21}, {L"SENS", 22}, {L"Q", 23}, {L"BALANCE", 24}}},
        {5, L"Cut slope", 42, {{L"FREQUENCY", 40}, {L"Q", 39}, {L"BALANCE", 41}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        state.selectedNode = c.node;
        const auto list = build();
        // The 3 are the power button, the listen button and the shape dropdown, always at 21 to
        // 23. A cut therefore gives 27 widgets and a band 28.
        ASSERT_EQ(list.size(), 21 + 3 + c.knobs.size());
        EXPECT_EQ(list[21].param, layout::nodeOn[c.node]);
        EXPECT_EQ(list[21].symbol, Symbol::Power);
        // The listen button edits the same parameter whichever node is selected, unlike the power
        // button before it.
        EXPECT_EQ(list[22].param, param::kBandSoloOn);
        EXPECT_EQ(list[22].symbol, Symbol::Listen);
        EXPECT_EQ(list[23].kind, WidgetKind::Dropdown);
        EXPECT_EQ(list[23].label, c.shapeLabel);
        EXPECT_EQ(list[23].param, c.shape);
        // Knob centres, 78 units apart. For a cut, Q is the second knob in the list but still
        // stands in the third column at 716.
        const float columns[] = {560, 638, 716, 794};
        for (std::size_t k = 0; k < c.knobs.size(); ++k) {
            const Widget& knob = list[24 + k];
            EXPECT_EQ(knob.label, c.knobs[k].first);
            EXPECT_EQ(knob.param, c.knobs[k].second);
            EXPECT_TRUE(knob.overlay);
            EXPECT_FLOAT_EQ(knob.radius, 15.8f);
            // SENS keeps its column; the cuts leave it empty.
            const std::size_t column = c.knobs[k].first == L"FREQUENCY" ? 0
                                       : c.knobs[k].first == L"SENS"    ? 1
                                       : c.knobs[k].first == L"Q"       ? 2
                                                                        : 3;
            EXPECT_FLOAT_EQ(knob.centre.X, columns[column]);
        }
    }
}

TEST_F(WidgetLayout, ListItemsStackUnderTheListWithTheCurrentValueActive) {
    const std::vector<DropdownItem> items{{0.0f, L"1x"}, {1.0f, L"2x"}, {2.0f, L"4x"}};
    bridge.set(param::kOversample, 1.0f);
    state.openPopup = layout::kQualityPopup;
    state.dropdownOpen = true;
    state.dropdownParam = param::kOversample;
    state.dropdownRect = {255, 285, 144, 78};
    // The state only points into the items vector, which must outlive each build() that uses it.
    state.dropdownItems = items.data();
    state.dropdownItemCount = items.size();
    auto list = build();
    // 21 fixed widgets, 4 of the quality popup and 3 list items. The items come last.
    ASSERT_EQ(list.size(), 21 + 4 + 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        const Widget& item = list[25 + k];
        EXPECT_EQ(item.kind, WidgetKind::MenuItem);
        EXPECT_EQ(item.param, param::kOversample);
        EXPECT_EQ(item.label, items[k].text);
        EXPECT_EQ(item.value, items[k].raw);
        // The bridge holds 1.0, the raw value of the second item.
        EXPECT_EQ(item.active, k == 1);
        // Each row is a third of the list's height, 78 / 3 = 26, so the third item starts at 285 +
        // 52 = 337.
        expectRect(item.rect, 255, 285 + 26.0f * k, 144, 26);
    }
    // Clearing the flag is enough to drop the items, even though the other dropdown fields stay
    // filled in.
    state.dropdownOpen = false;
    EXPECT_EQ(build().size(), 25u);
}

// Focus, the pressed widget and accessibility tokens find a widget again by
// its id alone, so no two widgets of one list may share one.
TEST_F(WidgetLayout, IdsAreUniqueInEveryStateAndStableAcrossRebuilds) {
    const std::vector<DropdownItem> items{{0.0f, L"a"}, {1.0f, L"b"}};
    state.dropdownOpen = true;
    // The open list belongs to the low cut's slope, so with node 0 selected its items share a
    // parameter with the dropdown field itself and must still get ids of their own.
    state.dropdownParam = param::kLowCutSlope;
    state.dropdownItems = items.data();
    state.dropdownItemCount = items.size();
    // Four popup states times seven node states, with -1 for no node, make 28 lists.
    for (int popup = 0; popup <= 3; ++popup) {
        for (int node = -1; node <= 5; ++node) {
            state.openPopup = popup;
            state.selectedNode = node;
            const auto list = build();
            std::set<std::uint64_t> ids;
            // insert reports false for an id that is already in the set; the label then names the
            // second widget that uses it.
            for (const Widget& w : list) EXPECT_TRUE(ids.insert(w.id).second) << narrow(w.label);
        }
    }
    state.openPopup = 0;
    state.selectedNode = -1;
    const auto first = build();
    // Changes values, the active choice and the accent, but not which widgets exist, so ids can be
    // compared position by position.
    bridge.set(param::kMode, 1.0f);
    bridge.set(param::kDepth, 9.0f);
    const auto second = build();
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].id, second[i].id);

    // An id is packed from several parts. The low part can hold a parameter number, and higher
    // parts starting at bits 32 and 48 tell apart widgets that share it. The low cut handle has
    // parameter 11 like that node's FREQUENCY knob, and the 5 at bit 48 separates them. These
    // exact values are pinned, so a changed packing fails here.
    EXPECT_EQ(find(first, L"DEPTH")->id, 4u);
    EXPECT_EQ(find(first, L"HARD")->id, 3u | 1ull << 48 | 2ull << 32);
    EXPECT_EQ(find(first, L"DELTA")->id, 52u | 1ull << 48);
    EXPECT_EQ(find(first, L"Undo")->id, 6ull << 48);
    EXPECT_EQ(find(first, L"Low cut")->id, 11u | 5ull << 48);
    EXPECT_EQ(find(first, L"QUALITY")->id, 57u | 3ull << 48 | 3ull << 32);
}

TEST(WidgetLayoutCore, HighCutAtTwentyKilohertzHasItsHandleAtTheRightEdge) {
    FakeBridge bridge;
    bridge.set(layout::nodeFreq[5], 20000.0f);
    EditorCore core(bridge);
    core.buildWidgets();
    const auto& list = core.widgets();
    // No node is selected, so the handle is the widget found for node 5.
    const auto handle = std::find_if(list.begin(), list.end(), [](const Widget& w) { return w.node == 5; });
    ASSERT_NE(handle, list.end());
    // The marker lies at x = 1000 for 20 kHz, and half the handle's width is 18.
    EXPECT_NEAR(handle->rect.X, 1000.0f - 18.0f, 1e-3);
    EXPECT_NEAR(handle->centre.Y, layout::kZeroDbY, 1e-3);
}

}  // namespace
}  // namespace veyra::kest
