/*
 * Builds a path as one flat array of Cairo path data that a context can replay. The Add methods
 * work out points and pass them to moveTo, lineTo, curveTo and CloseFigure, which append elements
 * and keep the current point and the figure's start in step. Other paths and glyph outlines enter
 * through appendData, which replays them through the same four. path() lends the array out without
 * copying it.
 */
#include "draw/gdiplus/graphics_path.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "draw/gdiplus/font.h"
#include "draw/gdiplus/string_format.h"
#include "draw/text/text_line.h"

namespace Gdiplus {

namespace {

// An element is this header followed by its points. The length counts the header too, hence 2 for
// a move or line, 4 for a curve and 1 for a close.
cairo_path_data_t header(cairo_path_data_type_t type, int length) {
    cairo_path_data_t d;
    d.header.type = type;
    d.header.length = length;
    return d;
}

cairo_path_data_t point(double x, double y) {
    cairo_path_data_t d;
    d.point.x = x;
    d.point.y = y;
    return d;
}

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

}  // namespace

void GraphicsPath::Reset() noexcept {
    data_.clear();
    currentX_ = currentY_ = figureX_ = figureY_ = 0.0;
}

// Refills the one view_ held by this object, so pointers from earlier calls see the new values.
// num_data counts array entries rather than segments: a move and a line make 4. The const_cast is
// there because Cairo's field is not const.
const cairo_path_t* GraphicsPath::path() const noexcept {
    view_.status = CAIRO_STATUS_SUCCESS;
    view_.data = data_.empty() ? nullptr : const_cast<cairo_path_data_t*>(data_.data());
    view_.num_data = static_cast<int>(data_.size());
    return &view_;
}

// Also records the figure's start, which lineTo and curveTo leave alone so that CloseFigure can
// return to it.
void GraphicsPath::moveTo(double x, double y) {
    data_.push_back(header(CAIRO_PATH_MOVE_TO, 2));
    data_.push_back(point(x, y));
    currentX_ = figureX_ = x;
    currentY_ = figureY_ = y;
}

void GraphicsPath::lineTo(double x, double y) {
    data_.push_back(header(CAIRO_PATH_LINE_TO, 2));
    data_.push_back(point(x, y));
    currentX_ = x;
    currentY_ = y;
}

void GraphicsPath::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    data_.push_back(header(CAIRO_PATH_CURVE_TO, 4));
    data_.push_back(point(x1, y1));
    data_.push_back(point(x2, y2));
    data_.push_back(point(x3, y3));
    currentX_ = x3;
    currentY_ = y3;
}

void GraphicsPath::joinTo(double x, double y) {
    // The comparison is exact, so a start that differs from the current point by mere rounding
    // still gets its own tiny line.
    if (data_.empty())
        moveTo(x, y);
    else if (x != currentX_ || y != currentY_)
        lineTo(x, y);
}

void GraphicsPath::AddLine(float x1, float y1, float x2, float y2) {
    joinTo(x1, y1);
    lineTo(x2, y2);
}

void GraphicsPath::AddBezier(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                             float y4) {
    joinTo(x1, y1);
    curveTo(x2, y2, x3, y3, x4, y4);
}

// The arc on the unit circle (angles measured towards +y, which is clockwise
// on a y-down screen) in cubic pieces of at most a quarter turn, mapped to
// user space.
void GraphicsPath::appendUnitArc(const cairo_matrix_t& toUser, double startRad, double sweepRad,
                                 bool join) {
    // The lambda takes its coordinates by value because Cairo transforms them in place.
    auto map = [&toUser](double ux, double uy) {
        cairo_matrix_transform_point(&toUser, &ux, &uy);
        return std::pair{ux, uy};
    };
    auto [sx, sy] = map(std::cos(startRad), std::sin(startRad));
    if (join)
        joinTo(sx, sy);
    else
        moveTo(sx, sy);

    // A half turn gives 2 pieces and a full turn 4. Taking off 1e-9 stops a quotient a hair above
    // a whole number from adding a piece, and the minimum of 1 keeps a zero sweep from dividing by
    // zero.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(sweepRad) /
                                                              (std::numbers::pi / 2) - 1e-9)));
    const double step = sweepRad / pieces;
    // Distance of the control points from the ends of a piece, on the unit circle; about 0.5523
    // for a quarter turn. A negative sweep makes k negative, which turns the control points to the
    // other side as well.
    const double k = 4.0 / 3.0 * std::tan(step / 4.0);
    double a = startRad;
    for (int i = 0; i < pieces; ++i) {
        const double b = a + step;
        const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        // (-sa, ca) is the tangent at the piece's start. The first control point goes forward
        // along it, and the second goes back from the end along the tangent there, so neighbouring
        // pieces meet smoothly.
        auto [x1, y1] = map(ca - k * sa, sa + k * ca);
        auto [x2, y2] = map(cb + k * sb, sb - k * cb);
        auto [x3, y3] = map(cb, sb);
        curveTo(x1, y1, x2, y2, x3, y3);
        a = b;
    }
}

