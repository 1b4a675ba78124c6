#pragma once

namespace veyra::kest {

// What the editor's logic asks of the platform view it is shown in. The
// platform layer implements it while attached; a detached editor (or one
// painted offscreen for a snapshot) has none. Main (UI) thread only.
class EditorPlatform {
public:
    virtual ~EditorPlatform() = default;

    // Gives the view the keyboard (first responder): XEmbed focus request
    // and input focus on X11.
    virtual void takeFocus() = 0;
    // The view's top-left corner in screen pixels; false when it has no window.
    virtual bool screenOrigin(double& x, double& y) const = 0;
    // Whether Shift is held right now, outside any event (host wheel path).
    virtual bool shiftHeld() const = 0;
};

}  // namespace veyra::kest
