#pragma once

#include <vector>

#include "draw/gdiplus/brush.h"
#include "draw/gdiplus/color.h"
#include "draw/gdiplus/point_f.h"

namespace Gdiplus {

// Colours interpolated along the line from start to end, the end colours
// extended before the start and after the end.
class LinearGradientBrush : public Brush {
public:
    // colors[i] sits at positions[i] (0..1); only as many stops as both
    // vectors hold are used.
    LinearGradientBrush(PointF start, PointF end, std::vector<Color> colors,
                        std::vector<float> positions);
    // Two stops at 0 and 1.
    LinearGradientBrush(PointF start, PointF end, Color startColor, Color endColor);

protected:
    cairo_pattern_t* createPattern() const override;

private:
    PointF start_;
    PointF end_;
    std::vector<Color> colors_;
    std::vector<float> positions_;
};

}  // namespace Gdiplus
