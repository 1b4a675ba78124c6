#pragma once

#include <cairo.h>

#include <cstdint>

#include "draw/gdiplus/color.h"
#include "editor/paint/bitmap_cache.h"

namespace veyra::kest {

// A vertical two-colour gradient pre-rendered as a bitmap band of the
// frame's width. Filling a large shape from a bitmap costs a fraction of
// evaluating the gradient per pixel, and the band is redrawn only when the
// pixel size or the colours change. Main thread.
class GradientStrip {
public:
    // The band covering design y top..bottom at `unit` pixels per design
    // unit, colours extended beyond both ends; null when it cannot be made.
    cairo_surface_t* ensure(std::uint32_t pixelWidth, double unit, float top, float bottom,
                            Gdiplus::Color topColour, Gdiplus::Color bottomColour);
    // Fills the context's current path (device space) from the band, which
    // must have been made by ensure. The path is consumed.
    void fill(cairo_t* context) const;
    void release() noexcept { bitmap_.release(); }

private:
    BitmapCache bitmap_;
    int firstRow_ = 0;
    double unit_ = 0.0;
    float top_ = 0.0f;
    float bottom_ = 0.0f;
    Gdiplus::Color topColour_{};
    Gdiplus::Color bottomColour_{};
};

}  // namespace veyra::kest
