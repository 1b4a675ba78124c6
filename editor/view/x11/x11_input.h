#pragma once

#include <X11/X.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "editor/core/editor_types.h"

namespace veyra::kest::x11 {

// Counts button-1 presses into clicks from the server's timestamps: a press
// within kDoubleClickMs of the previous one and within kSlopPixels of it on
// both axes continues the run.
class ClickCounter {
public:
    static constexpr unsigned long kDoubleClickMs = 250;
    static constexpr int kSlopPixels = 5;

    // The click count of this press (1 for a single click).
    int press(Time time, int x, int y) noexcept;
    // Another button or the pointer leaving breaks a run.
    void reset() noexcept { count_ = 0; }

private:
    int count_ = 0;
    Time last_ = 0;
    int x_ = 0;
    int y_ = 0;
};

// Shift is fine adjustment, Control the command key, Mod1 (Alt) the option key.
Modifiers modifiersOf(unsigned int state) noexcept;

// The Unicode character a keysym types, 0 for keys that type none.
char32_t keysymCharacter(KeySym keysym) noexcept;

// The editor's code of a key: Return and keypad Enter 13, Tab 9, Escape 27,
// the arrows 37..40, else the upper-cased character of the key without
// modifiers (0 when it types none). `unmodified` is the key's first keysym;
// `typed` the one the modifiers select, which counts for keypad keys so that
// NumLock decides between digits and arrows.
std::int32_t keyCodeOf(KeySym unmodified, KeySym typed) noexcept;

// The value-entry editing key a keysym stands for (Control+A selects all).
TextKey textKeyOf(KeySym typed, unsigned int state) noexcept;

// Typed text as UTF-16 without control characters; malformed UTF-8 is dropped.
std::u16string utf8ToUtf16(std::string_view utf8);
std::u16string latin1ToUtf16(std::string_view latin1);

}  // namespace veyra::kest::x11
