/*
 * Runs sequences of keys and typed text against a bare text field, without an editor, and checks
 * its text, caret and selection. Positions count UTF-16 units, and the selection is what lies
 * between anchor and caret. Two rules run through the cases: the text is limited to 64 units, and
 * a character made of two units is neither split nor entered half way.
 */
#include "editor/edits/text_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veyra::kest {
namespace {

// One editing action: a key (with Shift or not) or typed text.
struct Action {
    // With none the action is typing, and the typed text is inserted instead of a key being sent.
    TextKey key = TextKey::none;
    bool shift = false;
    std::u16string typed;
};

Action press(TextKey key, bool shift = false) { return {key, shift, {}}; }
Action typed(std::u16string text) { return {TextKey::none, false, std::move(text)}; }

// The last three members are the expected end state. Caret and anchor are equal when nothing is
// selected.
struct EditCase {
    const char* name;
    std::u16string start;
    std::vector<Action> actions;
    std::u16string text;
    std::size_t caret;
    std::size_t anchor;
};

class TextFieldEditing : public ::testing::TestWithParam<EditCase> {};

TEST_P(TextFieldEditing, EndsWithTheExpectedTextCaretAndSelection) {
    const EditCase& c = GetParam();
    // A new field has its whole text selected, caret at the end and anchor at 0, so the first
    // action of a case works on that selection unless it is a key that drops it.
    TextField field(c.start);
    for (const Action& a : c.actions) {
        if (a.key != TextKey::none)
            field.key(a.key, a.shift);
        else
            field.insert(a.typed);
    }
    EXPECT_EQ(field.text(), c.text);
    EXPECT_EQ(field.caret(), c.caret);
    EXPECT_EQ(field.anchor(), c.anchor);
}

const std::u16string kPair = u"\U0001F3B5";  // one character, two units

// A plain arrow on a selection goes to its edge and no further: after Home and Shift+Right, Right
// ends at 1, not 2. In the Shift+Home case End and Left put the caret at 2, Shift+Home selects
// "45", and typing 9 leaves "90" with the caret at 1. Shift moves the caret and leaves the anchor,
// so two steps left from 3 give caret 1 and anchor 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextFieldEditing,
    ::testing::Values(
        EditCase{"OpensWithAllSelected", u"450 Hz", {}, u"450 Hz", 6, 0},
        EditCase{"TypingReplacesTheSelection", u"450 Hz", {typed(u"2k5")}, u"2k5", 3, 3},
        EditCase{"BackspaceRemovesTheSelectionFirst", u"450", {press(TextKey::backspace)}, u"", 0, 0},
        EditCase{"BackspaceRemovesOneBeforeTheCaret", u"450",
                 {press(TextKey::end), press(TextKey::backspace)}, u"45", 2, 2},
        EditCase{"BackspaceAtTheStartDoesNothing", u"450",
                 {press(TextKey::home), press(TextKey::backspace)}, u"450", 0, 0},
        EditCase{"DeleteRemovesOneAfterTheCaret", u"450",
                 {press(TextKey::home), press(TextKey::deleteForward)}, u"50", 0, 0},
        EditCase{"DeleteAtTheEndDoesNothing", u"450",
                 {press(TextKey::end), press(TextKey::deleteForward)}, u"450", 3, 3},
        EditCase{"LeftCollapsesASelectionToItsStart", u"450", {press(TextKey::left)}, u"450", 0, 0},
        EditCase{"RightCollapsesASelectionToItsEnd", u"450",
                 {press(TextKey::home), press(TextKey::right, true), press(TextKey::right)}, u"450", 1, 1},
        EditCase{"ShiftArrowsExtendFromTheAnchor", u"450",
                 {press(TextKey::end), press(TextKey::left, true), press(TextKey::left, true)}, u"450", 1, 3},
        EditCase{"ShiftHomeSelectsToTheStart", u"450",
                 {press(TextKey::end), press(TextKey::left), press(TextKey::home, true),
                  typed(u"9")},
                 u"90", 1, 1},
        EditCase{"SelectAllAfterEditing", u"450",
                 {press(TextKey::end), typed(u"0"), press(TextKey::selectAll)}, u"4500", 4, 0},
        EditCase{"InsertAtTheCaret", u"450",
                 {press(TextKey::home), press(TextKey::right), typed(u".")}, u"4.50", 2, 2},
        EditCase{"ControlCharactersAreDropped", u"", {typed(u"1\t2\r3\x7f")}, u"123", 3, 3},
        EditCase{"BackspaceRemovesAWholePair", u"a" + kPair,
                 {press(TextKey::end), press(TextKey::backspace)}, u"a", 1, 1},
        EditCase{"ArrowsStepOverAPair", kPair + u"b",
                 {press(TextKey::home), press(TextKey::right)}, kPair + u"b", 2, 2},
        EditCase{"DeleteRemovesAWholePair", kPair + u"b",
                 {press(TextKey::home), press(TextKey::deleteForward)}, u"b", 0, 0}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return info.param.name; });

TEST(TextField, NeverHoldsMoreThanSixtyFourUnits) {
    // The limit holds for the opening text too: 70 units are cut to 64.
    TextField field(std::u16string(70, u'9'));
    EXPECT_EQ(field.text().size(), TextField::kMaxLength);

    // Drops the selection made on opening. Otherwise the next insert would replace the whole text
    // and find room.
    field.key(TextKey::end, false);
    EXPECT_FALSE(field.insert(u"1"));
    field.key(TextKey::backspace, false);
    field.key(TextKey::backspace, false);
    // Two deletions leave 62 units, so only "12" of the five fits. The result is true because
    // something was inserted.
    EXPECT_TRUE(field.insert(u"12345"));
    EXPECT_EQ(field.text(), std::u16string(62, u'9') + u"12");

    // Typing over a selection only needs room for what remains.
    field.selectAll();
    EXPECT_TRUE(field.insert(std::u16string(80, u'7')));
    EXPECT_EQ(field.text(), std::u16string(64, u'7'));
}

TEST(TextField, CutsAtTheLimitWithoutSplittingAPair) {
    TextField field(std::u16string(63, u'9'));
    field.key(TextKey::end, false);
    // One unit is free but the pair needs two, so nothing goes in and the result is false.
    EXPECT_FALSE(field.insert(kPair));
    EXPECT_EQ(field.text().size(), 63u);

    // Opening with 65 units must end at 63, since a cut at 64 would keep half of the pair.
    TextField opened(std::u16string(63, u'9') + kPair);
    EXPECT_EQ(opened.text(), std::u16string(63, u'9'));
}

TEST(TextField, ACaretPlacedInsideAPairMovesToItsStart) {
    TextField field(u"a" + kPair);
    // Unit 0 is the letter and units 1 and 2 are the pair, so position 2 lies between its halves
    // and becomes 1.
    field.placeCaret(2, false);
    EXPECT_EQ(field.caret(), 1u);
    // True extends the selection: the anchor stays at 1 while the caret is held to the text's
    // length, 3.
    field.placeCaret(99, true);
    EXPECT_EQ(field.caret(), 3u);
    EXPECT_EQ(field.anchor(), 1u);
}

}  // namespace
}  // namespace veyra::kest
