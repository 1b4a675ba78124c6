#pragma once

#include "draw/gdiplus/brush.h"
#include "draw/gdiplus/color.h"
#include "draw/gdiplus/point_f.h"

namespace Gdiplus {

// An elliptical radial gradient: centre colour at the centre point, surround
// colour on the ellipse inscribed in the rectangle and beyond it. The path it
// fills is normally that ellipse.
class PathGradientBrush : public Brush {
public:
    PathGradientBrush(double x, double y, double width, double height, PointF centre,
                      Color centreColor, Color surroundColor) noexcept
        : x_(x), y_(y), width_(width), height_(height), centre_(centre),
          centreColor_(centreColor), surroundColor_(surroundColor) {}

protected:
    cairo_pattern_t* createPattern() const override;

private:
    double x_, y_, width_, height_;
    PointF centre_;
    Color centreColor_;
    Color surroundColor_;
};

}  // namespace Gdiplus
