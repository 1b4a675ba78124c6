#pragma once

#include "draw/controls/color_role.h"
#include "draw/gdiplus/graphics.h"
#include "draw/gdiplus/rect_f.h"

namespace veyra::design::win {

// A rounded push button with a glowing accent line along its bottom edge and
// a centred label. Rectangles narrower or lower than 16 units draw nothing.
void drawButton(Gdiplus::Graphics& graphics, Gdiplus::RectF rect, const wchar_t* label,
                ColorRole role, bool active);

}  // namespace veyra::design::win
