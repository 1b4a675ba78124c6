#pragma once

#include <array>

#include "draw/gdiplus/color.h"
#include "draw/gdiplus/graphics.h"
#include "draw/gdiplus/point_f.h"
#include "editor/paint/bitmap_cache.h"

namespace veyra::kest {

// What one node marker looks like: centre and radius in design units.
struct NodeMarker {
    Gdiplus::PointF centre{};
    float radius = 0.0f;
    Gdiplus::Color colour{};
    bool enabled = false;
    bool selected = false;

    friend bool operator==(const NodeMarker& a, const NodeMarker& b) noexcept {
        return a.centre.X == b.centre.X && a.centre.Y == b.centre.Y && a.radius == b.radius &&
               a.colour == b.colour && a.enabled == b.enabled && a.selected == b.selected;
    }
};

// Draws a marker: an enabled node gets four faint halo discs and a disc in
// its colour, a disabled one a grey disc; both get a light ring.
void drawNodeMarker(Gdiplus::Graphics& graphics, const NodeMarker& marker);

// The six markers, each kept as a bitmap drawn at its exact device position
// and copied in while it does not change. A marker is five translucent fills
// and a stroke, and small fills carry a large fixed cost each, while most
// frames (a live spectrum, nothing touched) show the same markers. Main
// thread.
class NodeMarkerCache {
public:
    // Draws marker `node` onto a context whose user space is design units
    // scaled by `unit` device pixels, through the current clip.
    void draw(Gdiplus::Graphics& graphics, int node, const NodeMarker& marker, double unit);
    void release() noexcept;

private:
    struct Entry {
        BitmapCache bitmap;
        NodeMarker marker{};
        double unit = 0.0;
        int left = 0;  // device position of the bitmap
        int top = 0;
    };
    std::array<Entry, 6> entries_;
};

}  // namespace veyra::kest
