#pragma once

#include <cstdint>
#include <string>

namespace veyra::kest {

// What the platform view reports; the numbers are part of the view's contract.
enum class EventCode : std::uint32_t {
    mouseDown = 0,    // single click
    mouseMoved = 1,   // with or without a button held
    mouseUp = 2,
    doubleClick = 3,  // a press with a click count of 2 or more
    pointerLeft = 4,
    wheel = 5,
    keyDown = 6,
    focusLost = 7,    // sent without a position
};

// How value entry ended.
enum class TextCommand : std::uint32_t {
    cancel = 0,  // Escape
    commit = 1,  // Return or Tab
    ended = 2,   // the field lost the keyboard for another reason
};

enum class AccessibilityAction : std::uint32_t {
    press = 0,
    setValue = 1,
    increment = 2,
    decrement = 3,
};

// Translated key codes (the editor's key handler speaks only these and
// upper-case characters).
namespace keycode {
inline constexpr std::int32_t kTab = 9;
inline constexpr std::int32_t kReturn = 13;
inline constexpr std::int32_t kEscape = 27;
inline constexpr std::int32_t kLeft = 37;
inline constexpr std::int32_t kUp = 38;
inline constexpr std::int32_t kRight = 39;
inline constexpr std::int32_t kDown = 40;
}  // namespace keycode

// Editing keys a text field needs beyond the characters it inserts.
enum class TextKey : std::uint32_t {
    none = 0,
    backspace,
    deleteForward,
    left,
    right,
    home,
    end,
    selectAll,  // Ctrl+A
};

struct Modifiers {
    bool shift = false;    // fine adjustment
    bool option = false;   // Alt (Mod1): reset to default on click
    bool command = false;  // Control: undo and redo shortcuts
};

// One platform event, already translated. Positions are view coordinates in
// pixels of the current view rectangle (top-left origin); the editor turns
// them into design units itself.
struct InputEvent {
    EventCode code = EventCode::mouseMoved;
    double x = 0.0;
    double y = 0.0;
    Modifiers modifiers{};
    float wheelDelta = 0.0f;      // wheel: +1 up, -1 down per notch
    std::int32_t key = 0;         // keyDown: the translated code
    TextKey textKey = TextKey::none;  // keyDown: an editing key for value entry
    std::u16string text;          // keyDown: what the key types (UTF-16), may be empty
};

}  // namespace veyra::kest
