// The accessibility model through the editor's own entries: children built
// from the widget list, and actions that run the mouse and keyboard paths.

#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "editor/access/accessible_element.h"
#include "editor/core/editor_core.h"
#include "editor/core/editor_platform.h"
#include "editor/support/fake_bridge.h"
#include "params/normalized_mapping.h"
#include "params/parameter_catalogue.h"

namespace veyra::kest {
namespace {

using testing::FakeBridge;

// Drives EditorCore through its accessibility calls against a FakeBridge, then checks the raw
// values on the bridge, the undo history and a freshly read list of elements. The fixture's
// helpers find an element by its label, take its token and send an action with it, so a test names
// controls as a user would. No platform is attached by default. Tests about screen position or
// detaching attach this stub and clear it again before it goes out of scope, because the fixture's
// editor outlives a local of the test body.
class PlacedPlatform : public EditorPlatform {
public:
    void takeFocus() override {}
    bool screenOrigin(double& x, double& y) const override {
        // The origin is written even when the view is off the screen; the return value alone tells
        // the caller whether to use it.
        x = originX;
        y = originY;
        return onScreen;
    }
    bool shiftHeld() const override { return false; }
    double originX = 0.0;
    double originY = 0.0;
    bool onScreen = true;
};

class AccessibilityModelTest : public ::testing::Test {
protected:
    std::vector<AccessibleElement> children() { return editor.accessibilityChildren(); }

    // Asks the editor for its children anew on each call and returns a copy of the first match, so
    // the result is a snapshot: after a state change, call it again.
    std::optional<AccessibleElement> child(const std::wstring& label) {
        for (AccessibleElement& e : children())
            if (e.label == label) return e;
        return std::nullopt;
    }

    std::uint64_t token(const std::wstring& label) {
        const auto e = child(label);
        // A missing label is a non-fatal failure: the test is marked failed and goes on with token
        // 0 instead of dereferencing an empty optional.
        EXPECT_TRUE(e.has_value()) << "no element labelled " << std::string(label.begin(), label.end());
        return e ? e->token : 0;
    }

    // The label is looked up at the time of the call, so this cannot address an element that has
    // gone. Tests about stale elements keep the token and call the editor directly.
    bool act(const std::wstring& label, AccessibilityAction action, const std::u16string* value = nullptr) {
        return editor.accessibilityAction(token(label), action, value);
    }

    bool setValue(const std::wstring& label, const std::u16string& text) {
        return act(label, AccessibilityAction::setValue, &text);
    }

    double normalized(std::size_t param) const { return bridge.getNormalized(param); }

