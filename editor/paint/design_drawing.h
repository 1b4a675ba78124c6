#pragma once

#include <string>

#include "draw/gdiplus/color.h"
#include "draw/gdiplus/graphics.h"
#include "draw/gdiplus/graphics_path.h"
#include "draw/gdiplus/rect_f.h"

// The editor's small drawing vocabulary, in design units on a Graphics.
namespace veyra::kest::paint {

enum class Align : int { left = 0, centre = 1, right = 2 };

void fill(Gdiplus::Graphics& graphics, const Gdiplus::RectF& rect, Gdiplus::Color colour);
// A closed rounded rectangle with quarter-circle corners.
void roundedPath(Gdiplus::GraphicsPath& path, const Gdiplus::RectF& rect, float radius);
void rounded(Gdiplus::Graphics& graphics, const Gdiplus::RectF& rect, Gdiplus::Color colour, float radius);
// The rounded outline with a 1-unit pen.
void outline(Gdiplus::Graphics& graphics, const Gdiplus::RectF& rect, Gdiplus::Color colour, float radius);
// One line centred vertically in rect: "Segoe UI", or "Segoe UI Light" when
// light and not bold; bold selects the bold face.
void text(Gdiplus::Graphics& graphics, const std::wstring& string, const Gdiplus::RectF& rect,
          float size, Gdiplus::Color colour, bool bold, bool light, Align alignment);

}  // namespace veyra::kest::paint
