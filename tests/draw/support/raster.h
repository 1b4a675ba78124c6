#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace veyra::draw::testing {

// Un-premultiplied channels of one pixel.
struct Pixel {
    int r = 0, g = 0, b = 0, a = 0;
};

// Inclusive pixel bounds.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    double centreX() const { return (left + right + 1) / 2.0; }
    double centreY() const { return (top + bottom + 1) / 2.0; }
};

// A transparent ARGB image and a context on it, for drawing and reading back.
class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* context() const { return context_; }
    int width() const { return width_; }
    int height() const { return height_; }

    Pixel at(int x, int y) const;
    bool sameAs(const Canvas& other) const;
    bool blank() const;
    // Bounding box of the pixels that pass the test; empty when none do.
    std::optional<Box> bounds(const std::function<bool(const Pixel&)>& inked) const;
    std::optional<Box> inkBounds(int minAlpha = 1) const {
        return bounds([minAlpha](const Pixel& p) { return p.a >= minAlpha; });
    }
    void fill(double r, double g, double b, double a);
    void writePng(const char* path) const;

private:
    int width_, height_;
    cairo_surface_t* surface_;
    cairo_t* context_;
};

// Points the kit at the fonts copied for this build.
void useBuildFonts();

}  // namespace veyra::draw::testing
