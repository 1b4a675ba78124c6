#pragma once

#include <X11/Xlib.h>

namespace veyra::kest::x11 {

// Catches the X errors of one connection for as long as it lives. Xlib's
// error handler is one per process and belongs to the host; the default one
// ends the process, so an error on the editor's own connection (a parent the
// host destroyed before removing us, a focus request on an unmapped window)
// must never reach it. The host's handler is put back on destruction, and
// errors on any other connection still go to it. Traps nest (innermost
// first). UI thread only, like every Xlib call of ours.
class ErrorTrap {
public:
    ErrorTrap(Display* display, unsigned long& errors) noexcept;
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    static int handle(Display* display, XErrorEvent* event);

    Display* display_;
    unsigned long& errors_;
    XErrorHandler previous_;
    ErrorTrap* outer_;
};

}  // namespace veyra::kest::x11
