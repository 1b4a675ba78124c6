#pragma once

#include "draw/controls/color_role.h"
#include "draw/gdiplus/graphics.h"

namespace veyra::design::win {

// A rotary knob centred on (cx, cy): drop shadow, dark face, role-coloured
// rim and an eleven-tick scale over 270 degrees. value 0 points lower left,
// 1 lower right; values outside 0..1 stop at the ends and NaN reads as 0.
// The big knob is a 60-unit design, the small one a 40-unit design, each
// scaled so its face has the given radius.
// The pointer's angle in degrees, counter-clockwise from +x on a y-up dial.
double knobPointerAngle(double value);

void drawKnob(Gdiplus::Graphics& graphics, float cx, float cy, float radius, double value,
              ColorRole role, bool big);

}  // namespace veyra::design::win
