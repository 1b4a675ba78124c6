#pragma once

#include <cstdint>
#include <string>

#include "draw/gdiplus/rect_f.h"
#include "editor/widgets/widget.h"

namespace veyra::kest {

enum class AccessibleRole : std::uint32_t { slider = 0, popUpButton = 1, button = 2 };

// One widget as assistive technology sees it; rebuilt on every query.
struct AccessibleElement {
    std::uint64_t token = 0;  // the widget id
    AccessibleRole role = AccessibleRole::button;
    WidgetKind kind = WidgetKind::Button;
    std::uint64_t param = 57;
    std::wstring label;
    bool hasValue = false;  // a parameter of its own
    std::wstring value;     // the value description
    bool enabled = true;
    Gdiplus::RectF frame{};      // screen coordinates (pixels); zero without a window
    Gdiplus::RectF viewFrame{};  // the same rectangle in view pixels
};

}  // namespace veyra::kest
