/*
 * Holds a line, colours and positions, and turns them into a Cairo linear gradient each time the
 * base class's paint calls createPattern.
 */
#include "draw/gdiplus/linear_gradient_brush.h"

#include <algorithm>
#include <utility>

namespace Gdiplus {

LinearGradientBrush::LinearGradientBrush(PointF start, PointF end, std::vector<Color> colors,
                                         std::vector<float> positions)
    : start_(start), end_(end), colors_(std::move(colors)), positions_(std::move(positions)) {}

LinearGradientBrush::LinearGradientBrush(PointF start, PointF end, Color startColor,
                                         Color endColor)
    : LinearGradientBrush(start, end, {startColor, endColor}, {0.0f, 1.0f}) {}

cairo_pattern_t* LinearGradientBrush::createPattern() const {
    // A stop needs both a colour and a position, so extra entries in the longer list are ignored:
    // three colours with two positions give two stops.
    const std::size_t stops = std::min(colors_.size(), positions_.size());
    // Null tells paint to draw nothing.
    if (stops == 0) return nullptr;
    cairo_pattern_t* pattern = cairo_pattern_create_linear(start_.X, start_.Y, end_.X, end_.Y);
    for (std::size_t i = 0; i < stops; ++i) {
        const Color c = colors_[i];
        cairo_pattern_add_color_stop_rgba(pattern, positions_[i], c.GetR() / 255.0,
                                          c.GetG() / 255.0, c.GetB() / 255.0, c.GetA() / 255.0);
    }
    // Beyond start and end, the colour of the nearest end stop carries on.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    return pattern;
}

}  // namespace Gdiplus
