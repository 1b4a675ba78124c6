/*
 * Provides the shared test base: an editor wired to a fake bridge and a fake platform, with
 * helpers that build input events and pass them to the editor's single event entry. Tests give
 * positions in design units, and the helpers multiply them by the current scale before sending.
 * Results are then read from the editor, from the bridge's values and call log, or from the
 * platform's counter.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "editor/core/editor_core.h"
#include "editor/core/editor_platform.h"
#include "editor/support/fake_bridge.h"

namespace veyra::kest::testing {

// Counts what the editor asks of its platform view.
class FakePlatform : public EditorPlatform {
public:
    void takeFocus() override { ++focusRequests; }
    // Puts the view at the screen's origin, so view and screen positions coincide.
    bool screenOrigin(double& x, double& y) const override {
        x = 0.0;
        y = 0.0;
        return true;
    }
    // With this fixed at false, a test expresses Shift through the modifiers of its events.
    bool shiftHeld() const override { return false; }
    int focusRequests = 0;
};

// An editor at a chosen view width, driven through its event entry with
// positions given in design units.
class InteractionTest : public ::testing::Test {
protected:
    InteractionTest() { editor.setPlatform(&platform); }
    // Detaches the platform while both objects are still alive, as members are destroyed only
    // after this body has run.
    ~InteractionTest() override { editor.setPlatform(nullptr); }

    // Call this before sending positions, since later events use the new scale. The design is 1000
    // by 614 units and adding 0.5 rounds to the nearest pixel: at 1.333 the view is 1333 by 818.
    void setScale(double pixelsPerUnit) {
        scale = pixelsPerUnit;
        editor.setViewSize(static_cast<int>(1000 * scale + 0.5), static_cast<int>(614 * scale + 0.5));
    }

    // Returns what the editor reports: true if it handled the event, false if the host may have
    // it.
    bool send(EventCode code, float x, float y, Modifiers modifiers = {}) {
        InputEvent event;
        event.code = code;
        event.x = x * scale;
        event.y = y * scale;
        event.modifiers = modifiers;
        return editor.handleEvent(event);
    }
    bool press(float x, float y, Modifiers m = {}) { return send(EventCode::mouseDown, x, y, m); }
    bool moveTo(float x, float y, Modifiers m = {}) { return send(EventCode::mouseMoved, x, y, m); }
    bool release(float x, float y) { return send(EventCode::mouseUp, x, y); }
    bool doubleClick(float x, float y) { return send(EventCode::doubleClick, x, y); }
    bool wheelAt(float x, float y, float delta, Modifiers m = {}) {
        InputEvent event;
        event.code = EventCode::wheel;
        event.x = x * scale;
        event.y = y * scale;
        event.modifiers = m;
        event.wheelDelta = delta;
        return editor.handleEvent(event);
    }
    bool keyDown(std::int32_t code, Modifiers m = {}, TextKey textKey = TextKey::none,
                 std::u16string text = {}) {
        InputEvent event;
        event.code = EventCode::keyDown;
        event.key = code;
        event.modifiers = m;
        event.textKey = textKey;
        event.text = std::move(text);
        return editor.handleEvent(event);
    }
    // Types text the way the platform delivers it: one key event per unit.
    void type(std::u16string_view text) {
        for (char16_t c : text) {
            // Letters are sent with their upper-case key code, 'a' as 65, while the text keeps the
            // unit as typed. Other units serve as their own code.
            const std::int32_t code = c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c;
            keyDown(code, {}, TextKey::none, std::u16string(1, c));
        }
    }

    // Order matters here: the editor is built with the bridge, so the bridge must be constructed
    // before it and destroyed after it.
    FakeBridge bridge;
    FakePlatform platform;
    EditorCore editor{bridge};
    double scale = 1.0;
};

// The three flags stand for Shift, Alt and Command, in that order.
inline Modifiers shiftKey() { return {true, false, false}; }
inline Modifiers altKey() { return {false, true, false}; }
inline Modifiers commandKey(bool shift = false) { return {shift, false, true}; }

}  // namespace veyra::kest::testing
