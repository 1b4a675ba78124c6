#pragma once

#include "draw/gdiplus/graphics.h"

// The maker's monogram and the product's logo, as drawn in the editor's
// top-left corner (design units).
namespace veyra::kest::paint {

// Three stroked glyphs in cyan, amber and magenta, laid out in a 60 x 30 box
// and placed at (22, 15) at about two thirds of that size.
void drawMonogram(Gdiplus::Graphics& graphics);

// "lumetta" in the bold face followed by "(e)" in the light one, as glyph
// outlines, left edge of the ink at x 22, line top at y 43.
void drawLogo(Gdiplus::Graphics& graphics);

}  // namespace veyra::kest::paint
