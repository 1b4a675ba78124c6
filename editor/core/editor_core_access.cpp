// The accessibility model: one element per widget, rebuilt on every query,
// and the actions that run the same edit paths as the mouse and keys.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "editor/access/accessible_element.h"
#include "editor/core/editor_core.h"
#include "editor/graph/editor_geometry.h"
#include "params/normalized_mapping.h"
#include "params/parameter_catalogue.h"
#include "params/value_text.h"
#include "shell/controller/editor_bridge.h"

namespace veyra::kest {

namespace {

AccessibleRole roleOf(WidgetKind kind) noexcept {
    switch (kind) {
        case WidgetKind::Knob:
        case WidgetKind::NodeHandle:
            return AccessibleRole::slider;
        case WidgetKind::Dropdown:
            return AccessibleRole::popUpButton;
        default:
            return AccessibleRole::button;
    }
}

bool ownsParameter(std::uint64_t param) noexcept { return param < kParameterCount; }

// NaN and infinities count as 0, then the value is held to 0..1.
double clampedNormalized(double n) noexcept {
    if (!std::isfinite(n)) return 0.0;
    return std::clamp(n, 0.0, 1.0);
}

}  // namespace

std::vector<AccessibleElement> EditorCore::accessibilityChildren() { return accessibilityElements(true); }

std::vector<AccessibleElement> EditorCore::accessibilityElements(bool withFrames) {
    std::vector<AccessibleElement> elements;
    if (accessibilityDetached()) return elements;
    buildWidgets();

    // Pixels per design unit; the frames follow the view's current size.
    const double s = viewWidth_ / static_cast<double>(layout::kDesignWidth);
    double originX = 0.0;
    double originY = 0.0;
    const bool onScreen = withFrames && platform_ != nullptr && platform_->screenOrigin(originX, originY);

    elements.reserve(widgets_.size());
    for (const Widget& widget : widgets_) {
        AccessibleElement element;
        element.token = widget.id;
        element.kind = widget.kind;
        element.param = widget.param;
        element.role = roleOf(widget.kind);
        element.label = widget.label;
        if (ownsParameter(widget.param)) {
            element.hasValue = true;
            element.value = display(widget.param);
        }
        element.enabled = widget.enabled;
        element.viewFrame =
            Gdiplus::RectF{static_cast<float>(widget.rect.X * s), static_cast<float>(widget.rect.Y * s),
                           static_cast<float>(widget.rect.Width * s), static_cast<float>(widget.rect.Height * s)};
        if (onScreen) {
            element.frame = Gdiplus::RectF{static_cast<float>(originX + widget.rect.X * s),
                                           static_cast<float>(originY + widget.rect.Y * s), element.viewFrame.Width,
                                           element.viewFrame.Height};
        }
        elements.push_back(std::move(element));
    }
    return elements;
}

const Widget* EditorCore::accessibleWidget(std::uint64_t token) {
    if (accessibilityDetached()) return nullptr;
    buildWidgets();
    for (const Widget& widget : widgets_)
        if (widget.id == token && widget.enabled) return &widget;
    return nullptr;
}

bool EditorCore::accessibilityAction(std::uint64_t token, AccessibilityAction action, const std::u16string* value) {
    const Widget* found = accessibleWidget(token);
    if (found == nullptr) return false;
    // The edit paths rebuild the widget list, so work on a copy.
    const Widget widget = *found;

    if (action == AccessibilityAction::press) {
        activate(widget);
        needsDisplay_ = true;
        return true;
    }
    if (!ownsParameter(widget.param)) return false;
    const std::size_t param = static_cast<std::size_t>(widget.param);

    if (action == AccessibilityAction::setValue) {
        if (value == nullptr) return false;
        // Each UTF-16 code unit becomes one character, as typed value entry reads it.
        std::wstring text;
        text.reserve(value->size());
        for (char16_t unit : *value) text.push_back(static_cast<wchar_t>(unit));
        float raw = 0.0f;
        if (!parse_raw_value(param, text, raw)) return false;
        singleRaw(param, raw, true);
        needsDisplay_ = true;
        return true;
    }

    // Increment and decrement: one step of 0.01 in normalized units, whatever
    // the range, recorded for undo when it changed anything. A refused gesture
    // or a failed conversion edits nothing, yet the action was carried out.
    const std::array<std::size_t, 1> params{param};
    begin(params);
    if (!gestures_.empty()) {
        double n = clampedNormalized(bridge_.getNormalized(param));
        n = clampedNormalized(action == AccessibilityAction::increment ? n + 0.01 : n - 0.01);
        float raw = 0.0f;
        if (normalized_to_raw(param, n, raw) && valid_raw_value(param, raw)) {
            if (bridge_.editRaw(param, raw) && layout::shapesCurve(param)) curveDirty_ = true;
        }
    }
    finish();
    needsDisplay_ = true;
    return true;
}

bool EditorCore::accessibilitySetNormalized(std::uint64_t token, double normalized) {
    const Widget* found = accessibleWidget(token);
    if (found == nullptr || !ownsParameter(found->param) || !std::isfinite(normalized)) return false;
    const std::size_t param = static_cast<std::size_t>(found->param);
    float raw = 0.0f;
    if (!normalized_to_raw(param, std::clamp(normalized, 0.0, 1.0), raw) || !valid_raw_value(param, raw)) return false;
    singleRaw(param, raw, true);
    needsDisplay_ = true;
    return true;
}

}  // namespace veyra::kest
