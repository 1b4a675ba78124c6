/*
 * Turns raw X11 input values into the editor's own terms: click counts, modifier flags, key codes,
 * editing keys and UTF-16 text. Apart from ClickCounter, which remembers the last press, the
 * functions keep no state and make no request to the server. Key codes are built on
 * keysymCharacter, and both text converters end in appendUtf16, which decides what characters may
 * pass.
 */
#include "editor/view/x11/x11_input.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>

namespace veyra::kest::x11 {

namespace {

bool isControl(char32_t c) noexcept { return c < 0x20 || (c >= 0x7f && c < 0xa0); }

void appendUtf16(std::u16string& out, char32_t c) {
    // Lone surrogates and values past U+10FFFF are dropped here too, so the decoders need not test
    // for them.
    if (isControl(c) || c > 0x10ffff || (c >= 0xd800 && c < 0xe000)) return;
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        // U+1F600 becomes 0xF600 here; its upper ten bits are 0x3D and its lower ten 0x200, giving
        // the pair D83D DE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xd800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xdc00 + (c & 0x3ff)));
    }
}

// Upper case where it is unambiguous without a locale: ASCII and Latin-1.
char32_t upper(char32_t c) noexcept {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    // 0xF7 is the division sign, which has no upper case.
    if (c >= 0xe0 && c <= 0xfe && c != 0xf7) return c - 0x20;
    // The one Latin-1 letter here whose capital lies outside Latin-1.
    if (c == 0xff) return 0x178;
    return c;
}

}  // namespace

int ClickCounter::press(Time time, int x, int y) noexcept {
    // Server time is 32 bits of milliseconds and wraps; the difference does too.
    const auto elapsed = static_cast<std::uint32_t>(time - last_);
    // Each press is measured against the one before, not the first of the run: presses at 1000,
    // 1200 and 1400 ms on one spot count 1, 2, 3.
    const bool continues = count_ > 0 && elapsed <= kDoubleClickMs && std::abs(x - x_) <= kSlopPixels &&
                           std::abs(y - y_) <= kSlopPixels;
    count_ = continues ? count_ + 1 : 1;
    last_ = time;
    x_ = x;
    y_ = y;
    return count_;
}

Modifiers modifiersOf(unsigned int state) noexcept {
    Modifiers m;
    m.shift = (state & ShiftMask) != 0;
    m.command = (state & ControlMask) != 0;
    m.option = (state & Mod1Mask) != 0;
    return m;
}

char32_t keysymCharacter(KeySym keysym) noexcept {
    // In these two ranges a keysym has the same value as its Latin-1 character.
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
        return static_cast<char32_t>(keysym);
    // Keysyms that name a Unicode character directly.
    if (keysym >= 0x01000100 && keysym <= 0x0110ffff) return static_cast<char32_t>(keysym - 0x01000000);
    switch (keysym) {
        case XK_KP_Space: return U' ';
        case XK_KP_Multiply: return U'*';
        case XK_KP_Add: return U'+';
        case XK_KP_Separator: return U',';
        case XK_KP_Subtract: return U'-';
        case XK_KP_Decimal: return U'.';
        case XK_KP_Divide: return U'/';
        case XK_KP_Equal: return U'=';
        default: break;
    }
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<char32_t>(U'0' + (keysym - XK_KP_0));
    return 0;
}

std::int32_t keyCodeOf(KeySym unmodified, KeySym typed) noexcept {
    const KeySym key = IsKeypadKey(typed) ? typed : unmodified;
    switch (key) {
        case XK_Return:
        case XK_KP_Enter: return keycode::kReturn;
        case XK_Tab:
        case XK_ISO_Left_Tab:
        case XK_KP_Tab: return keycode::kTab;
        case XK_Escape: return keycode::kEscape;
        case XK_Left:
        case XK_KP_Left: return keycode::kLeft;
        case XK_Up:
        case XK_KP_Up: return keycode::kUp;
        case XK_Right:
        case XK_KP_Right: return keycode::kRight;
        case XK_Down:
        case XK_KP_Down: return keycode::kDown;
        default: break;
    }
    // Upper-casing gives a letter key one code whether or not Shift is held: XK_a yields 65.
    return static_cast<std::int32_t>(upper(keysymCharacter(key)));
}

TextKey textKeyOf(KeySym typed, unsigned int state) noexcept {
    switch (typed) {
        case XK_BackSpace: return TextKey::backspace;
        case XK_Delete:
        case XK_KP_Delete: return TextKey::deleteForward;
        case XK_Left:
        case XK_KP_Left: return TextKey::left;
        case XK_Right:
        case XK_KP_Right: return TextKey::right;
        case XK_Home:
        case XK_KP_Home: return TextKey::home;
        case XK_End:
        case XK_KP_End: return TextKey::end;
        case XK_a:
        // Both cases are listed because Shift or Caps Lock turns the keysym into XK_A.
        case XK_A: return (state & ControlMask) != 0 ? TextKey::selectAll : TextKey::none;
        default: return TextKey::none;
    }
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        int length = 0;
        char32_t c = 0;
        // 0xC0 and 0xC1 are left out of the lead bytes because they could only start overlong
        // forms.
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if (lead >= 0xc2 && lead < 0xe0) {
            length = 2;
            c = lead & 0x1f;
        } else if (lead >= 0xe0 && lead < 0xf0) {
            length = 3;
            c = lead & 0x0f;
        } else if (lead >= 0xf0 && lead < 0xf5) {
            length = 4;
            c = lead & 0x07;
        } else {
            ++i;  // not a lead byte
            continue;
        }
        // A sequence cut off by the end stops the decoding before anything past the view is read.
        if (i + static_cast<std::size_t>(length) > utf8.size()) break;
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            if ((next & 0xc0) != 0x80) {
                valid = false;
                break;
            }
            c = (c << 6) | (next & 0x3f);
        }
        // Overlong forms encode a smaller character than their length allows.
        const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
        // Only the lead byte is skipped, so decoding resumes at the next one: E2 41 42 still
        // yields "AB".
        if (!valid || overlong) {
            ++i;
            continue;
        }
        appendUtf16(out, c);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

std::u16string latin1ToUtf16(std::string_view latin1) {
    std::u16string out;
    // Without the cast a signed char such as 0xE9 would widen to a huge value and be dropped.
    for (const char byte : latin1) appendUtf16(out, static_cast<unsigned char>(byte));
    return out;
}

}  // namespace veyra::kest::x11
