#pragma once

#include <cairo.h>

#include <vector>

#include "draw/gdiplus/point_f.h"
#include "draw/gdiplus/rect_f.h"

namespace Gdiplus {

class FontFamily;
class StringFormat;

// One mutable path in user-space coordinates, kept as Cairo path data so it
// can be handed to the context as is.
class GraphicsPath {
public:
    GraphicsPath() = default;

    // Joined to the path: a move to the first point when the path is empty, a
    // line to it when the current point differs, then the segment.
    void AddLine(float x1, float y1, float x2, float y2);
    void AddLine(PointF a, PointF b) { AddLine(a.X, a.Y, b.X, b.Y); }
    void AddBezier(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);
    // The arc of the ellipse inscribed in the rectangle; degrees, 0 along +x,
    // positive angles and sweeps clockwise on a y-down screen. Joined like a
    // line. Sweeps beyond a full turn are one full turn.
    void AddArc(float x, float y, float width, float height, float startAngle, float sweepAngle);
    // Closed figures of their own.
    void AddEllipse(float x, float y, float width, float height);
    void AddRectangle(const RectF& rect);
    // Appends the other path's figures mapped through the transform.
    void AddPath(const GraphicsPath& other, const cairo_matrix_t& transform);
    void AddPath(const GraphicsPath& other);
    void CloseFigure();
    // Glyph outlines of one line of text whose top (ascent above the
    // baseline) is at origin.Y; the format is not used.
    void AddString(const wchar_t* text, int length, const FontFamily* family, int style,
                   float emSize, PointF origin, const StringFormat* format);

    bool empty() const noexcept { return data_.empty(); }
    void Reset() noexcept;

    // A view of the path for the platform; valid until the path changes.
    const cairo_path_t* path() const noexcept;

private:
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    // Move or line to (x, y) as the join rule asks.
    void joinTo(double x, double y);
    void appendUnitArc(const cairo_matrix_t& toUser, double startRad, double sweepRad, bool join);
    void appendData(const cairo_path_t& path, const cairo_matrix_t* transform);

    std::vector<cairo_path_data_t> data_;
    double currentX_ = 0.0, currentY_ = 0.0;
    double figureX_ = 0.0, figureY_ = 0.0;
    mutable cairo_path_t view_{CAIRO_STATUS_SUCCESS, nullptr, 0};
};

}  // namespace Gdiplus
