/*
 * Drives the value entry field from opening to closing and checks what reaches the host. A table
 * of cases puts a start value in the fake bridge, opens the field on a hand-built knob, types a
 * text and ends the entry by a key or a focus loss; the raw value, the recorded edits and the undo
 * history then tell a commit from a rejection or a cancel. The remaining tests follow longer
 * sequences: keyboard focus, editing keys, mouse selection and a host change while the field is
 * open.
 */
#include <gtest/gtest.h>

#include <string>

#include "editor/edits/text_field.h"
#include "editor/graph/editor_geometry.h"
#include "editor/interaction/interaction_fixture.h"
#include "params/parameter_catalogue.h"

namespace veyra::kest::testing {
namespace {

// Knobs as the layout places them: the big Depth knob, a side knob and two
// of the node panel's overlay knobs.
Widget knob(std::size_t param) {
    Widget w;
    w.kind = WidgetKind::Knob;
    w.param = param;
    w.id = widgetId(WidgetKind::Knob, param);
    switch (param) {
        case param::kDepth:
            w.big = true;
            w.centre = {96, 237};
            w.radius = 57;
            w.valueRect = {62, 313, 68, 24};
            break;
        case param::kSharpness:
            w.centre = {49, 398};
            w.radius = 24;
            w.valueRect = {20, 435, 58, 18};
            break;
        case param::kStereoBalance:
            w.centre = {402, 137};
            w.radius = 21;
            w.valueRect = {358, 190, 88, 17};
            break;
        default:  // a node panel knob in the Q column
            // Bands and the low cut balance all share this one place. That is enough because
            // openValueEntry takes the widget itself, and the tests that use the mouse open the
            // Depth knob.
            w.overlay = true;
            w.centre = {716, 489};
            w.radius = 15.8f;
            w.valueRect = {678, 514, 76, 17};
            break;
    }
    w.rect = w.valueRect;
    return w;
}

// Return and Tab commit and may leave a rejected text open; Escape drops the text; a focus loss
// commits a valid text but closes the field either way.
enum class Ending { returnKey, tabKey, escapeKey, focusLoss };

// One row of the table. When the text is rejected or dropped, result repeats start and edited is
// false.
struct EntryCase {
    const char* name;
    std::size_t param;
    float start;
    std::u16string typed;
    Ending ending;
    bool stillOpen;
    float result;  // the parameter afterwards
    bool edited;
};

class ValueEntry : public InteractionTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(ValueEntry, CommitsParsesOrRejects) {
    const EntryCase& c = GetParam();
    // set() writes the value without recording a call, so the edit count below covers the entry
    // alone.
    bridge.set(c.param, c.start);
    editor.openValueEntry(knob(c.param));
    ASSERT_TRUE(editor.textEntryOpen());
    // The field opens with its whole text selected, so typing replaces the old value instead of
    // adding to it.
    type(c.typed);
    switch (c.ending) {
        case Ending::returnKey: keyDown(keycode::kReturn); break;
        case Ending::tabKey: keyDown(keycode::kTab); break;
        case Ending::escapeKey: keyDown(keycode::kEscape); break;
        case Ending::focusLoss: send(EventCode::focusLost, 0, 0); break;
    }
    EXPECT_EQ(editor.textEntryOpen(), c.stillOpen);
    // Exact float equality is intended: a rejected entry must leave the start value untouched, and
    // a committed one must give the very number, such as 2500 for "2k5".
    EXPECT_EQ(bridge.raw[c.param], c.result);
    EXPECT_EQ(bridge.editCount(), c.edited ? 1u : 0u);
    // A commit is one undo step, and a rejected or cancelled entry must leave none.
    EXPECT_EQ(editor.undoHistory().size(), c.edited ? 1u : 0u);
    if (c.stillOpen) {
        // A rejected text stays, selected for retyping.
        EXPECT_EQ(editor.textField()->text(), c.typed);
        EXPECT_EQ(editor.textField()->selectionStart(), 0u);
        EXPECT_EQ(editor.textField()->selectionEnd(), c.typed.size());
    }
}

// The name of each row becomes part of the test's name, so it must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueEntry,
    ::testing::Values(
        EntryCase{"EvenIntoABandBalance", param::band_balance(0), 0.25f, u"even", Ending::returnKey, false, 0.5f, true},
        EntryCase{"OnlyLeftIntoACutBalance", param::kLowCutBalance, 0.5f, u"only left", Ending::returnKey, false, 0.0f, true},
        EntryCase{"OnlySideIntoTheStereoBalance", param::kStereoBalance, 0.5f, u"only side", Ending::tabKey, false, 1.0f, true},
        EntryCase{"EvenIntoDepthIsRejected", param::kDepth, 3.0f, u"even", Ending::returnKey, true, 3.0f, false},
        EntryCase{"AWordIsExact", param::band_balance(1), 0.25f, u"Even", Ending::returnKey, true, 0.25f, false},
        EntryCase{"ShortFrequencyIntoABand", param::band_freq(0), 1000.0f, u"2k5", Ending::returnKey, false, 2500.0f, true},
        EntryCase{"NumberIntoDepth", param::kDepth, 3.0f, u"-6", Ending::tabKey, false, -6.0f, true},
        EntryCase{"OutOfRangeIsRejected", param::kSharpness, 4.6f, u"11", Ending::returnKey, true, 4.6f, false},
        EntryCase{"EscapeNeverCommits", param::band_freq(0), 1000.0f, u"2k5", Ending::escapeKey, false, 1000.0f, false},
        EntryCase{"FocusLossCommits", param::band_freq(0), 1000.0f, u"2k5", Ending::focusLoss, false, 2500.0f, true},
        EntryCase{"FocusLossDropsARejectedText", param::kSharpness, 4.6f, u"abc", Ending::focusLoss, false, 4.6f, false}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return info.param.name; });

// A fixture without a parameter for the tests that are not rows of the table, since GetParam() has
// no value in a TEST_F.
class ValueEntryField : public InteractionTest {};

TEST_F(ValueEntryField, OpensWithTheHostTextSelectedAndTakesTheKeyboard) {
    editor.openValueEntry(knob(param::band_freq(0)));
    ASSERT_TRUE(editor.textEntryOpen());
    const std::u16string& text = editor.textField()->text();
    EXPECT_EQ(text, u"1000 Hz");
    EXPECT_EQ(editor.textField()->selectionStart(), 0u);
    EXPECT_EQ(editor.textField()->selectionEnd(), text.size());
    EXPECT_EQ(platform.focusRequests, 1);
}

// Checks that calls is empty, which is stricter than an edit count of zero: not even a begin and
// end pair may reach the host.
TEST_F(ValueEntryField, TheUnchangedTextEditsNothing) {
    editor.openValueEntry(knob(param::band_freq(0)));
    const std::u16string original = editor.textField()->text();
    type(original);
    keyDown(keycode::kReturn);
    EXPECT_FALSE(editor.textEntryOpen());
    EXPECT_TRUE(bridge.calls.empty());
    EXPECT_TRUE(editor.undoHistory().empty());
}

// The count runs on through the test: opening makes it 1, Escape 2, the second opening 3, and the
// focus loss must leave it at 3.
TEST_F(ValueEntryField, EscapeAndReturnGiveTheKeyboardBackButFocusLossDoesNot) {
    editor.openValueEntry(knob(param::kSharpness));
    keyDown(keycode::kEscape);
    EXPECT_EQ(platform.focusRequests, 2);

    editor.openValueEntry(knob(param::kSharpness));
    send(EventCode::focusLost, 0, 0);
    EXPECT_FALSE(editor.textEntryOpen());
    EXPECT_EQ(platform.focusRequests, 3);
}

// After "4.5", Left puts the caret before the 5, Backspace removes the point and 7 goes in
// between, giving "475". Select all and a forward delete then empty the field without closing it.
TEST_F(ValueEntryField, EditingKeysReachTheField) {
    editor.openValueEntry(knob(param::kSharpness));
    type(u"4.5");
    keyDown(keycode::kLeft, {}, TextKey::left);
    keyDown(0, {}, TextKey::backspace);
    type(u"7");
    EXPECT_EQ(editor.textField()->text(), u"475");
    keyDown('A', commandKey(), TextKey::none, u"a");
    EXPECT_TRUE(editor.textField()->hasSelection());
    keyDown(0, {}, TextKey::deleteForward);
    EXPECT_EQ(editor.textField()->text(), u"");
}

TEST_F(ValueEntryField, TakesEveryKeyWhileOpen) {
    // The value is changed through the editor before the field opens, so an undo that got past the
    // field would show as a value other than 7.0.
    editor.singleRaw(param::kSharpness, 7.0f, true);
    editor.openValueEntry(knob(param::kSharpness));
    // Ctrl+Z types nothing and undoes nothing; the host never sees it.
    EXPECT_TRUE(keyDown('Z', commandKey(), TextKey::none, u"z"));
    EXPECT_EQ(editor.textField()->text(), u"7.0");
    EXPECT_EQ(bridge.raw[param::kSharpness], 7.0f);
    EXPECT_TRUE(keyDown(keycode::kUp));
    EXPECT_TRUE(editor.textEntryOpen());
}

TEST_F(ValueEntryField, TheHostSelectingANodeDiscardsTheTypedValue) {
    editor.pollAt(1'000'000'000);
    editor.openValueEntry(knob(param::band_q(0)));
    type(u"5");
    // This only changes the bridge's stored value; the editor finds the new selection when the
    // next poll reads it, and closes the field then.
    bridge.set(param::kSelectedBand, 2.0f);
    editor.pollAt(1'016'666'667);
    EXPECT_FALSE(editor.textEntryOpen());
    EXPECT_EQ(editor.selectedNode(), 2);
    // The typed 5 was valid, so a count of zero shows that the entry was dropped rather than
    // committed.
    EXPECT_EQ(bridge.editCount(), 0u);
}

TEST_F(ValueEntryField, APressOutsideCommitsAndAPressInsidePlacesTheCaret) {
    editor.openValueEntry(knob(param::kDepth));  // frame (61, 311, 70, 28)
    type(u"-6");
    // One unit inside the frame's left edge at 61, so the caret lands before the first character.
    press(62, 325);
    release(62, 325);
    ASSERT_TRUE(editor.textEntryOpen());
    EXPECT_EQ(editor.textField()->caret(), 0u);
    EXPECT_FALSE(editor.textField()->hasSelection());

    // A drag across the field selects.
    press(62, 325);
    // The frame ends at 61 + 70 = 131, so 130 is still inside and the drag takes in both
    // characters of "-6".
    moveTo(130, 325);
    release(130, 325);
    EXPECT_EQ(editor.textField()->selectionStart(), 0u);
    EXPECT_EQ(editor.textField()->selectionEnd(), 2u);

    doubleClick(96, 325);
    EXPECT_EQ(editor.textField()->selectionEnd(), 2u);

    // Far outside the frame: the press alone commits, with no release needed.
    press(600, 300);
    EXPECT_FALSE(editor.textEntryOpen());
    EXPECT_EQ(bridge.raw[param::kDepth], -6.0f);
}

TEST_F(ValueEntryField, ARejectedTextCanBeRetyped) {
    editor.openValueEntry(knob(param::kDepth));
    type(u"loud");
    keyDown(keycode::kReturn);
    ASSERT_TRUE(editor.textEntryOpen());
    // The rejected text was left selected, so this replaces it; otherwise the field would hold
    // "loud12" and be rejected again.
    type(u"12");
    keyDown(keycode::kReturn);
    EXPECT_FALSE(editor.textEntryOpen());
    EXPECT_EQ(bridge.raw[param::kDepth], 12.0f);
}

}  // namespace
}  // namespace veyra::kest::testing
