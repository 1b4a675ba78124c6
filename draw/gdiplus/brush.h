#pragma once

#include <cairo.h>

namespace Gdiplus {

// Paints the interior (non-zero winding) or the stroke of a path given in the
// context's current user space. Each brush builds its platform pattern afresh
// for every call; nothing is cached.
class Brush {
public:
    virtual ~Brush() = default;

    virtual void fill(cairo_t* context, const cairo_path_t* path) const;

    // Paints the stroke of the path with the line width, caps and joins
    // already set on the context, so any brush can paint a pen's stroke.
    virtual void strokeWith(cairo_t* context, const cairo_path_t* path) const;

protected:
    Brush() = default;
    Brush(const Brush&) = default;
    Brush& operator=(const Brush&) = default;

    // A new reference, or null when the brush paints nothing.
    virtual cairo_pattern_t* createPattern() const = 0;

private:
    void paint(cairo_t* context, const cairo_path_t* path, bool stroke) const;
};

}  // namespace Gdiplus
