/*
 * Keeps live traps as a linked stack headed by `innermost`, with one static handler that walks it
 * to find the trap of the failing connection. Construction pushes and destruction pops, so traps
 * must end in the reverse order of their creation.
 */
#include "editor/view/x11/x11_error_trap.h"

namespace veyra::kest::x11 {

namespace {
ErrorTrap* innermost = nullptr;
}  // namespace

ErrorTrap::ErrorTrap(Display* display, unsigned long& errors) noexcept
    : display_(display), errors_(errors), previous_(XSetErrorHandler(&ErrorTrap::handle)), outer_(innermost) {
    innermost = this;
}

ErrorTrap::~ErrorTrap() {
    innermost = outer_;
    XSetErrorHandler(previous_);
}

int ErrorTrap::handle(Display* display, XErrorEvent* event) {
    // Stops at the first match, so an error under two nested traps of one connection is counted
    // once.
    for (ErrorTrap* trap = innermost; trap != nullptr; trap = trap->outer_) {
        if (trap->display_ == display) {
            ++trap->errors_;
            return 0;
        }
    }
    // Not ours: whatever handled errors before the outermost trap decides.
    ErrorTrap* outermost = innermost;
    while (outermost != nullptr && outermost->outer_ != nullptr) outermost = outermost->outer_;
    if (outermost != nullptr && outermost->previous_ != nullptr && outermost->previous_ != &ErrorTrap::handle)
        return outermost->previous_(display, event);
    return 0;
}

}  // namespace veyra::kest::x11
