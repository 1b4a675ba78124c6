/*
 * Plays mouse input at fixed design positions and checks what it does to knobs, nodes, buttons,
 * lists, popups and the selection. A press picks the target and, on a knob or node, begins a host
 * gesture; moves edit the value, and release or loss of focus ends the gesture and records a
 * single entry if something changed. Buttons, tabs and list items act on the press itself, so many
 * cases send no release. The bridge's log shows the bracketing and the editor's histories show the
 * recording.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "editor/graph/axis_laws.h"
#include "editor/graph/editor_geometry.h"
#include "editor/interaction/interaction_fixture.h"
#include "params/parameter_catalogue.h"

namespace veyra::kest::testing {
namespace {

using Call = FakeBridge::Call;

// Lets the drag tests compare positions on a 0 to 1 scale, whatever the parameter's own range.
double normalizedOf(const FakeBridge& bridge, std::size_t param) { return bridge.getNormalized(param); }

struct DragCase {
    const char* name;
    double scale;     // view pixels per design unit
    float start;      // raw value before the drag
    float travel;     // design units upwards
    bool fine;
    double expected;  // normalized value after the drag
};

class KnobDrag : public InteractionTest, public ::testing::WithParamInterface<DragCase> {};

// Sharpness: centre (49, 398), radius 24; pressed above its centre, away
// from the value text.
TEST_P(KnobDrag, MovesByTravelOverTheRange) {
    const DragCase& c = GetParam();
    // Comes before the press, as press and moves are turned into view pixels with this scale.
    setScale(c.scale);
    bridge.set(param::kSharpness, c.start);
    const Modifiers m{c.fine, false, false};
    press(49, 390);
    // Stops half way first, so the final value shows that the travel is neither lost nor counted
    // twice between moves.
    moveTo(49, 390 - c.travel / 2, m);
    // The fine case ends at y 390 - 1200 = -810, far outside the view, and the drag must still
    // follow.
    moveTo(49, 390 - c.travel, m);
    release(49, 390 - c.travel);
    EXPECT_NEAR(normalizedOf(bridge, param::kSharpness), c.expected, 1e-6);

    ASSERT_GE(bridge.calls.size(), 3u);
    EXPECT_EQ(bridge.calls.front().kind, Call::begin);
    EXPECT_EQ(bridge.calls.back().kind, Call::end);
    for (const Call& call : bridge.calls) EXPECT_EQ(call.index, param::kSharpness);
    EXPECT_EQ(editor.undoHistory().size(), 1u);
    // Pressing the knob also gives it the keyboard focus.
    EXPECT_EQ(editor.focusId(), widgetId(WidgetKind::Knob, param::kSharpness));
}

// The full range takes 240 design units, or 1200 with Shift. Raw 4.6 is 0.46, so 240 up would give
// 1.46 and is held at 1, and 300 down would give 0.46 - 1.25 and is held at 0. At twice the size
// 120 units are 240 pixels and still half the range.
INSTANTIATE_TEST_SUITE_P(
    Cases, KnobDrag,
    ::testing::Values(DragCase{"FullRangeIn240", 1.0, 0.0f, 240.0f, false, 1.0},
                      DragCase{"HalfRangeIn120", 1.0, 0.0f, 120.0f, false, 0.5},
                      DragCase{"DownwardsClampsAtZero", 1.0, 4.6f, -300.0f, false, 0.0},
                      DragCase{"ClampsAtTheTop", 1.0, 4.6f, 240.0f, false, 1.0},
                      DragCase{"FineFullRangeIn1200", 1.0, 0.0f, 1200.0f, true, 1.0},
                      DragCase{"FineHalfRangeIn600", 1.0, 0.0f, 600.0f, true, 0.5},
                      DragCase{"DesignUnitsAtTwiceTheSize", 2.0, 0.0f, 120.0f, false, 0.5},
                      DragCase{"DesignUnitsAtAThirdOff", 1.333, 0.0f, 240.0f, false, 1.0}),
    [](const ::testing::TestParamInfo<DragCase>& info) { return info.param.name; });

class Pointer : public InteractionTest {};

TEST_F(Pointer, ADragBackToItsStartRecordsNothing) {
    press(49, 390);
    moveTo(49, 380);
    moveTo(49, 371);
    moveTo(49, 390);
    release(49, 390);
    // Compares the bits: a start value that came back slightly changed from the normalized scale
    // would fail, and would no longer count as unchanged.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(bridge.raw[param::kSharpness]),
              std::bit_cast<std::uint32_t>(4.6f));
    EXPECT_TRUE(editor.undoHistory().empty());
    // The gesture was begun at the host, so it has to be ended even though nothing is recorded.
    EXPECT_EQ(bridge.calls.back().kind, Call::end);
}

TEST_F(Pointer, ARefusedGestureStartsNoDrag) {
    bridge.refuseGestures = true;
    press(49, 390);
    // Without an accepted begin there is no drag, so this move must not edit.
    moveTo(49, 300);
    release(49, 300);
    EXPECT_EQ(bridge.raw[param::kSharpness], 4.6f);
    EXPECT_TRUE(bridge.calls.empty());
}

TEST_F(Pointer, AltClickSetsTheDefault) {
    bridge.set(param::kDepth, 10.0f);
    // Alt on the press writes the default, 3, as one recorded edit, and the release adds nothing
    // to it.
    press(96, 237, altKey());
    release(96, 237);
    EXPECT_EQ(bridge.raw[param::kDepth], 3.0f);
    EXPECT_EQ(editor.undoHistory().size(), 1u);
}

TEST_F(Pointer, APressOnTheValueTextDoesNotDrag) {
    // The text below the knob is kept free for a double click, so a press there must not even
    // begin a gesture.
    press(96, 325);
    moveTo(96, 200);
    EXPECT_EQ(bridge.raw[param::kDepth], 3.0f);
    EXPECT_TRUE(bridge.calls.empty());
}

// The flags say what the double click itself must do; both false means nothing at all.
struct DoubleClickCase {
    const char* name;
    float x, y;
    bool opensEntry;
    bool resets;
};

class DoubleClick : public InteractionTest, public ::testing::WithParamInterface<DoubleClickCase> {};

// Sharpness: centre (49, 398), radius 24, value text (20, 435, 58, 18).
TEST_P(DoubleClick, OnTheValueTextOrNearTheCentre) {
    const DoubleClickCase& c = GetParam();
    // A value away from the default 4.6, so that a reset can be seen.
    bridge.set(param::kSharpness, 9.0f);
    press(c.x, c.y);
    release(c.x, c.y);
    // Forgets what the preceding single click sent. On the toggle that click already switched
    // Delta, and the double click must not switch it again.
    bridge.calls.clear();
    doubleClick(c.x, c.y);
    EXPECT_EQ(editor.textEntryOpen(), c.opensEntry);
    EXPECT_EQ(bridge.raw[param::kSharpness], c.resets ? 4.6f : 9.0f);
    if (!c.resets) {
        EXPECT_EQ(bridge.editCount(), 0u);
    }
}

// The reset area ends between 1.4 and 1.5 radii: 33.6 units from the centre still reset, 36 do
// not. The point at y 444 lies inside the value text, which spans 435 to 453, and 46 units from
// the centre.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoubleClick,
    ::testing::Values(DoubleClickCase{"ValueTextOpensEntry", 49, 444, true, false},
                      DoubleClickCase{"CentreResets", 49, 398, false, true},
                      DoubleClickCase{"At1Point4RadiiResets", 49 + 1.4f * 24, 398, false, true},
                      DoubleClickCase{"At1Point5RadiiNothing", 49 + 1.5f * 24, 398, false, false},
                      DoubleClickCase{"OnAToggleNothingMore", 96, 590, false, false}),
    [](const ::testing::TestParamInfo<DoubleClickCase>& info) { return info.param.name; });

TEST_F(Pointer, AClickIntoTheEmptyGraphDeselectsAndClosesThePopup) {
    editor.selectNode(2);
    press(200, 100);  // the stereo tab
    ASSERT_EQ(editor.openPopup(), layout::kStereoPopup);
    editor.selectNode(3);
    ASSERT_EQ(bridge.raw[param::kSelectedBand], 3.0f);
    // A press in the header is no click into the graph, so the selection survives it.
    press(600, 20);  // empty header: nothing
    EXPECT_EQ(editor.selectedNode(), 3);

    editor.selectNode(3);
    press(200, 100);  // opens the popup again, deselecting
    // Empty graph area: this press closes the popup, and the same press further down clears a
    // selected node.
    press(900, 150);
    EXPECT_EQ(editor.openPopup(), layout::kNoPopup);
    EXPECT_EQ(editor.selectedNode(), -1);
    EXPECT_EQ(bridge.raw[param::kSelectedBand], -1.0f);

    editor.selectNode(1);
    press(900, 150);
    EXPECT_EQ(editor.selectedNode(), -1);
    EXPECT_EQ(bridge.raw[param::kSelectedBand], -1.0f);
    // Selection is not an edit to undo.
    EXPECT_TRUE(editor.undoHistory().empty());
}

TEST_F(Pointer, AClickOnEmptyPanelLeavesThePopupOpen) {
    press(200, 100);
    press(100, 20);
    press(600, 20);
    EXPECT_EQ(editor.openPopup(), layout::kStereoPopup);
}

// At most one popup is open: pressing another tab replaces it, and pressing the tab of the open
// one closes it.
TEST_F(Pointer, ASideTabTogglesItsPopup) {
    press(200, 250);
    EXPECT_EQ(editor.openPopup(), layout::kQualityPopup);
    press(200, 420);
    EXPECT_EQ(editor.openPopup(), layout::kSidechainPopup);
    press(200, 420);
    EXPECT_EQ(editor.openPopup(), layout::kNoPopup);
}

TEST_F(Pointer, ButtonsChooseAndToggle) {
    press(130, 118);  // HARD
    EXPECT_EQ(bridge.raw[param::kMode], 1.0f);
    press(96, 590);  // DELTA
    EXPECT_EQ(bridge.raw[param::kDelta], 1.0f);
    press(96, 590);
    EXPECT_EQ(bridge.raw[param::kDelta], 0.0f);
    // One entry for the mode and one for each of the two Delta presses.
    EXPECT_EQ(editor.undoHistory().size(), 3u);
    // Takes back only the newest entry, the second Delta press, so Delta is on again.
    press(928, 18);  // Undo
    EXPECT_EQ(bridge.raw[param::kDelta], 1.0f);
    press(966, 18);  // Redo
    EXPECT_EQ(bridge.raw[param::kDelta], 0.0f);
}

TEST_F(Pointer, AListOpensFromItsFieldAndAnItemChooses) {
    press(200, 250);          // quality popup
    press(300, 266);          // realtime oversample field (255, 250, 124, 33)
    ASSERT_TRUE(editor.dropdownOpen());
    EXPECT_EQ(editor.dropdownItems().size(), 3u);
    // The list starts at 250 + 33 + 2 = 285, and y 347 is inside the third row, 337 to 363.
    press(300, 285 + 26 * 2 + 10);  // third item
    EXPECT_FALSE(editor.dropdownOpen());
    EXPECT_EQ(bridge.raw[param::kOversample], 2.0f);

    press(300, 266);
    ASSERT_TRUE(editor.dropdownOpen());
    // A press outside only closes the list, leaving the value chosen before.
    press(700, 20);  // outside the list
    EXPECT_FALSE(editor.dropdownOpen());
    EXPECT_EQ(bridge.raw[param::kOversample], 2.0f);
}

TEST_F(Pointer, ANodeDragIsOneEntryWithTwoDeltasAndOneUndoRestoresBoth) {
    // Node 1 is band index 0. Its position is read before the drag, as it moves with the values.
    const Gdiplus::PointF c = editor.nodePosition(1);
    press(c.X, c.Y);
    EXPECT_EQ(editor.selectedNode(), 1);
    EXPECT_EQ(bridge.raw[param::kSelectedBand], 1.0f);
    moveTo(c.X + 20, c.Y - 20);
    moveTo(c.X + 50, c.Y - 40);
    release(c.X + 50, c.Y - 40);

    const std::size_t freq = param::band_freq(0);
    const std::size_t sens = param::band_sens(0);
    // The graph starts at x 226 and is 774 wide, up to the right edge at 1000, so the quotient is
    // the pointer's share of the frequency axis.
    EXPECT_NEAR(bridge.raw[freq], visual::presentationFrequency((c.X + 50 - 226.0) / 774.0), 0.01);
    EXPECT_NEAR(bridge.raw[sens], visual::eqAtY(c.Y - 40, 18, 38, 512), 1e-4);
    ASSERT_EQ(editor.undoHistory().size(), 1u);
    const UndoEntry& entry = editor.undoHistory().back();
    // Both parameters of the drag share one entry, frequency first, which is why a single undo
    // below restores 1000 and 0 together.
    ASSERT_EQ(entry.size(), 2u);
    EXPECT_EQ(entry[0].param, freq);
    EXPECT_EQ(entry[1].param, sens);

    EXPECT_TRUE(keyDown('Z', commandKey()));
    EXPECT_EQ(bridge.raw[freq], 1000.0f);
    EXPECT_EQ(bridge.raw[sens], 0.0f);
    EXPECT_TRUE(keyDown('Z', commandKey(true)));  // Ctrl+Shift+Z redoes
    EXPECT_NEAR(bridge.raw[sens], visual::eqAtY(c.Y - 40, 18, 38, 512), 1e-4);
}

TEST_F(Pointer, ANodeDragWithShiftMovesAFifth) {
    const Gdiplus::PointF c = editor.nodePosition(2);
    press(c.X, c.Y);
    moveTo(c.X + 50, c.Y + 50, shiftKey());
    release(c.X + 50, c.Y + 50);
    // Shift scales both directions: 50 units of pointer travel move the node by 10.
    EXPECT_NEAR(bridge.raw[param::band_freq(1)], visual::presentationFrequency((c.X + 10 - 226.0) / 774.0), 0.01);
    EXPECT_NEAR(bridge.raw[param::band_sens(1)], visual::eqAtY(c.Y + 10, 18, 38, 512), 1e-4);
}

TEST_F(Pointer, ACutNodeDragsOnlyItsFrequencyAndClampsToTheGraph) {
    const Gdiplus::PointF c = editor.nodePosition(5);
    press(c.X, c.Y);
    moveTo(c.X + 400, c.Y + 100);
    release(c.X + 400, c.Y + 100);
    // The pointer went past the end of the axis, so the value stops at the top frequency.
    EXPECT_EQ(bridge.raw[param::kHighCutFreq], 20000.0f);
    ASSERT_EQ(editor.undoHistory().size(), 1u);
    // The 100 units of vertical travel leave no second delta, as a cut node drags along the
    // frequency axis alone.
    EXPECT_EQ(editor.undoHistory().back().size(), 1u);
}

// The parameter decides both where the wheel turns and which value is checked.
struct WheelCase {
    const char* name;
    std::size_t param;  // 57: not handled
    float delta;
    bool fine;
    double step;
};

class Wheel : public InteractionTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(Wheel, ActsOnKnobsAndNodeQOnly) {
    const WheelCase& c = GetParam();
    // Starts from a button, which ignores the wheel; the next two lines replace the point for the
    // knob and for node 3, the node of band index 2.
    Gdiplus::PointF at{96, 590};  // DELTA button
    if (c.param == param::kDepth) at = {96, 237};
    if (c.param == param::band_q(2)) at = editor.nodePosition(3);
    // The unhandled case carries the parameter count as its index, which must not be used to read
    // a value.
    const double before = c.param < kParameterCount ? bridge.getNormalized(c.param) : 0.0;
    const bool handled = wheelAt(at.X, at.Y, c.delta, {c.fine, false, false});
    EXPECT_EQ(handled, c.param < kParameterCount);
    if (!handled) {
        EXPECT_TRUE(bridge.calls.empty());
        return;
    }
    EXPECT_NEAR(bridge.getNormalized(c.param) - before, c.step, 1e-6);
    EXPECT_EQ(bridge.calls.back().kind, Call::end);
    EXPECT_EQ(editor.undoHistory().size(), 1u);
}

// One unit of wheel is 0.01 of the range, or 0.002 with Shift, and the amount scales it: 3 units
// give 0.03.
INSTANTIATE_TEST_SUITE_P(
    Cases, Wheel,
    ::testing::Values(WheelCase{"KnobUp", param::kDepth, 1.0f, false, 0.01},
                      WheelCase{"KnobFineDown", param::kDepth, -1.0f, true, -0.002},
                      WheelCase{"NodeChangesItsQ", param::band_q(2), 3.0f, false, 0.03},
                      WheelCase{"ButtonNotHandled", kParameterCount, 1.0f, false, 0.0}),
    [](const ::testing::TestParamInfo<WheelCase>& info) { return info.param.name; });

TEST_F(Pointer, LeavingTheViewParksThePointer) {
    moveTo(300, 300);
    send(EventCode::pointerLeft, 0, 0);
    // The position sent with the event is not used: the pointer goes to a point outside the view,
    // where no widget can lie.
    EXPECT_EQ(editor.pointer().X, -100.0f);
    EXPECT_EQ(editor.pointer().Y, -100.0f);
}

TEST_F(Pointer, APressTakesTheKeyboardAndHidesTheFocusBar) {
    keyDown(keycode::kTab);
    ASSERT_TRUE(editor.focusVisible());
    press(600, 20);
    EXPECT_FALSE(editor.focusVisible());
    // Exactly one request, made by the press. The Tab before it asked for nothing.
    EXPECT_EQ(platform.focusRequests, 1);
}

TEST_F(Pointer, FocusLossEndsTheDrag) {
    press(49, 390);
    moveTo(49, 330);
    send(EventCode::focusLost, 0, 0);
    // Losing focus finishes the drag as a release would: the gesture ends and the 60 units of
    // travel are recorded.
    EXPECT_EQ(bridge.calls.back().kind, Call::end);
    EXPECT_EQ(editor.undoHistory().size(), 1u);
    const float after = bridge.raw[param::kSharpness];
    // The drag is over, so a later move must leave the value alone.
    moveTo(49, 200);
    EXPECT_EQ(bridge.raw[param::kSharpness], after);
}

}  // namespace
}  // namespace veyra::kest::testing