    // The bridge must stay declared before the editor: members are destroyed in reverse order, so
    // the reference the editor was given holds for its whole life.
    FakeBridge bridge;
    EditorCore editor{bridge};
};

TEST_F(AccessibilityModelTest, ChildrenFollowTheWidgetListWithRolesLabelsAndValues) {
    // The children are taken before the explicit rebuild and compared with the widgets after it,
    // so the test also requires that a rebuild keeps ids and order.
    const std::vector<AccessibleElement> all = children();
    editor.buildWidgets();
    const std::vector<Widget>& widgets = editor.widgets();
    ASSERT_EQ(all.size(), 21u);
    // Fatal on a mismatch, because the loop indexes both lists with one counter.
    ASSERT_EQ(all.size(), widgets.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Widget& w = widgets[i];
        const AccessibleElement& e = all[i];
        SCOPED_TRACE(std::string(w.label.begin(), w.label.end()));
        EXPECT_EQ(e.token, w.id);
        EXPECT_EQ(e.label, w.label);
        const bool slider = w.kind == WidgetKind::Knob || w.kind == WidgetKind::NodeHandle;
        EXPECT_EQ(e.role, slider ? AccessibleRole::slider : AccessibleRole::button);
        // A param above 56 marks a widget without a value: its element has hasValue false and an
        // empty text, and display() is not called for it.
        EXPECT_EQ(e.hasValue, w.param <= 56);
        EXPECT_EQ(e.value, w.param <= 56 ? editor.display(w.param) : L"");
        EXPECT_EQ(e.enabled, w.enabled);
        // No platform: no place on the screen.
        EXPECT_EQ(e.frame.Width, 0.0f);
        EXPECT_EQ(e.frame.Height, 0.0f);
    }
    EXPECT_EQ(child(L"DEPTH")->value, L"3.0");
    EXPECT_FALSE(child(L"Undo")->enabled);
    EXPECT_FALSE(child(L"Redo")->enabled);
}

TEST_F(AccessibilityModelTest, FramesAreTheWidgetRectanglesScaledAndPlacedOnTheScreen) {
    PlacedPlatform platform;
    platform.originX = 100.0;
    platform.originY = 40.0;
    editor.setPlatform(&platform);
    // Twice the design width, so the scale is 2. X becomes 100 + 2 * -6.6 = 86.8, Y becomes 40 + 2
    // * 134.4 = 308.8, and both sides become 2 * 205.2 = 410.4. viewFrame has the same scale
    // without the origin, hence -13.2.
    editor.setViewSize(2000, 1228);
    // DEPTH's rectangle is (-6.6, 134.4, 205.2, 205.2) design units.
    AccessibleElement depth = *child(L"DEPTH");
    EXPECT_FLOAT_EQ(depth.frame.X, 100.0f - 13.2f);
    EXPECT_FLOAT_EQ(depth.frame.Y, 40.0f + 268.8f);
    EXPECT_FLOAT_EQ(depth.frame.Width, 410.4f);
    EXPECT_FLOAT_EQ(depth.frame.Height, 410.4f);
    EXPECT_FLOAT_EQ(depth.viewFrame.X, -13.2f);

    // A view that is not on a screen has no frame.
    platform.onScreen = false;
    // Read again, since the earlier copy still holds the on-screen frame. viewFrame keeps its size
    // because it does not depend on the screen.
    depth = *child(L"DEPTH");
    EXPECT_EQ(depth.frame.X, 0.0f);
    EXPECT_EQ(depth.frame.Width, 0.0f);
    EXPECT_FLOAT_EQ(depth.viewFrame.Width, 410.4f);
    // The platform is a local and dies before the editor, so the pointer must be cleared first.
    editor.setPlatform(nullptr);
}

TEST_F(AccessibilityModelTest, StepsAreOneHundredthOfTheNormalizedRangeForEveryKindOfRange) {
    struct Case {
        const wchar_t* label;
        std::size_t param;
        AccessibilityAction action;
        double sign;
    };
    const Case cases[] = {
        {L"DEPTH", param::kDepth, AccessibilityAction::increment, 1.0},  // -18..18 dB
        {L"DEPTH", param::kDepth, AccessibilityAction::decrement, -1.0},
        {L"ATTACK", param::kAttack, AccessibilityAction::increment, 1.0},  // time
        {L"MIX", param::kMix, AccessibilityAction::decrement, -1.0},       // 0..100 %
        {L"TRIM", param::kTrim, AccessibilityAction::increment, 1.0},
        {L"Band 2", param::band_freq(1), AccessibilityAction::decrement, -1.0},  // frequency
    };
    // All cases run on one editor, so undo entries pile up and each case compares with its own
    // starting count.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label, c.label + std::wcslen(c.label)));
        float start = 0.0f;
        // The middle of the range leaves room for a step either way: MIX goes from 0.5 to 0.49
        // with no clamping at an end.
        ASSERT_TRUE(normalized_to_raw(c.param, 0.5, start));
        bridge.set(c.param, start);
        // Counted after the value is set on the bridge, so that only the step can account for the
        // extra entry.
        const std::size_t entries = editor.undoHistory().size();
        const double before = normalized(c.param);

        EXPECT_TRUE(act(c.label, c.action));
        // The raw value is single precision: the step lands within its rounding.
        EXPECT_NEAR(normalized(c.param) - before, c.sign * 0.01, 1e-6);
        // Fatal, because back() on an empty history is undefined.
        ASSERT_EQ(editor.undoHistory().size(), entries + 1);
        EXPECT_EQ(editor.undoHistory().back().size(), 1u);
        EXPECT_EQ(editor.undoHistory().back()[0].param, c.param);
    }
}

TEST_F(AccessibilityModelTest, StepsPastTheEndStayThereAnswerYesAndRecordNothing) {
    struct Case {
        const char* name;
        float raw;
        AccessibilityAction action;
    };
    const Case cases[] = {
        {"increment at the maximum", 18.0f, AccessibilityAction::increment},
        {"decrement at the minimum", -18.0f, AccessibilityAction::decrement},
    };
    // The value already sits on the limit, so a step has nowhere to go. The exact comparison
    // demands that it is left untouched, and an edit without effect must not leave an entry that
    // undo would appear to ignore.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bridge.set(param::kDepth, c.raw);
        const std::size_t entries = editor.undoHistory().size();
        EXPECT_TRUE(act(L"DEPTH", c.action));
        EXPECT_EQ(bridge.getRaw(param::kDepth), c.raw);
        EXPECT_EQ(editor.undoHistory().size(), entries);
    }
}

