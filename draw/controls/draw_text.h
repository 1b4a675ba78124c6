#pragma once

#include "draw/gdiplus/color.h"
#include "draw/gdiplus/graphics.h"
#include "draw/gdiplus/rect_f.h"

namespace veyra::design::win {

// One line centred both ways in rect, in "Segoe UI Light" when light and not
// bold, else "Segoe UI" (bold when asked). A null text draws nothing visible.
void drawText(Gdiplus::Graphics& graphics, const wchar_t* text, Gdiplus::RectF rect, float size,
              Gdiplus::Color colour, bool light, bool bold);

}  // namespace veyra::design::win
