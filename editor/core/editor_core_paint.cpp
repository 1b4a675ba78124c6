// The composed frame: the cached background, the live graph, then the widget
// passes and the value-entry field on top.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "draw/gdiplus/linear_gradient_brush.h"
#include "draw/gdiplus/pen.h"
#include "draw/gdiplus/solid_brush.h"
#include "editor/core/editor_core.h"
#include "editor/graph/axis_laws.h"
#include "editor/graph/editor_geometry.h"
#include "editor/graph/node_markers.h"
#include "editor/graph/reduction_area.h"
#include "editor/paint/brand_marks.h"
#include "editor/paint/design_drawing.h"
#include "params/parameter_catalogue.h"
#include "shell/controller/editor_bridge.h"

namespace veyra::kest {

namespace {

using Gdiplus::Color;
using Gdiplus::PointF;
using Gdiplus::RectF;

// Composes the editor picture in bitmaps and copies it to the host's cairo context. paint() picks
// a pixel scale and asks composeFrame() for the frame, which uses two caches: a background rebuilt
// when the pixel size changes, and a frame redrawn on each call from that background plus the
// graph, the widgets and the text field. Drawing is done in design units, which DesignPass scales
// to bitmap pixels. composeFrame() has to size frameCache_ and store backingScale_ before the
// passes run, because paintGraph() and the widget pass derive their pixel scale from them.
constexpr Color kBase{229, 231, 230};
constexpr float kGraphBottom = 550.0f;
constexpr double kGridFrequencies[] = {63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
constexpr int kGridGains[] = {-18, -12, -6, 0, 6, 12, 18};

// The law gives a fraction of the graph's width, so lines, labels and node markers that go through
// here stay aligned on one axis.
float frequencyX(double frequency) {
    const RectF& g = layout::graphRect;
    return static_cast<float>(g.X + g.Width * visual::presentationPosition(frequency));
}

float gainLineY(double valueDb) {
    const RectF& g = layout::graphRect;
    return static_cast<float>(visual::gainY(valueDb, g.Y, g.Height));
}

std::wstring frequencyLabel(double frequency) {
    const int hz = static_cast<int>(frequency);
    // Integer division drops the part below a thousand: 16000 gives "16k" and 250 stays "250", but
    // 2500 would read "2k", so the grid keeps to whole thousands from 1000 up.
    return hz >= 1000 ? std::to_wstring(hz / 1000) + L"k" : std::to_wstring(hz);
}

// Pixels of the view at the given backing scale, or 0 when that cannot be a
// bitmap.
std::uint32_t pixelsOf(int viewUnits, double scale) {
    // A view of 1000 units at scale 1.5 gives 1500 pixels. A NaN product fails both comparisons
    // and so ends as 0, like a size that is too small or too large.
    const double pixels = std::nearbyint(viewUnits * scale);
    return pixels >= 1.0 && pixels <= 8192.0 ? static_cast<std::uint32_t>(pixels) : 0u;
}

// A drawing pass over a bitmap in design units: its own context, cleared,
// anti-aliased, scaled by pixel width / 1000 on both axes.
class DesignPass {
public:
    // context_ is declared before graphics_ because members are initialised in declaration order
    // and graphics_ is built from it.
    explicit DesignPass(const BitmapCache& bitmap, bool clear)
        : context_(cairo_create(bitmap.surface())), graphics_(context_) {
        if (clear) graphics_.Clear(kBase);
        graphics_.SetAntiAlias(true);
        const float unit = static_cast<float>(bitmap.width()) / layout::kDesignWidth;
        graphics_.ScaleTransform(unit, unit);
    }
    ~DesignPass() {
        // Unwinds the saved drawing states while the context they belong to still exists.
        graphics_.Restore(0);
        cairo_destroy(context_);
    }
    // The destructor destroys context_, so a copy would destroy the same context twice.
    DesignPass(const DesignPass&) = delete;
    DesignPass& operator=(const DesignPass&) = delete;

    Gdiplus::Graphics& graphics() noexcept { return graphics_; }

private:
    cairo_t* context_;
    Gdiplus::Graphics graphics_;
};

}  // namespace

cairo_surface_t* EditorCore::composeFrame(double backingScale) {
    // NaN, infinite, zero and negative scales fall back to 1.0, so the size calculation below
    // starts from a usable number.
    const double scale = std::isfinite(backingScale) && backingScale > 0.0 ? backingScale : 1.0;
    backingScale_ = scale;
    const std::uint32_t width = pixelsOf(viewWidth_, scale);
    const std::uint32_t height = pixelsOf(viewHeight_, scale);
    // A null result means there is no frame to show: a side rounds to an unusable size or the
    // bitmap could not be provided. paint() then leaves the host's context untouched.
    if (width == 0 || height == 0 || !frameCache_.ensure(width, height)) return nullptr;

    if (backgroundCache_.width() != width || backgroundCache_.height() != height) {
        // The fill and the markers are drawn for a given pixel scale, so they are dropped together
        // with the background when the pixel size changes.
        reductionFill_.release();
        nodeMarkers_.release();
        if (backgroundCache_.ensure(width, height)) {
            DesignPass pass(backgroundCache_, true);
            buildBackground(pass.graphics());
        }
        if (!backgroundCache_.empty()) cairo_surface_flush(backgroundCache_.surface());
    }

    {
        // The background covers every pixel of the frame, so it is copied
        // in pixel for pixel instead of clearing first.
        const bool haveBackground = !backgroundCache_.empty();
        // Without a background bitmap the frame is cleared to kBase instead, so the graph and
        // widgets still appear, and no pixels of the previous frame show through.
        DesignPass pass(frameCache_, !haveBackground);
        cairo_t* context = pass.graphics().context();
        if (haveBackground) {
            cairo_save(context);
            // DesignPass has already scaled this context. The identity matrix puts one background
            // pixel on one frame pixel, and the restore below brings the design scale back for the
            // passes.
            cairo_identity_matrix(context);
            cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(context, backgroundCache_.surface(), 0.0, 0.0);
            cairo_paint(context);
            cairo_restore(context);
        }
        paintGraph(pass.graphics());
        paintWidgets(pass.graphics());
        // Comes last because the field lies over the value text that the widget pass has just
        // drawn.
        paintTextField(pass.graphics());
    }
    cairo_surface_flush(frameCache_.surface());
    // The surface still belongs to frameCache_, so the caller draws from it and must not destroy
    // it.
    return frameCache_.surface();
}

void EditorCore::paint(cairo_t* context, double backingScale) {
    if (context == nullptr || cairo_status(context) != CAIRO_STATUS_SUCCESS) return;
    // A context that is itself scaled (a HiDPI target) asks for more pixels.
    cairo_matrix_t matrix;
    cairo_get_matrix(context, &matrix);
    const double windowScale = std::isfinite(backingScale) && backingScale > 0.0 ? backingScale : 1.0;
    // A mirrored context has a negative xx, hence the absolute value. With a context scaled by 2
    // and a backing scale of 1, the larger one wins and the frame is composed at 2.
    const double contextScale = std::isfinite(matrix.xx) ? std::abs(matrix.xx) : 0.0;
    cairo_surface_t* frame = composeFrame(std::max(contextScale, windowScale));
    if (frame == nullptr) return;

    cairo_save(context);
    // cairo_save() does not cover the current path, so without this a path left by the caller
    // would become part of the clip.
    cairo_new_path(context);
    cairo_rectangle(context, 0.0, 0.0, viewWidth_, viewHeight_);
    cairo_clip(context);
    // Maps frame pixels back to view units: a 1500 pixel frame in a 1000 unit view is drawn at
    // 2/3. It has to precede setting the source, which takes the matrix in force at that moment,
    // and follow the clip, which is given in view units.
    cairo_scale(context, static_cast<double>(viewWidth_) / frameCache_.width(),
                static_cast<double>(viewHeight_) / frameCache_.height());
    cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(context, frame, 0.0, 0.0);
    cairo_paint(context);
    cairo_restore(context);
}

// Draws what stays the same from frame to frame. composeFrame() calls this only when the pixel
// size changes, so anything that follows a parameter or the pointer belongs in the later passes,
// or it would go stale here.
void EditorCore::buildBackground(Gdiplus::Graphics& g) {
    paint::fill(g, RectF(0, 0, 192, 614), Color(225, 229, 226));
    paint::fill(g, RectF(192, 0, 808, 36), Color(239, 242, 240));
    paint::fill(g, RectF(192, 550, 808, 64), Color(223, 228, 225));
    {
        const Gdiplus::LinearGradientBrush tabs(PointF(192, 36), PointF(224, 36), Color(213, 220, 216),
                                                Color(229, 234, 231));
        g.FillRectangle(&tabs, RectF(192, 36, 32, 514));
    }
    {
        const Gdiplus::Pen panelEdge(Color(179, 187, 184), 1.0f);
        const Gdiplus::Pen tabEdge(Color(178, 190, 183), 1.0f);
        const Gdiplus::Pen footerEdge(Color(176, 187, 181), 1.0f);
        // A pen 1 unit wide centred on 191.5 covers 191 to 192, the last column of the left panel.
        g.DrawLine(&panelEdge, 191.5f, 0.0f, 191.5f, 614.0f);
        g.DrawLine(&tabEdge, 224.0f, 36.0f, 224.0f, kGraphBottom);
        g.DrawLine(&footerEdge, 192.0f, kGraphBottom, 1000.0f, kGraphBottom);
    }

    paint::drawMonogram(g);
    paint::text(g, L"OSTRAMOND", RectF(83, 22, 101, 10), 8.0f, Color(95, 104, 100), false, false,
                paint::Align::left);
    paint::drawLogo(g);

    {
        const std::int32_t depth = g.Save();
        const RectF& graph = layout::graphRect;
        g.IntersectClip(graph);
        const Gdiplus::LinearGradientBrush backdrop(PointF(226, 38), PointF(226, kGraphBottom),
                                                    Color(159, 179, 184), Color(137, 161, 169));
        g.FillRectangle(&backdrop, graph);

        const Gdiplus::Pen grid(Color(28, 255, 255, 255), 1.0f);
        const Color label(242, 248, 248);
        for (const double f : kGridFrequencies) {
            const float x = frequencyX(f);
            g.DrawLine(&grid, x, layout::plotRect.Y, x, kGraphBottom);
            // The box is 48 wide and starts 24 to the left, so the centred label sits on its grid
            // line.
            paint::text(g, frequencyLabel(f), RectF(x - 24.0f, 39.0f, 48.0f, 20.0f), 10.0f, label, false, false,
                        paint::Align::centre);
        }
        const RectF& plot = layout::plotRect;
        for (const int v : kGridGains) {
            const float y = gainLineY(v);
            if (y < plot.Y || y > kGraphBottom) continue;
            g.DrawLine(&grid, plot.X, y, plot.X + plot.Width, y);
            // The clamp keeps the label inside the graph at both ends. A line at y 548 would put
            // the box at 535; it is held at 532, and 532 + 18 ends exactly at kGraphBottom.
            paint::text(g, std::to_wstring(v), RectF(972.0f, std::clamp(y - 13.0f, 63.0f, 532.0f), 26.0f, 18.0f),
                        10.0f, label, false, false, paint::Align::right);
        }
        g.Restore(depth);
    }

    // Fills widgets_ for the caption loop below, which would otherwise run over an old or empty
    // list.
    buildWidgets();
    const Color caption(76, 89, 80);
    for (const Widget& w : widgets_) {
        if (w.kind != WidgetKind::Knob || w.overlay || w.param == param::kStereoLink ||
            w.param == param::kStereoBalance)
            continue;
        const bool leftAligned = w.param == param::kMix || w.param == param::kTrim;
        paint::text(g, w.label, w.labelRect, w.big ? 14.0f : 10.0f, caption, false, false,
                    leftAligned ? paint::Align::left : paint::Align::centre);
    }
}

void EditorCore::paintGraph(Gdiplus::Graphics& g) {
    // Two levels: the clip goes with the inner one, the outer one is where
    // everything returns at the end.
    const std::int32_t outer = g.Save();
    g.Save();
    const RectF& plot = layout::plotRect;
    g.IntersectClip(plot);
    // Bitmap pixels per design unit, handed to the fill and marker caches so they can match the
    // frame's resolution.
    const double unit = frameCache_.width() / static_cast<double>(layout::kDesignWidth);

    if (spectrum_.haveSpectrum()) {
        std::vector<PointF> outline;
        outline.reserve(kDisplayBins + 1);
        reductionOutline(spectrum_.displayed(), outline);
        Gdiplus::GraphicsPath area;
        reductionAreaPath(outline, area);
        const bool soft = bridge_.getRaw(param::kMode) < 0.5f;
        // The tests run in order: an empty area never asks for the fill, and a null fill skips the
        // drawing, leaving the rest of the graph intact.
        if (!area.empty() &&
            reductionFill_.ensure(frameCache_.width(), unit, static_cast<float>(layout::kZeroDbY), kGraphBottom,
                                  soft ? Color(0, 207, 220) : Color(223, 40, 156),
                                  soft ? Color(0, 230, 237) : Color(239, 60, 173)) != nullptr) {
            cairo_t* context = g.context();
            cairo_new_path(context);
            cairo_append_path(context, area.path());
            reductionFill_.fill(context);
        }
    }

    {
        const Gdiplus::Pen fine(Color(18, 255, 255, 255), 0.65f);
        // The grid in the background lies under the reduction area, so fainter lines are drawn
        // again here to stay visible across the fill.
        for (const double f : kGridFrequencies) {
            const float x = frequencyX(f);
            g.DrawLine(&fine, x, plot.Y, x, kGraphBottom);
        }
        const Color label(220, 37, 91, 107);
        for (const int v : kGridGains) {
            const float y = gainLineY(v);
            g.DrawLine(&fine, plot.X, y, plot.X + plot.Width, y);
            // The reduction scale is six times the sensitivity scale: the
            // -6 dB line is 1 dB of reduction.
            if (v < 0)
                paint::text(g, L"\u2212" + std::to_wstring(-v / 6), RectF(935.0f, y - 13.0f, 28.0f, 18.0f), 10.0f,
                            label, false, false, paint::Align::right);
        }
    }

    // The points are reused until curveDirty_ is set again, so a change to a parameter or to the
    // sample rate that leaves the flag alone does not show in the curve.
    if (curveDirty_) {
        RawState raw;
        for (std::size_t i = 0; i < kParameterCount; ++i) raw[i] = bridge_.getRaw(i);
        computeSensitivityCurve(raw, spectrum_.sampleRate(), curvePoints_);
        curveDirty_ = false;
    }
    {
        const Gdiplus::Pen curve(Color(255, 255, 255), 2.8f);
        g.DrawLines(&curve, curvePoints_.data(), kCurvePointCount);
    }

    // Markers come after the curve and in index order, so where two overlap the higher index lies
    // on top.
    for (int node = 0; node < layout::kNodeCount; ++node) {
        const bool selected = node == selectedNode_;
        NodeMarker marker;
        marker.centre = nodePosition(node);
        // An idle marker has radius 10 and a selected one 12.5. Hover adds up to 4 at a hover
        // value of 1, so a selected, hovered node reaches 16.5.
        marker.radius = 4.0f * nodeHover_[node] + (selected ? 12.5f : 10.0f);
        marker.colour = layout::nodeColors[node];
        marker.enabled = bridge_.getRaw(layout::nodeOn[node]) >= 0.5f;
        marker.selected = selected;
        nodeMarkers_.draw(g, node, marker, unit);
    }

    // Undoes the inner save only, which lifts the plot clip so that it cannot trim the baseline
    // along the bottom edge.
    g.Restore(outer + 1);
    {
        const Gdiplus::Pen baseline(Color(150, 255, 255, 255), 1.0f);
        g.DrawLine(&baseline, plot.X, kGraphBottom, plot.X + plot.Width, kGraphBottom);
    }
    g.Restore(outer);
}

PointF EditorCore::nodePosition(int node) const {
    if (node < 0 || node >= layout::kNodeCount) return {};
    const RectF& g = layout::graphRect;
    const float f = std::clamp(bridge_.getRaw(layout::nodeFreq[node]), 20.0f, 20000.0f);
    // Nodes 1 to 4 take their height from bandSens, whose index is one lower; other nodes sit on
    // the 0 dB line. layoutState() uses these positions too, so the widgets and the drawn markers
    // share the same centres.
    const float gain = node >= 1 && node <= 4 ? bridge_.getRaw(layout::bandSens[node - 1]) : 0.0f;
    return {frequencyX(f), static_cast<float>(visual::gainY(gain, g.Y, g.Height))};
}

}  // namespace veyra::kest
