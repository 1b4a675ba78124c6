// The pieces of the AT-SPI exposure that need no bus: object paths, text,
// extents, the change events a caching client relies on, and opening with
// no bus in reach.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "editor/access/atspi_bridge.h"
#include "editor/access/atspi_change_tracker.h"
#include "editor/access/atspi_tree.h"
#include "editor/access/utf8_text.h"
#include "editor/core/editor_core.h"
#include "editor/support/fake_bridge.h"

namespace veyra::kest::atspi {
namespace {

// Checks the AT-SPI helpers as plain functions: tokens to object paths and back, wide text to
// UTF-8, rectangles to whole pixels, elements to state sets, and two tree readings to an ordered
// list of change events. For the events, reading() and tree() build the snapshots by hand and
// expectChanges() compares the outcome entry by entry, so order counts. The last test needs an
// editor and calls AtspiBridge::open with the bus variables replaced by scope guards.
TEST(AtspiPaths, ElementPathsNameTheTokenAndNothingElseParses) {
    const std::uint64_t token = 0x0008'0000'0000'0004ull;
    const std::string path = elementPath(token);
    EXPECT_EQ(path, "/org/a11y/atspi/accessible/w0008000000000004");
    const Node node = nodeAt(path);
    EXPECT_EQ(node.kind, NodeKind::element);
    EXPECT_EQ(node.token, token);
    EXPECT_EQ(nodeAt(kRootPath).kind, NodeKind::application);
    EXPECT_EQ(nodeAt(kPanelPath).kind, NodeKind::panel);

    // Near misses: an extra segment, a capital W, too few digits, a digit that is not hexadecimal,
    // too many digits and a missing slash, then paths that name no node. A loose parser would turn
    // some of them into a wrong token.
    for (const char* bad :
         {"/org/a11y/atspi/accessible/w0008000000000004/x", "/org/a11y/atspi/accessible/W0008000000000004",
          "/org/a11y/atspi/accessible/w0008000000000", "/org/a11y/atspi/accessible/w000800000000000G",
          "/org/a11y/atspi/accessible/wffffffffffffffff0", "/org/a11y/atspi/accessibleroot",
          "/org/a11y/atspi/accessible", "/org/a11y/atspi/cache", ""}) {
        EXPECT_EQ(nodeAt(bad).kind, NodeKind::unknown) << bad;
    }
}

TEST(AtspiText, WideTextBecomesValidUtf8) {
    struct Case {
        std::wstring in;
        std::string out;
    };
    // Code points that UTF-8 cannot carry become U+FFFD, the bytes EF BF BD. In the last case the
    // length 3 keeps the text from ending at its NUL, and "b" is a separate literal because the
    // hex escape before it would take it in as another digit.
    const Case cases[] = {
        {L"DEPTH", "DEPTH"},
        {L"M / S \u00e9", "M / S \xc3\xa9"},
        {std::wstring(1, static_cast<wchar_t>(0x1F600)), "\xf0\x9f\x98\x80"},
        {std::wstring(1, static_cast<wchar_t>(0xD800)), "\xef\xbf\xbd"},    // a lone surrogate
        {std::wstring(1, static_cast<wchar_t>(0x110000)), "\xef\xbf\xbd"},  // past Unicode
        {std::wstring(L"a\0b", 3), std::string("a") + "\xef\xbf\xbd" + "b"},  // NUL ends a bus string
    };
    for (const Case& c : cases) EXPECT_EQ(utf8FromWide(c.in), c.out);
}

TEST(AtspiExtents, RectanglesRoundOutwardsToWholePixels) {
    // The edges are rounded, not the size: left -6.6 goes down to -7 and right 198.6 up to 199,
    // which gives a width of 206. Likewise 134.4 to 339.6 becomes 134 to 340, a height of 206.
    EXPECT_EQ(pixelExtents({-6.6f, 134.4f, 205.2f, 205.2f}), (std::array<std::int32_t, 4>{-7, 134, 206, 206}));
    EXPECT_EQ(pixelExtents({10.0f, 20.0f, 30.0f, 40.0f}), (std::array<std::int32_t, 4>{10, 20, 30, 40}));
    // An element without a frame must stay empty and not grow to one pixel.
    EXPECT_EQ(pixelExtents({}), (std::array<std::int32_t, 4>{0, 0, 0, 0}));
}

TEST(AtspiStates, EnabledElementsAreSensitiveAndFocusableListItemsAreNotFocusable) {
    AccessibleElement knob;
    knob.kind = WidgetKind::Knob;
    knob.role = AccessibleRole::slider;
    const StateSet on = elementStates(knob, true, true);
    for (State s : {State::enabled, State::sensitive, State::focusable, State::focused, State::visible, State::showing})
        EXPECT_TRUE(has(on, s)) << static_cast<int>(s);

    AccessibleElement undo;
    undo.kind = WidgetKind::Undo;
    undo.enabled = false;
    const StateSet off = elementStates(undo, false, false);
    for (State s : {State::enabled, State::sensitive, State::focusable, State::showing})
        EXPECT_FALSE(has(off, s)) << static_cast<int>(s);

    AccessibleElement item;
    item.kind = WidgetKind::MenuItem;
    EXPECT_FALSE(has(elementStates(item, true, false), State::focusable));
}

// ---- change events

ChildReading reading(std::uint64_t token, double value = 0.0, bool enabled = true) {
    // The label and hasValue are the same for every reading, so two readings of one token can
    // differ in value and enabled state alone.
    ChildReading c;
    c.token = token;
    c.label = L"x";
    c.enabled = enabled;
    c.hasValue = true;
    // The text and the number come from the same argument and so change together: 0.51 gives
    // "0.510000" and 0.51.
    c.value = std::to_wstring(value);
    c.normalized = value;
    return c;
}

TreeReading tree(std::vector<ChildReading> children, std::uint64_t focus = 0) {
    return TreeReading{std::move(children), focus};
}

using Kind = TreeChange::Kind;
// The index is compared for added and removed children only; the other kinds carry a placeholder
// 0.
struct Expected {
    Kind kind;
    std::uint64_t token;
    std::size_t index;
};

void expectChanges(const std::vector<TreeChange>& got, const std::vector<Expected>& want) {
    // Fatal, so that the loop cannot index past the end of a shorter list.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].kind, want[i].kind);
        EXPECT_EQ(got[i].token, want[i].token);
        if (want[i].kind == Kind::childAdded || want[i].kind == Kind::childRemoved) {
            EXPECT_EQ(got[i].index, want[i].index);
        }
    }
}

TEST(AtspiChanges, AppendedAndDroppedChildrenAreAnnouncedAtIndicesValidWhenApplied) {
    const TreeReading fixed = tree({reading(1), reading(2), reading(3)});
    const TreeReading popup = tree({reading(1), reading(2), reading(3), reading(7), reading(8)});
    expectChanges(changesBetween(fixed, popup), {{Kind::childAdded, 7, 3}, {Kind::childAdded, 8, 4}});
    // Removals from the back, so each index is still right when it is read.
    expectChanges(changesBetween(popup, fixed), {{Kind::childRemoved, 8, 4}, {Kind::childRemoved, 7, 3}});

    // One in the middle goes, another comes at the end.
    const TreeReading swapped = tree({reading(1), reading(3), reading(9)});
    // Each index refers to the list as the earlier events left it: removing 2 at index 1 leaves 1,
    // 3, so 9 is added at index 2.
    expectChanges(changesBetween(fixed, swapped), {{Kind::childRemoved, 2, 1}, {Kind::childAdded, 9, 2}});
}

// There is no event for a move. From 1, 2 to 2, 1 the client empties its list from the back and
// fills it again from the front.
TEST(AtspiChanges, ReorderedChildrenAreReplacedWhole) {
    const TreeReading before = tree({reading(1), reading(2)});
    const TreeReading after = tree({reading(2), reading(1)});
    expectChanges(
        changesBetween(before, after),
        {{Kind::childRemoved, 2, 1}, {Kind::childRemoved, 1, 0}, {Kind::childAdded, 2, 0}, {Kind::childAdded, 1, 1}});
}

TEST(AtspiChanges, ValuesEnabledStatesAndFocusAreAnnouncedPerChild) {
    const TreeReading before = tree({reading(1, 0.5), reading(2, 0.5, false), reading(3)}, 1);
    const TreeReading after = tree({reading(1, 0.51), reading(2, 0.5, true), reading(3)}, 3);
    const std::vector<TreeChange> changes = changesBetween(before, after);
    // Child 3 is unchanged and shows up only through the focus. Focus events follow those about
    // values and states, and the loss comes before the gain, so a client never sees two focused
    // children.
    expectChanges(
        changes,
        {{Kind::valueChanged, 1, 0}, {Kind::enabledChanged, 2, 0}, {Kind::focusLost, 1, 0}, {Kind::focusGained, 3, 0}});
    EXPECT_EQ(changes[0].normalized, 0.51);
    EXPECT_TRUE(changes[1].on);
    EXPECT_TRUE(changesBetween(after, after).empty());
}

// ---- no bus

class Environment {
public:
    Environment(const char* name, const char* value) : name_(name) {
        // Copied into a string, because the pointer from getenv may no longer hold after setenv or
        // unsetenv.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~Environment() {
        // An empty optional means the variable was not set before, which is not the same as set to
        // an empty string, so it is unset again.
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(AtspiOpen, WithNoBusInReachTheEditorGoesOnSilently) {
    testing::FakeBridge host;
    EditorCore editor(host);
    // With both variables unset, the session bus cannot be found through the environment. These
    // guards last for the whole test, while the one in the loop restores its variable after each
    // round.
    Environment session("DBUS_SESSION_BUS_ADDRESS", nullptr);
    Environment runtime("XDG_RUNTIME_DIR", nullptr);
    // Three ways to fail: no address, a well-formed address with no socket behind it, and text
    // that is no address. The cast lets the list deduce const char* with a null in it.
    for (const char* address :
         {static_cast<const char*>(nullptr), "unix:path=/nonexistent/veyra-a11y-bus", "not an address"}) {
        Environment direct("AT_SPI_BUS_ADDRESS", address);
        ::testing::internal::CaptureStderr();
        // The null address is replaced in the message because streaming a null char pointer is
        // undefined.
        EXPECT_EQ(AtspiBridge::open(editor), nullptr) << (address ? address : "(unset)");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
    // The failed attempts must leave the editor usable, with its full list of children.
    EXPECT_EQ(editor.accessibilityChildren().size(), 21u);
}

}  // namespace
}  // namespace veyra::kest::atspi
