/*
 * Turns 8-bit colour channels into cairo's 0 to 1 range, for a new pattern or straight onto a
 * context.
 */
#include "draw/gdiplus/solid_brush.h"

namespace Gdiplus {

namespace {
// The floating divisor keeps the fraction: 128 gives about 0.502, not 0.
double unit(std::uint8_t channel) {
    return channel / 255.0;
}
}  // namespace

cairo_pattern_t* SolidBrush::createPattern() const {
    return cairo_pattern_create_rgba(unit(color_.GetR()), unit(color_.GetG()),
                                     unit(color_.GetB()), unit(color_.GetA()));
}

void setSourceColor(cairo_t* context, Color color) {
    cairo_set_source_rgba(context, unit(color.GetR()), unit(color.GetG()), unit(color.GetB()),
                          unit(color.GetA()));
}

}  // namespace Gdiplus