// The answer says that the element took the action, not that the value moved: with gestures
// refused, DEPTH keeps its starting 3.0 and the bridge counts no edit.
TEST_F(AccessibilityModelTest, ARefusedGestureEditsNothingYetTheStepAnswersYes) {
    bridge.refuseGestures = true;
    EXPECT_TRUE(act(L"DEPTH", AccessibilityAction::increment));
    EXPECT_EQ(bridge.editCount(), 0u);
    EXPECT_EQ(bridge.getRaw(param::kDepth), 3.0f);
}

TEST_F(AccessibilityModelTest, BalanceValueSpeaksOfMidAndSideUnderMidSide) {
    // Opens the popup first: the lookups below dereference child() unchecked and need BALANCE
    // among the children.
    ASSERT_TRUE(act(L"STEREO", AccessibilityAction::press));
    bridge.set(param::kStereoBalance, 0.0f);
    bridge.set(param::kStereoMode, 1.0f);
    EXPECT_EQ(child(L"BALANCE")->value, L"only mid");
    // The text depends on two parameters: the same raw balance of 1.0 reads "only side" with
    // stereo mode 1 and "only right" with mode 0.
    bridge.set(param::kStereoBalance, 1.0f);
    EXPECT_EQ(child(L"BALANCE")->value, L"only side");
    bridge.set(param::kStereoMode, 0.0f);
    EXPECT_EQ(child(L"BALANCE")->value, L"only right");
}

TEST_F(AccessibilityModelTest, SetValueRecordsOneEntryThatControlZRevertsAndTheCurrentValueNone) {
    EXPECT_TRUE(setValue(L"DEPTH", u"6"));
    EXPECT_EQ(bridge.getRaw(param::kDepth), 6.0f);
    ASSERT_EQ(editor.undoHistory().size(), 1u);

    // The flags are the command key held and shift not held. The undo takes DEPTH from 6 back to
    // its starting 3 and removes the only entry.
    EXPECT_TRUE(editor.key('Z', true, false));
    EXPECT_EQ(bridge.getRaw(param::kDepth), 3.0f);
    EXPECT_TRUE(editor.undoHistory().empty());

    // 3 is the current value again after the undo, so the text is accepted but there is nothing to
    // record.
    EXPECT_TRUE(setValue(L"DEPTH", u"3"));
    EXPECT_TRUE(editor.undoHistory().empty());
    EXPECT_EQ(bridge.getRaw(param::kDepth), 3.0f);
}

