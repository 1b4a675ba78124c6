/*
 * Gives tests an in-memory ARGB surface to draw on and ways to read back what landed there.
 * Drawing goes through the context, and the readers flush the surface before touching its bytes.
 * Single pixels come back with plain colour, while whole pictures are compared as raw bytes.
 */
#include "support/raster.h"

#include <algorithm>
#include <cstring>

#include "draw/text/font_directory.h"

namespace veyra::draw::testing {

// The context is made from surface_, and members are initialised in declaration order, so surface_
// must be declared before context_.
Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      context_(cairo_create(surface_)) {}

Canvas::~Canvas() {
    cairo_destroy(context_);
    cairo_surface_destroy(surface_);
}

Pixel Canvas::at(int x, int y) const {
    cairo_surface_flush(surface_);
    const unsigned char* row =
        cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    std::uint32_t v;
    std::memcpy(&v, row + 4 * x, 4);
    Pixel p;
    p.a = static_cast<int>(v >> 24);
    // Stops before the division by alpha below.
    if (p.a == 0) return p;
    // Cairo stores colour multiplied by alpha. Red 10 at alpha 200 is stored as 8, and (8 * 255 +
    // 100) / 200 gives 10 again; adding p.a / 2 rounds to nearest.
    auto unpremultiply = [&](int c) { return (c * 255 + p.a / 2) / p.a; };
    p.r = unpremultiply(static_cast<int>((v >> 16) & 0xFF));
    p.g = unpremultiply(static_cast<int>((v >> 8) & 0xFF));
    p.b = unpremultiply(static_cast<int>(v & 0xFF));
    return p;
}

bool Canvas::sameAs(const Canvas& other) const {
    if (width_ != other.width_ || height_ != other.height_) return false;
    cairo_surface_flush(surface_);
    cairo_surface_flush(other.surface_);
    // Equal widths in the same format have equal strides, so one stride serves both.
    const int stride = cairo_image_surface_get_stride(surface_);
    return std::memcmp(cairo_image_surface_get_data(surface_),
                       cairo_image_surface_get_data(other.surface_),
                       static_cast<std::size_t>(stride) * height_) == 0;
}

bool Canvas::blank() const {
    return !inkBounds().has_value();
}

std::optional<Box> Canvas::bounds(const std::function<bool(const Pixel&)>& inked) const {
    std::optional<Box> box;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (!inked(at(x, y))) continue;
            if (!box) {
                // The first hit is a box of one pixel, as all four sides are inclusive.
                box = Box{x, y, x, y};
            } else {
                box->left = std::min(box->left, x);
                box->right = std::max(box->right, x);
                box->top = std::min(box->top, y);
                box->bottom = std::max(box->bottom, y);
            }
        }
    }
    return box;
}

void Canvas::fill(double r, double g, double b, double a) {
    cairo_save(context_);
    // Replaces the pixels, alpha included, instead of blending; the restore puts the operator
    // back.
    cairo_set_operator(context_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(context_, r, g, b, a);
    cairo_paint(context_);
    cairo_restore(context_);
}

void Canvas::writePng(const char* path) const {
    cairo_surface_write_to_png(surface_, path);
}

void useBuildFonts() {
    setFontDirectory(VEYRA_TEST_FONT_DIR);
}

}  // namespace veyra::draw::testing
