#pragma once

#include "editor/core/editor_types.h"

namespace veyra::kest::x11 {

// What the editor's X11 window reports while it drains its events. Kept
// apart from the window itself so that code using it needs no X headers
// (their macros, None above all, clash with ordinary names).
class WindowSink {
public:
    virtual ~WindowSink() = default;
    // A translated input event; true when the editor used it. An unused key
    // goes on to the parent window, so host shortcuts keep working.
    virtual bool input(const InputEvent& event) = 0;
    // Part of the window must be drawn again.
    virtual void exposed() = 0;
};

}  // namespace veyra::kest::x11
