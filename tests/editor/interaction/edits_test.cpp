/*
 * Checks how the editor turns parameter changes into host gestures and undo entries. An edit goes
 * to the bridge as begin, edit, end, and the editor records the values before and after when
 * recording is asked for and they differ. Undo and redo replay entries through the same bracketed
 * path and move them between two histories. The fake bridge supplies both the evidence, as a call
 * log and raw values, and the failures, by refusing gestures.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor/interaction/interaction_fixture.h"
#include "params/parameter_catalogue.h"

namespace veyra::kest::testing {
namespace {

using Call = FakeBridge::Call;

class Edits : public InteractionTest {};

TEST_F(Edits, ASingleEditIsOneBracketedGestureAndOneUndoEntry) {
    editor.singleRaw(param::kSharpness, 7.0f, true);

    // Asserted rather than expected, because the lines below index into the log.
    ASSERT_EQ(bridge.calls.size(), 3u);
    EXPECT_EQ(bridge.calls[0].kind, Call::begin);
    EXPECT_EQ(bridge.calls[1].kind, Call::edit);
    EXPECT_EQ(bridge.calls[1].value, 7.0f);
    EXPECT_EQ(bridge.calls[2].kind, Call::end);
    for (const Call& c : bridge.calls) EXPECT_EQ(c.index, param::kSharpness);

    ASSERT_EQ(editor.undoHistory().size(), 1u);
    const UndoEntry& entry = editor.undoHistory().back();
    ASSERT_EQ(entry.size(), 1u);
    EXPECT_EQ(entry[0].param, param::kSharpness);
    // The value before the edit is the default, 4.6, as nothing has touched the parameter yet.
    EXPECT_EQ(entry[0].before, 4.6f);
    EXPECT_EQ(entry[0].after, 7.0f);
}

TEST_F(Edits, UnrecordedAndUnchangedEditsLeaveNoEntry) {
    editor.singleRaw(param::kSharpness, 7.0f, false);
    // Writes the value the parameter already has, so before equals after and there is nothing to
    // undo even though recording is on.
    editor.singleRaw(param::kSelectivity, bridge.raw[param::kSelectivity], true);
    EXPECT_TRUE(editor.undoHistory().empty());
    EXPECT_EQ(bridge.raw[param::kSharpness], 7.0f);
}

TEST_F(Edits, InvalidValuesAndIndicesAreNeverSent) {
    editor.singleRaw(param::kSharpness, 11.0f, true);
    // NaN compares false with both ends of a range, so a check written as two "outside"
    // comparisons would let it through.
    editor.singleRaw(param::kSharpness, std::numeric_limits<float>::quiet_NaN(), true);
    editor.singleRaw(param::kMode, 0.5f, true);  // between the steps of a switch
    // The count is one past the last valid index.
    editor.singleRaw(kParameterCount, 1.0f, true);
    EXPECT_EQ(bridge.editCount(), 0u);
    EXPECT_TRUE(editor.undoHistory().empty());
}

TEST_F(Edits, ARefusedGestureEditsNothing) {
    bridge.refuseGestures = true;
    editor.singleRaw(param::kSharpness, 7.0f, true);
    // The refused begin leaves no trace in the log, and neither an edit nor an end may follow it.
    EXPECT_TRUE(bridge.calls.empty());
    EXPECT_TRUE(editor.undoHistory().empty());
}

TEST_F(Edits, EditNormalizedTakesNonFiniteAsZeroAndClamps) {
    const std::size_t one[] = {param::kSharpness};
    editor.begin(one);
    // Infinity counts as 0 and is not clamped to the top, unlike the finite 3.0 below, which
    // becomes 1.0 and so raw 10.
    editor.editNormalized(param::kSharpness, std::numeric_limits<double>::infinity());
    EXPECT_EQ(bridge.raw[param::kSharpness], 0.0f);
    editor.editNormalized(param::kSharpness, 3.0);
    EXPECT_EQ(bridge.raw[param::kSharpness], 10.0f);
    editor.finish();
    // Two edits inside one gesture give one entry, whose after value is the last one written.
    ASSERT_EQ(editor.undoHistory().size(), 1u);
    EXPECT_EQ(editor.undoHistory().back()[0].after, 10.0f);
}

TEST_F(Edits, OnlyTheNewestHundredEntriesAreKept) {
    // Starts at 1 because trim rests at 0, and an edit to 0 would change nothing and leave no
    // entry.
    for (int i = 1; i <= 101; ++i) editor.singleRaw(param::kTrim, static_cast<float>(i) * 0.1f, true);
    ASSERT_EQ(editor.undoHistory().size(), kUndoLimit);
    // The first edit (0 to 0.1) was dropped; the oldest kept one starts at 0.1.
    EXPECT_EQ(editor.undoHistory().front()[0].before, 0.1f);

    // A hundred undos use up the history and stop at 0.1, not 0, since the entry leading back to 0
    // is gone.
    for (int i = 0; i < 100; ++i) editor.undo(false);
    EXPECT_EQ(bridge.raw[param::kTrim], 0.1f);
    EXPECT_TRUE(editor.undoHistory().empty());
    EXPECT_EQ(editor.redoHistory().size(), 100u);
}

TEST_F(Edits, UndoAndRedoMoveEntriesBetweenTheHistories) {
    editor.singleRaw(param::kSharpness, 7.0f, true);
    editor.singleRaw(param::kSelectivity, 2.0f, true);

    editor.undo(false);
    EXPECT_EQ(bridge.raw[param::kSelectivity], 3.6f);
    EXPECT_EQ(editor.undoHistory().size(), 1u);
    EXPECT_EQ(editor.redoHistory().size(), 1u);

    // The argument chooses the direction: false undoes, true redoes.
    editor.undo(true);
    EXPECT_EQ(bridge.raw[param::kSelectivity], 2.0f);
    EXPECT_EQ(editor.undoHistory().size(), 2u);
    EXPECT_TRUE(editor.redoHistory().empty());

    // Undo then a new edit: the redo history is gone.
    editor.undo(false);
    // The undo left one entry, and this edit makes it two. Selectivity stays at 3.6, as its redo
    // can no longer be reached.
    editor.singleRaw(param::kAttack, 5.0f, true);
    EXPECT_TRUE(editor.redoHistory().empty());
    EXPECT_EQ(editor.undoHistory().size(), 2u);
    EXPECT_EQ(bridge.raw[param::kSelectivity], 3.6f);
}

TEST_F(Edits, UndoIsItselfBracketedButNotRecorded) {
    editor.singleRaw(param::kSharpness, 7.0f, true);
    // Drops the calls of the edit itself, so that the log below holds the undo alone.
    bridge.calls.clear();
    editor.undo(false);
    ASSERT_EQ(bridge.calls.size(), 3u);
    EXPECT_EQ(bridge.calls[0].kind, Call::begin);
    EXPECT_EQ(bridge.calls[1].kind, Call::edit);
    EXPECT_EQ(bridge.calls[1].value, 4.6f);
    EXPECT_EQ(bridge.calls[2].kind, Call::end);
    EXPECT_TRUE(editor.undoHistory().empty());
}

TEST_F(Edits, UndoRefusedByTheHostKeepsBothHistories) {
    editor.singleRaw(param::kSharpness, 7.0f, true);
    bridge.refuseGestures = true;
    editor.undo(false);
    EXPECT_EQ(bridge.raw[param::kSharpness], 7.0f);
    // The entry moves to the redo history only once the host has accepted the gesture. That is why
    // the same undo succeeds after the refusal is lifted.
    EXPECT_EQ(editor.undoHistory().size(), 1u);
    EXPECT_TRUE(editor.redoHistory().empty());

    bridge.refuseGestures = false;
    editor.undo(false);
    EXPECT_EQ(bridge.raw[param::kSharpness], 4.6f);
}

TEST_F(Edits, AnEntryOpenWhenAnUnrecordedEditBeginsIsEndedWithoutRecording) {
    const std::size_t one[] = {param::kSharpness};
    editor.begin(one);
    // Goes straight to the bridge, so the value really differs from the one at begin and the empty
    // history cannot be put down to an unchanged value.
    bridge.editRaw(param::kSharpness, 9.0f);
    editor.singleRaw(param::kSelectedBand, 2.0f, false);
    EXPECT_TRUE(editor.undoHistory().empty());
    EXPECT_EQ(bridge.calls.back().kind, Call::end);
}

}  // namespace
}  // namespace veyra::kest::testing