void GraphicsPath::AddArc(float x, float y, float width, float height, float startAngle,
                          float sweepAngle) {
    if (!std::isfinite(startAngle) || !std::isfinite(sweepAngle)) return;
    const double sweep = std::clamp(static_cast<double>(sweepAngle), -360.0, 360.0);
    cairo_matrix_t toUser;
    cairo_matrix_init_translate(&toUser, x + width / 2.0, y + height / 2.0);
    // The scale applies before the translation, so the unit circle is stretched and then moved to
    // the centre: for x 10, y 20, width 40, height 20, angle 0 lands at (50, 30). Angles are
    // measured before the stretch, so 45 degrees in an oblong rectangle is not a 45 degree
    // direction on screen.
    cairo_matrix_scale(&toUser, width / 2.0, height / 2.0);
    appendUnitArc(toUser, startAngle * kRadiansPerDegree, sweep * kRadiansPerDegree, true);
}

void GraphicsPath::AddEllipse(float x, float y, float width, float height) {
    cairo_matrix_t toUser;
    cairo_matrix_init_translate(&toUser, x + width / 2.0, y + height / 2.0);
    cairo_matrix_scale(&toUser, width / 2.0, height / 2.0);
    // Join is false, so no line runs from an earlier figure to the ellipse.
    appendUnitArc(toUser, 0.0, 2.0 * std::numbers::pi, false);
    CloseFigure();
}

void GraphicsPath::AddRectangle(const RectF& r) {
    moveTo(r.X, r.Y);
    // Adding in double keeps the far edges from being rounded to float.
    lineTo(static_cast<double>(r.X) + r.Width, r.Y);
    lineTo(static_cast<double>(r.X) + r.Width, static_cast<double>(r.Y) + r.Height);
    lineTo(r.X, static_cast<double>(r.Y) + r.Height);
    CloseFigure();
}

void GraphicsPath::CloseFigure() {
    if (data_.empty()) return;
    data_.push_back(header(CAIRO_PATH_CLOSE_PATH, 1));
    // A closed figure leaves its start as the current point; what follows
    // begins a new figure there.
    moveTo(figureX_, figureY_);
}

// Replays another path's elements through the member functions, which keeps the current point and
// figure start correct. A close brings its own move through CloseFigure, so a move following it in
// the source merely repeats that point.
void GraphicsPath::appendData(const cairo_path_t& path, const cairo_matrix_t* transform) {
    for (int i = 0; i < path.num_data; i += path.data[i].header.length) {
        const cairo_path_data_t& h = path.data[i];
        double p[3][2] = {};
        // Number of points after the header: three for a curve, none for a close, one for a move
        // or line.
        const int n = h.header.type == CAIRO_PATH_CURVE_TO ? 3
                      : h.header.type == CAIRO_PATH_CLOSE_PATH ? 0
                                                               : 1;
        for (int j = 0; j < n; ++j) {
            p[j][0] = path.data[i + 1 + j].point.x;
            p[j][1] = path.data[i + 1 + j].point.y;
            if (transform != nullptr) cairo_matrix_transform_point(transform, &p[j][0], &p[j][1]);
        }
        switch (h.header.type) {
        case CAIRO_PATH_MOVE_TO: moveTo(p[0][0], p[0][1]); break;
        case CAIRO_PATH_LINE_TO: lineTo(p[0][0], p[0][1]); break;
        case CAIRO_PATH_CURVE_TO: curveTo(p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1]); break;
        case CAIRO_PATH_CLOSE_PATH: CloseFigure(); break;
        }
        // A length of 0 would leave i where it is and the loop would never end.
        if (h.header.length <= 0) break;
    }
}

void GraphicsPath::AddPath(const GraphicsPath& other, const cairo_matrix_t& transform) {
    // Appending to data_ can reallocate it while the view still points at the old storage, so a
    // path added to itself is read from a copy.
    if (&other == this) {
        const GraphicsPath copy = other;
        appendData(*copy.path(), &transform);
    } else {
        appendData(*other.path(), &transform);
    }
}

void GraphicsPath::AddPath(const GraphicsPath& other) {
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    AddPath(other, identity);
}

void GraphicsPath::AddString(const wchar_t* text, int length, const FontFamily* family, int style,
                             float emSize, PointF origin, const StringFormat* /*format*/) {
    const PlatformFont platform =
        font(family != nullptr ? family->name().c_str() : L"", emSize, style);
    if (!platform) return;
    const std::string utf8 = veyra::draw::detail::preparedText(text, length);

    // Outlines come out of a throwaway context in plain user space.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    // One pixel is enough, since this context just gathers an outline and nothing is painted.
    cairo_t* context = cairo_create(scratch);
    {
        veyra::draw::detail::TextLine line(nullptr, platform.get(), utf8);
        if (line.ok()) {
            // The line's top, ascent above its baseline, sits at origin.Y.
            cairo_move_to(context, origin.X, origin.Y + line.metrics().ascent);
            line.appendOutline(context);
            // The copy belongs to this function and is destroyed below whether or not it
            // succeeded; appendData has taken the points over by then.
            cairo_path_t* outline = cairo_copy_path(context);
            if (outline != nullptr && outline->status == CAIRO_STATUS_SUCCESS)
                appendData(*outline, nullptr);
            cairo_path_destroy(outline);
        }
    }
    cairo_destroy(context);
    cairo_surface_destroy(scratch);
}

}  // namespace Gdiplus
