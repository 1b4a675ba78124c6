#include "draw/gdiplus/path_gradient_brush.h"

#include <cmath>

namespace Gdiplus {

namespace {
void addStop(cairo_pattern_t* pattern, double offset, Color c) {
    cairo_pattern_add_color_stop_rgba(pattern, offset, c.GetR() / 255.0, c.GetG() / 255.0,
                                      c.GetB() / 255.0, c.GetA() / 255.0);
}
}  // namespace

cairo_pattern_t* PathGradientBrush::createPattern() const {
    const double hw = width_ / 2.0;
    const double hh = height_ / 2.0;
    // A flat ellipse has no unit-circle space; painting it would also need a
    // singular matrix, which puts the whole context into an error state.
    if (!(std::isfinite(x_) && std::isfinite(y_) && std::isfinite(hw) && std::isfinite(hh)) ||
        hw == 0.0 || hh == 0.0)
        return nullptr;

    // Work in the space where the inscribed ellipse is the unit circle: the
    // gradient runs from a point circle at the centre point to that circle.
    const double fx = (centre_.X - x_ - hw) / hw;
    const double fy = (centre_.Y - y_ - hh) / hh;
    cairo_pattern_t* pattern = cairo_pattern_create_radial(fx, fy, 0.0, 0.0, 0.0, 1.0);
    addStop(pattern, 0.0, centreColor_);
    addStop(pattern, 1.0, surroundColor_);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);

    // The pattern matrix maps user space into the unit space.
    cairo_matrix_t toUnit;
    cairo_matrix_init_scale(&toUnit, 1.0 / hw, 1.0 / hh);
    cairo_matrix_translate(&toUnit, -(x_ + hw), -(y_ + hh));
    cairo_pattern_set_matrix(pattern, &toUnit);
    return pattern;
}

}  // namespace Gdiplus