TEST_F(AccessibilityModelTest, SetValueRejectsWhatDoesNotParseAndChangesNothing) {
    const std::u16string unpaired(1, char16_t{0xD800});
    for (const std::u16string& text : {std::u16string(u"loud"), std::u16string(), unpaired}) {
        EXPECT_FALSE(setValue(L"DEPTH", text));
    }
    // setValue without any text is refused like text that does not parse.
    EXPECT_FALSE(act(L"DEPTH", AccessibilityAction::setValue, nullptr));
    EXPECT_EQ(bridge.editCount(), 0u);
    EXPECT_TRUE(editor.undoHistory().empty());
}

TEST_F(AccessibilityModelTest, WidgetsWithoutParameterOnlyPress) {
    for (AccessibilityAction action :
         {AccessibilityAction::increment, AccessibilityAction::decrement, AccessibilityAction::setValue}) {
        const std::u16string text = u"1";
        EXPECT_FALSE(act(L"STEREO", action, &text));
    }
    // The refused actions must not fall back to a press, which would have opened the popup.
    EXPECT_EQ(editor.openPopup(), 0);
    EXPECT_TRUE(act(L"STEREO", AccessibilityAction::press));
    EXPECT_EQ(editor.openPopup(), 1);
}

TEST_F(AccessibilityModelTest, PressingAKnobOnlyRedraws) {
    (void)editor.takeNeedsDisplay();
    EXPECT_TRUE(act(L"DEPTH", AccessibilityAction::press));
    EXPECT_TRUE(bridge.calls.empty());
    // The flag was taken before the press, so a redraw wanted now comes from the press alone.
    EXPECT_TRUE(editor.needsDisplay());
}

TEST_F(AccessibilityModelTest, UndoAndRedoAnswerNoWhileTheirHistoriesAreEmpty) {
    EXPECT_FALSE(act(L"Undo", AccessibilityAction::press));
    EXPECT_FALSE(act(L"Redo", AccessibilityAction::press));
    // One recorded edit to work with: mode goes 0 to 1, undo brings 0, a second undo finds nothing
    // left and answers no, and redo brings 1 back.
    ASSERT_TRUE(act(L"HARD", AccessibilityAction::press));
    EXPECT_EQ(bridge.getRaw(param::kMode), 1.0f);
    EXPECT_TRUE(child(L"Undo")->enabled);
    EXPECT_TRUE(act(L"Undo", AccessibilityAction::press));
    EXPECT_EQ(bridge.getRaw(param::kMode), 0.0f);
    EXPECT_FALSE(act(L"Undo", AccessibilityAction::press));
    EXPECT_TRUE(act(L"Redo", AccessibilityAction::press));
    EXPECT_EQ(bridge.getRaw(param::kMode), 1.0f);
}

TEST_F(AccessibilityModelTest, AnOpenListsItemsAreTheLastChildren) {
    ASSERT_TRUE(act(L"QUALITY", AccessibilityAction::press));
    const AccessibleElement field = *child(L"Realtime resolution");
    EXPECT_EQ(field.role, AccessibleRole::popUpButton);
    ASSERT_TRUE(editor.accessibilityAction(field.token, AccessibilityAction::press, nullptr));
    ASSERT_TRUE(editor.dropdownOpen());

    const std::vector<AccessibleElement> all = children();
    const std::vector<DropdownItem>& items = editor.dropdownItems();
    // Guards the unsigned subtraction below, which would wrap round if there were fewer children
    // than items.
    ASSERT_GE(all.size(), items.size());
    // The items fill the tail in their own order: with 4 items among 30 children, item 0 would be
    // child 26.
    const std::size_t first = all.size() - items.size();
    for (std::size_t k = 0; k < items.size(); ++k) {
        EXPECT_EQ(all[first + k].kind, WidgetKind::MenuItem);
        EXPECT_EQ(all[first + k].role, AccessibleRole::button);
        EXPECT_EQ(all[first + k].label, items[k].text);
    }
    for (std::size_t i = 0; i < first; ++i) EXPECT_NE(all[i].kind, WidgetKind::MenuItem);

    // Pressing an item chooses it and closes the list; its element is gone.
    const AccessibleElement last = all.back();
    EXPECT_TRUE(editor.accessibilityAction(last.token, AccessibilityAction::press, nullptr));
    EXPECT_EQ(bridge.getRaw(param::kResolution), items.back().raw);
    EXPECT_FALSE(editor.dropdownOpen());
    EXPECT_FALSE(editor.accessibilityAction(last.token, AccessibilityAction::press, nullptr));
}

