/*
 * Paints graph nodes as discs with a ring and keeps the finished pictures for reuse.
 * NodeMarkerCache::draw compares the marker and scale with those stored for the node, redraws the
 * bitmap only when they differ, and then copies it to the frame. Both the bitmap and the direct
 * fallback are painted by drawNodeMarker, so they share one description of the look.
 */
#include "editor/graph/node_markers.h"

#include <cmath>

#include "draw/gdiplus/pen.h"
#include "draw/gdiplus/solid_brush.h"

namespace veyra::kest {

namespace {

// Outermost halo plus half the widest ring and a pixel for the edge.
constexpr float kReach = 4.8f + 1.05f;

}  // namespace

void drawNodeMarker(Gdiplus::Graphics& g, const NodeMarker& m) {
    const Gdiplus::PointF c = m.centre;
    auto disc = [&](Gdiplus::Color colour, float radius) {
        const Gdiplus::SolidBrush brush(colour);
        g.FillEllipse(&brush, c.X - radius, c.Y - radius, 2.0f * radius, 2.0f * radius);
    };
    const float r = m.radius;
    if (m.enabled) {
        // The halos overlap, so the tint builds up inwards: a point between r and r + 1.2 lies
        // under all four.
        disc(m.colour.withAlpha(15), r + 4.8f);
        disc(m.colour.withAlpha(13), r + 3.6f);
        disc(m.colour.withAlpha(11), r + 2.4f);
        disc(m.colour.withAlpha(9), r + 1.2f);
        disc(m.colour, r);
    } else {
        disc(Gdiplus::Color(170, 181, 175), r);
    }
    // The stroke is centred on the disc's edge, so half its width lies outside r: 1.05 for a
    // selected node.
    const Gdiplus::Pen ring(Gdiplus::Color(250, 253, 250), m.selected ? 2.1f : 1.6f);
    g.DrawEllipse(&ring, c.X - r, c.Y - r, 2.0f * r, 2.0f * r);
}

void NodeMarkerCache::draw(Gdiplus::Graphics& graphics, int node, const NodeMarker& marker, double unit) {
    if (node < 0 || node >= static_cast<int>(entries_.size())) return;
    Entry& e = entries_[node];
    // The comparison is exact, so even a move by a fraction of a pixel redraws the bitmap with the
    // right edge smoothing.
    const bool fresh = !e.bitmap.empty() && e.marker == marker && e.unit == unit;
    if (!fresh) {
        // In device pixels: radius 10 at unit 2 gives 15.85 * 2 + 1 = 32.7. A centre at X = 100
        // then spans 167 to 233, a bitmap 66 wide.
        const double reach = (marker.radius + kReach) * unit + 1.0;
        const double left = std::floor(marker.centre.X * unit - reach);
        const double top = std::floor(marker.centre.Y * unit - reach);
        const double right = std::ceil(marker.centre.X * unit + reach);
        const double bottom = std::ceil(marker.centre.Y * unit + reach);
        // The tests run in order, so the conversions to unsigned are reached only with finite
        // edges.
        const bool drawable = std::isfinite(left) && std::isfinite(top) && std::isfinite(right) &&
                              std::isfinite(bottom) && std::abs(left) < 1e6 && std::abs(top) < 1e6 &&
                              e.bitmap.ensure(static_cast<std::uint32_t>(right - left),
                                              static_cast<std::uint32_t>(bottom - top));
        if (!drawable) {
            // Without this the old picture could pass as fresh once its marker came back.
            e.bitmap.release();
            drawNodeMarker(graphics, marker);
            return;
        }
        // The same device geometry as drawing straight into the frame: only
        // whole pixels of offset, so the copy needs no resampling.
        cairo_t* context = cairo_create(e.bitmap.surface());
        // Starts from full transparency, so that nothing of an earlier marker shows around the new
        // one.
        cairo_set_operator(context, CAIRO_OPERATOR_CLEAR);
        cairo_paint(context);
        cairo_set_operator(context, CAIRO_OPERATOR_OVER);
        cairo_translate(context, -left, -top);
        {
            // The inner block ends the wrapper's life before its context is destroyed.
            Gdiplus::Graphics g(context);
            g.SetAntiAlias(true);
            g.ScaleTransform(static_cast<float>(unit), static_cast<float>(unit));
            drawNodeMarker(g, marker);
        }
        cairo_destroy(context);
        cairo_surface_flush(e.bitmap.surface());
        e.marker = marker;
        e.unit = unit;
        e.left = static_cast<int>(left);
        e.top = static_cast<int>(top);
    }

    cairo_t* context = graphics.context();
    if (context == nullptr) return;
    cairo_save(context);
    // The stored offsets are device pixels, so the design scale must be off during the copy; the
    // clip still applies. A translation in the caller's matrix would be ignored too, so that
    // matrix must be the plain scale by unit.
    cairo_identity_matrix(context);
    cairo_set_source_surface(context, e.bitmap.surface(), e.left, e.top);
    cairo_new_path(context);
    cairo_rectangle(context, e.left, e.top, e.bitmap.width(), e.bitmap.height());
    cairo_fill(context);
    cairo_restore(context);
}

// The stored markers and units stay as they were; draw tests for an empty bitmap before it relies
// on them.
void NodeMarkerCache::release() noexcept {
    for (Entry& e : entries_) e.bitmap.release();
}

}  // namespace veyra::kest
