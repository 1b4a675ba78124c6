// Translation of X input to the editor's events: key codes, editing keys,
// typed text and click counting, as tables.
#include <gtest/gtest.h>

#include "editor/view/native_editor.h"

#include "editor/view/x11/x11_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace veyra::kest::x11 {
namespace {

// Each row gives the keysym without modifiers, the keysym typed and the code expected. For Shift+1
// the unmodified one decides, so the code stays '1'; on the keypad the typed one does, so one
// physical key gives 37 or '4'. Latin letters fold to upper case where they can: 0xe9 becomes
// 0xc9. Keys with no code, such as F1 or backspace, give 0.
TEST(X11KeyCodes, FollowTheEditorsTableAndUpperCaseTheKeyWithoutModifiers) {
    struct Case {
        KeySym unmodified;
        KeySym typed;
        std::int32_t code;
    };
    // Unicode keysyms are 0x1000000 plus the code point, so 0x10003b1 gives 0x3b1; this lower-case
    // alpha is not folded to upper case.
    const Case cases[] = {
        {XK_Return, XK_Return, 13},
        {XK_KP_Enter, XK_KP_Enter, 13},
        {XK_Tab, XK_Tab, 9},
        {XK_Tab, XK_ISO_Left_Tab, 9},  // Shift+Tab
        {XK_ISO_Left_Tab, XK_ISO_Left_Tab, 9},
        {XK_Escape, XK_Escape, 27},
        {XK_Left, XK_Left, 37},
        {XK_Up, XK_Up, 38},
        {XK_Right, XK_Right, 39},
        {XK_Down, XK_Down, 40},
        {XK_KP_Left, XK_KP_Left, 37},  // NumLock off: the keypad's arrows
        {XK_KP_Left, XK_KP_4, '4'},    // NumLock on: its digits
        {XK_a, XK_a, 'A'},
        {XK_a, XK_A, 'A'},  // Shift does not change the code
        {XK_z, XK_Z, 'Z'},
        {XK_1, XK_exclam, '1'},
        {XK_eacute, XK_eacute, 0xc9},  // Latin-1 upper case
        {XK_ssharp, XK_ssharp, 0xdf},  // no single upper-case letter
        {0x10003b1, 0x10003b1, 0x3b1},  // a Unicode keysym keeps its character
        {XK_F1, XK_F1, 0},
        {XK_Shift_L, XK_Shift_L, 0},
        {XK_BackSpace, XK_BackSpace, 0},
        {NoSymbol, NoSymbol, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyCodeOf(c.unmodified, c.typed), c.code) << std::hex << c.unmodified << " " << c.typed;
}

// Editing keys are chosen from the typed keysym and the modifier state. Control with a or A
// selects all, so holding Shift as well does not break the shortcut; without Control the letter is
// plain text. KP_4 under NumLock is a digit, not a left arrow.
TEST(X11KeyCodes, EditingKeysForValueEntry) {
    struct Case {
        KeySym typed;
        unsigned int state;
        TextKey key;
    };
    const Case cases[] = {
        {XK_BackSpace, 0, TextKey::backspace},   {XK_Delete, 0, TextKey::deleteForward},
        {XK_KP_Delete, 0, TextKey::deleteForward}, {XK_Left, 0, TextKey::left},
        {XK_Right, ShiftMask, TextKey::right},     {XK_Home, 0, TextKey::home},
        {XK_End, 0, TextKey::end},                 {XK_a, ControlMask, TextKey::selectAll},
        {XK_A, ControlMask | ShiftMask, TextKey::selectAll}, {XK_a, 0, TextKey::none},
        {XK_KP_4, Mod2Mask, TextKey::none},        {XK_Return, 0, TextKey::none},
    };
    for (const Case& c : cases) EXPECT_EQ(textKeyOf(c.typed, c.state), c.key) << std::hex << c.typed;
}

TEST(X11KeyCodes, ModifiersAreFineCommandAndOption) {
    const Modifiers none = modifiersOf(0);
    EXPECT_FALSE(none.shift || none.command || none.option);
    // Control sets command and Mod1, usually Alt, sets option.
    const Modifiers all = modifiersOf(ShiftMask | ControlMask | Mod1Mask);
    EXPECT_TRUE(all.shift && all.command && all.option);
    // NumLock (Mod2) and the logo key (Mod4) are none of them.
    const Modifiers locks = modifiersOf(Mod2Mask | Mod4Mask | LockMask);
    EXPECT_FALSE(locks.shift || locks.command || locks.option);
}

TEST(X11Text, TypedTextBecomesUtf16WithoutControlCharacters) {
    EXPECT_EQ(utf8ToUtf16("12.5"), u"12.5");
    EXPECT_EQ(utf8ToUtf16("\xc3\xa9\xe2\x82\xac"), u"\u00e9\u20ac");
    EXPECT_EQ(utf8ToUtf16("\xf0\x9f\x98\x80"), u"\U0001F600");  // a surrogate pair
    // The literal is split because a hex escape takes every hex digit after it, so the b would
    // otherwise join \x7f. Tab is dropped like the other control characters.
    EXPECT_EQ(utf8ToUtf16("a\x01\t\x7f" "b"), u"ab");
    EXPECT_EQ(utf8ToUtf16("\xff" "a\xc3"), u"a");               // stray and cut-off bytes
    // Decoded loosely these bytes would give '/' (0x2f); that character has a one-byte form, so
    // the longer one is rejected whole.
    EXPECT_EQ(utf8ToUtf16("\xe0\x80\xaf"), u"");                 // overlong
    EXPECT_EQ(latin1ToUtf16("\xe9" "5\x08"), u"\u00e95");
}

TEST(X11Clicks, TwoPressesWithin250MsAndFivePixelsAreADoubleClick) {
    struct Press {
        Time time;
        int x;
        int y;
        int count;
    };
    // Each press is measured against the one before it: the third comes 400 ms after the first yet
    // still counts as 3. Both limits are inclusive. Where Time has 64 bits, the wrapped
    // difference, 6 + 100 = 106 ms, only comes out right in 32-bit arithmetic.
    const Press presses[] = {
        {1000, 10, 10, 1},
        {1200, 14, 5, 2},   // 200 ms, within 5 px
        {1400, 14, 5, 3},   // runs go on
        {1651, 14, 5, 1},   // 251 ms: too late
        {1700, 20, 5, 1},   // 6 px away
        {1950, 20, 5, 2},   // exactly 250 ms
        {4294967290u, 0, 0, 1},
        {100, 0, 0, 2},     // the server clock wrapped 106 ms later
    };
    ClickCounter counter;
    for (const Press& p : presses) EXPECT_EQ(counter.press(p.time, p.x, p.y), p.count) << p.time;
    // Without the reset the next press, 50 ms later at the same place, would count as 3.
    counter.reset();
    EXPECT_EQ(counter.press(150, 0, 0), 1) << "a reset run starts again";
}

TEST(HostKeys, VirtualKeysAndCharactersBecomeTheEditorsCodes) {
    // The SDK's virtual key codes: 1 back, 2 tab, 4 return, 6 escape, 9 end,
    // 10 home, 11..14 arrows, 19 enter, 22 delete; modifiers 1 shift,
    // 2 alternate, 8 control.
    struct Case {
        char16_t key;
        std::int16_t virtualKey;
        std::int32_t code;
    };
    // 0xe9 gives 0 here, whereas the X11 path gives 0xc9. Virtual key 1, back, also gives 0,
    // because editing keys travel in textKey instead.
    const Case cases[] = {
        {0, 2, 9},     {0, 4, 13},   {0, 19, 13},  {0, 6, 27},   {0, 11, 37},    {0, 12, 38},
        {0, 13, 39},   {0, 14, 40},  {u'a', 0, 'A'}, {u'Z', 0, 'Z'}, {u'7', 0, '7'}, {0xe9, 0, 0},
        {0x3b1, 0, 0}, {0, 1, 0},    {0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hostKeyCode(c.key, c.virtualKey), c.code) << static_cast<int>(c.key) << " " << c.virtualKey;
}

TEST(HostKeys, ModifiersEditingKeysAndText) {
    const InputEvent undo = hostKeyEvent(u'z', 0, 8 | 1);
    EXPECT_EQ(undo.code, EventCode::keyDown);
    EXPECT_EQ(undo.key, 'Z');
    EXPECT_TRUE(undo.modifiers.command && undo.modifiers.shift && !undo.modifiers.option);
    EXPECT_TRUE(undo.text.empty()) << "a shortcut types nothing";

    const InputEvent typed = hostKeyEvent(u'5', 0, 0);
    EXPECT_EQ(typed.text, u"5");
    // The text keeps the character even where the key code is 0, and shift alone does not make it
    // a shortcut.
    EXPECT_EQ(hostKeyEvent(0xe9, 0, 1).text, u"\u00e9");
    EXPECT_TRUE(hostKeyEvent(u'\t', 2, 0).text.empty());
    EXPECT_TRUE(hostKeyEvent(u'x', 0, 2).modifiers.option);

    struct Case {
        char16_t key;
        std::int16_t virtualKey;
        std::int16_t modifiers;
        TextKey textKey;
    };
    const Case cases[] = {
        {0, 1, 0, TextKey::backspace}, {0, 22, 0, TextKey::deleteForward}, {0, 11, 1, TextKey::left},
        {0, 13, 0, TextKey::right},    {0, 10, 0, TextKey::home},          {0, 9, 0, TextKey::end},
        {u'a', 0, 8, TextKey::selectAll}, {u'a', 0, 0, TextKey::none},
    };
    for (const Case& c : cases) EXPECT_EQ(hostKeyEvent(c.key, c.virtualKey, c.modifiers).textKey, c.textKey);
}

}  // namespace
}  // namespace veyra::kest::x11