TEST_F(AccessibilityModelTest, AnElementWhoseWidgetIsGoneAnswersNoAndChangesNothing) {
    ASSERT_TRUE(act(L"STEREO", AccessibilityAction::press));
    // The token is taken while the popup is open, since the label cannot be found once it closes.
    const std::uint64_t link = token(L"STEREO LINK");
    ASSERT_TRUE(act(L"STEREO", AccessibilityAction::press));  // closes the popup
    // Drops the calls made so far, so the final check covers just the actions on the stale token.
    bridge.calls.clear();
    for (AccessibilityAction action :
         {AccessibilityAction::press, AccessibilityAction::increment, AccessibilityAction::decrement}) {
        EXPECT_FALSE(editor.accessibilityAction(link, action, nullptr));
    }
    EXPECT_FALSE(editor.accessibilitySetNormalized(link, 0.5));
    EXPECT_TRUE(bridge.calls.empty());
}

TEST_F(AccessibilityModelTest, NormalizedSetValueIsOneRecordedEdit) {
    // MIX runs from 0 to 100, so 0.25 becomes 25. NaN and a widget without a parameter are
    // refused, and the history stays at one entry.
    EXPECT_TRUE(editor.accessibilitySetNormalized(token(L"MIX"), 0.25));
    EXPECT_FLOAT_EQ(bridge.getRaw(param::kMix), 25.0f);
    EXPECT_EQ(editor.undoHistory().size(), 1u);
    EXPECT_FALSE(editor.accessibilitySetNormalized(token(L"MIX"), std::nan("")));
    EXPECT_FALSE(editor.accessibilitySetNormalized(token(L"STEREO"), 0.5));
    EXPECT_EQ(editor.undoHistory().size(), 1u);
}

TEST_F(AccessibilityModelTest, AfterDetachThereAreNoChildrenAndEveryActionAnswersNo) {
    PlacedPlatform platform;
    editor.setPlatform(&platform);
    // Both tokens are taken while the elements exist; after detach the list is empty and a lookup
    // by label would fail.
    const std::uint64_t hard = token(L"HARD");
    const std::uint64_t depth = token(L"DEPTH");
    editor.setPlatform(nullptr);
    editor.detach();

    EXPECT_TRUE(children().empty());
    // Text that DEPTH accepts while attached, so the refusal comes from the detach and not from
    // parsing.
    const std::u16string text = u"6";
    EXPECT_FALSE(editor.accessibilityAction(hard, AccessibilityAction::press, nullptr));
    EXPECT_FALSE(editor.accessibilityAction(depth, AccessibilityAction::setValue, &text));
    EXPECT_FALSE(editor.accessibilityAction(depth, AccessibilityAction::increment, nullptr));
    EXPECT_FALSE(editor.accessibilityAction(depth, AccessibilityAction::decrement, nullptr));
    EXPECT_FALSE(editor.accessibilitySetNormalized(depth, 0.5));
    EXPECT_TRUE(bridge.calls.empty());

    // Attached again, the editor is there again.
    editor.setPlatform(&platform);
    EXPECT_EQ(children().size(), 21u);
    editor.setPlatform(nullptr);
}

}  // namespace
}  // namespace veyra::kest
