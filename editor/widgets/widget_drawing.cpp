/*
 * Paints a built widget list in layers, from the main widgets up to an open drop-down list.
 * paintWidgetPasses walks the same list once for each visible layer, widgetPass assigns a widget
 * to its layer, and drawWidget picks the drawing routine by kind. Knob positions and value texts
 * are read from the bridge while drawing, whereas the active flags were set when the list was
 * built. Standard knobs are kept as bitmaps in a cache that outlives the frame and is redrawn when
 * its key changes. Transform changes are saved and undone widget by widget, so the drawing order
 * does not affect coordinates.
 */
#include "editor/widgets/widget_drawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "draw/controls/draw_button.h"
#include "draw/controls/draw_knob.h"
#include "draw/gdiplus/path_gradient_brush.h"
#include "editor/core/editor_core.h"
#include "editor/graph/editor_geometry.h"
#include "editor/paint/design_drawing.h"
#include "editor/widgets/knob_image_cache.h"
#include "params/parameter_catalogue.h"
#include "shell/controller/editor_bridge.h"

namespace veyra::kest {

namespace {

using Gdiplus::Color;
using Gdiplus::Graphics;
using Gdiplus::Pen;
using Gdiplus::PointF;
using Gdiplus::RectF;
using paint::Align;

constexpr Color kWhite{255, 255, 255};
constexpr Color kCaption{76, 89, 80};
constexpr Color kValueText{59, 72, 64};
constexpr Color kKnobTicks{111, 119, 114};
constexpr Color kFocus{0, 123, 131};
// Row height of the open list. The layout places the clickable rows with its own constant of the
// same value, so the two must change together or the hover highlight and the hit areas drift
// apart.
constexpr float kItemHeight = 26.0f;

// Angles run counter-clockwise with y up, but the drawing's y axis points down, hence the minus on
// the sine. Radius 10 at 90 degrees ends 10 units above the centre.
PointF polar(PointF centre, double radius, double degrees) {
    const double a = degrees * std::numbers::pi / 180.0;
    return {static_cast<float>(centre.X + radius * std::cos(a)), static_cast<float>(centre.Y - radius * std::sin(a))};
}

void radialLine(Graphics& g, const Pen& pen, PointF centre, double from, double to, double degrees) {
    const PointF a = polar(centre, from, degrees);
    const PointF b = polar(centre, to, degrees);
    g.DrawLine(&pen, a.X, a.Y, b.X, b.Y);
}

// Of the eleven ticks 0 to 10, this picks 0, 5 and 10: both ends and the middle of the travel.
bool isMajorTick(int i) { return i % 5 == 0; }

// The shared knob, a soft highlight on its face, a reflection along its upper
// left rim and the editor's own finer scale.
void drawKnobArtwork(Graphics& g, const Widget& w, double n) {
    const float cx = w.centre.X;
    const float cy = w.centre.Y;
    const float r = w.radius;
    design::win::drawKnob(g, cx, cy, r, n, w.role, w.big);

    // The ellipse and the brush share the same bounds, so the gradient reaches its edge colour
    // exactly at the rim. The gradient's centre sits up and to the left, which places the light
    // there.
    const float hr = 0.91f * r;
    const Gdiplus::PathGradientBrush highlight(cx - hr, cy - hr, 2 * hr, 2 * hr, {cx - 0.36f * r, cy - 0.55f * r},
                                               kWhite.withAlpha(40), kWhite.withAlpha(0));
    g.FillEllipse(&highlight, cx - hr, cy - hr, 2 * hr, 2 * hr);

    // The pen scales with the knob but stays at least 0.55 units wide. The floor applies below a
    // radius of about 61: the Depth knob's 57 would give 0.513 and gets 0.55.
    const Pen reflection(kWhite.withAlpha(75), std::max(0.009f * r, 0.55f));
    // These angles run clockwise from +x, unlike those of knobAngle: the arc starts just above the
    // left side and ends at 300 degrees, to the upper right.
    g.DrawArc(&reflection, cx - 0.9f * r, cy - 0.9f * r, 1.8f * r, 1.8f * r, 190.0f, 110.0f);

    // Tick lengths are given for a knob of radius d and scaled by r / d. At radius 24 a major tick
    // runs from 24 * 45 / 40 = 27 to 24 * 55 / 40 = 33, and a minor one starts at 29.4. The pen
    // widths below do not scale.
    const double d = w.big ? 60.0 : 40.0;
    const double reach = w.big ? 78.0 : 55.0;
    const Pen major(kKnobTicks, 1.1f);
    const Pen minor(kKnobTicks, 0.8f);
    for (int i = 0; i <= 10; ++i) {
        const double b = isMajorTick(i) ? 10.0 : 6.0;
        radialLine(g, isMajorTick(i) ? major : minor, w.centre, r * (reach - b) / d, r * reach / d,
                   knobAngle(i / 10.0));
    }
}

// A standard knob is one blit of its cached bitmap. The bitmap is aligned to
// whole device pixels so that the blit does not resample it.
void drawStandardKnob(Graphics& g, const Widget& w, double n, const WidgetPaintState& state) {
    const double ps = state.pixelScale;
    // The cache hands out slot 0 for an index out of range, so such a knob must not reach it or it
    // would overwrite another parameter's bitmap. The negated comparisons also catch NaN. These
    // cases draw straight to the target, without the cache.
    if (!(ps > 0.0) || !std::isfinite(ps) || w.param >= kParameterCount || !(w.radius > 0.0f)) {
        drawKnobArtwork(g, w, n);
        return;
    }
    const double r = w.radius;
    // The corner is rounded down to a device pixel, and the two extra pixels in the side make up
    // for that shift. With centre 49, radius 24 and 1.5 pixels per unit, 5.1 becomes pixel 5 and
    // the side is 137 + 2 = 139 pixels, ending at 144, beyond the 141.9 needed.
    const double originX = std::floor((w.centre.X - 1.9 * r) * ps) / ps;
    const double originY = std::floor((w.centre.Y - 1.9 * r) * ps) / ps;
    const double side = std::ceil(3.8 * r * ps) + 2.0;
    const RectF square{static_cast<float>(originX), static_cast<float>(originY), static_cast<float>(side / ps),
                       static_cast<float>(side / ps)};

    KnobImageEntry& entry = state.knobs.entry(w.param);
    // Exact comparison is right here, because the entry stores the very numbers it was drawn with.
    // The centre is not part of the key: the layout gives each standard knob a fixed one. A knob
    // that moves between frames would need it added.
    const bool current = !entry.bitmap.empty() && entry.value == n && entry.pixelScale == ps &&
                         entry.radius == w.radius && entry.role == w.role && entry.big == w.big;
    if (!current) {
        const auto pixels = static_cast<std::uint32_t>(side);
        // Without a bitmap the knob is still drawn directly. Positions lie in 0..1, so a stored -1
        // cannot match and the next frame tries again.
        if (!entry.bitmap.ensure(pixels, pixels)) {
            entry.value = -1.0;
            drawKnobArtwork(g, w, n);
            return;
        }
        cairo_t* context = cairo_create(entry.bitmap.surface());
        {
            // The inner scope ends the Graphics object before the context it draws on is
            // destroyed.
            Graphics bitmap(context);
            // A transparent start lets the background show around the knob and removes whatever
            // the bitmap held for an earlier value.
            bitmap.Clear(Color(0, 0, 0, 0));
            bitmap.SetAntiAlias(true);
            // Scale comes before translate because each call applies ahead of the earlier ones: a
            // point is first moved relative to the square's corner, then scaled to pixels. The
            // corner lands on pixel 0, and the knob centre from the example at 68.5.
            bitmap.ScaleTransform(static_cast<float>(ps), static_cast<float>(ps));
            bitmap.TranslateTransform(-square.X, -square.Y);
            bitmap.IntersectClip(square);
            drawKnobArtwork(bitmap, w, n);
        }
        cairo_destroy(context);
        // Finishes pending drawing so that the surface's pixels are complete before it is used as
        // an image.
        cairo_surface_flush(entry.bitmap.surface());
        // The key is stored after the drawing is done, so it describes pixels that exist.
        entry.value = n;
        entry.pixelScale = ps;
        entry.radius = w.radius;
        entry.role = w.role;
        entry.big = w.big;
        state.knobs.countRedraw();
    }
    // The square is side / ps units wide, which at ps pixels per unit is the bitmap's own size.
    g.DrawImage(entry.bitmap.surface(), square);
}

// The node panel's small knob, drawn afresh each time at a fixed size; the widget's radius is not
// read. The white disc of radius 17.2 leaves a 1.4-unit ring around the face of 15.8.
void drawOverlayKnob(Graphics& g, const Widget& w, double n, int selectedNode) {
    const PointF c = w.centre;
    const Gdiplus::SolidBrush white(kWhite);
    g.FillEllipse(&white, c.X - 17.2f, c.Y - 17.2f, 34.4f, 34.4f);
    // The face takes the selected node's colour. The clamp keeps the index within the six nodes
    // even when none is selected.
    const Gdiplus::SolidBrush face(layout::nodeColors[static_cast<std::size_t>(std::clamp(selectedNode, 0, 5))]);
    g.FillEllipse(&face, c.X - 15.8f, c.Y - 15.8f, 31.6f, 31.6f);
    const Color tick{229, 233, 233};
    const Pen major(tick, 0.68f);
    const Pen minor(tick, 0.5f);
    for (int i = 0; i <= 10; ++i)
        radialLine(g, isMajorTick(i) ? major : minor, c, isMajorTick(i) ? 18.0 : 19.6, 22.0, knobAngle(i / 10.0));
    const Pen pointer(kWhite, 2.0f);
    radialLine(g, pointer, c, 9.2, 14.8, knobAngle(n));
}

// Mix and Trim have their texts to the right of the knob, so these start at the left edge; other
// knobs have them centred above and below.
Align knobAlignment(std::size_t param) {
    return param == param::kMix || param == param::kTrim ? Align::left : Align::centre;
}

void drawKnobWidget(Graphics& g, const Widget& w, bool dark, const WidgetPaintState& state) {
    const double n = knobPosition(state.bridge.getNormalized(w.param));
    if (w.overlay)
        drawOverlayKnob(g, w, n, state.layout.selectedNode);
    else
        drawStandardKnob(g, w, n, state);

    // Caption and value share one alignment. The popup and node panels are filled again on each
    // paint, so captions in the background beneath them would be covered.
    const Align align = knobAlignment(w.param);
    // Other captions are part of the static background.
    if (w.overlay || w.param == param::kStereoLink || w.param == param::kStereoBalance)
        paint::text(g, w.label, w.labelRect, w.big ? 14.0f : 10.0f, dark ? kWhite : kCaption, false, false, align);
    // The first match wins: a big knob gets 20, an overlay knob 11, Mix and Trim with radius 14
    // get 12, and the knobs of radius 21 or 24 get 13.
    const float size = w.big ? 20.0f : w.overlay ? 11.0f : w.radius <= 14.0f ? 12.0f : 13.0f;
    paint::text(g, displayText(state.bridge, w.param), w.valueRect, size, dark ? kWhite : kValueText, false, w.big,
                align);
}

void drawButtonWidget(Graphics& g, const Widget& w) {
    // The scale is a divisor below; this also rejects NaN.
    if (!(w.scale > 0.0f)) return;
    const std::int32_t depth = g.Save();
    g.TranslateTransform(w.rect.X, w.rect.Y);
    g.ScaleTransform(w.scale, w.scale);
    // The button is drawn 34 units tall and shrunk by the transform. A 64 by 27.2 rectangle at
    // scale 0.8 becomes 80 by 34 here, so text and borders shrink along with it.
    design::win::drawButton(g, {0.0f, 0.0f, w.rect.Width / w.scale, 34.0f}, w.label.c_str(), w.role, w.active);
    g.Restore(depth);
}

// Icons are drawn in a 24-unit box mapped onto the widget inset by 2.
std::int32_t enterIconBox(Graphics& g, const RectF& rect) {
    // The caller must pass the returned depth to Restore. For the layout's 28-unit icons the scale
    // is 24 / 24 = 1, so pen widths keep their nominal size.
    const std::int32_t depth = g.Save();
    g.TranslateTransform(rect.X + 2.0f, rect.Y + 2.0f);
    g.ScaleTransform((rect.Width - 4.0f) / 24.0f, (rect.Height - 4.0f) / 24.0f);
    return depth;
}

void drawSymbolToggle(Graphics& g, const Widget& w, bool dark) {
    Color colour{123, 137, 128};
    if (dark)
        colour = w.active ? layout::cyan : Color{184, 192, 197};
    else if (w.active)
        colour = w.param == param::kSidechain ? Color{17, 155, 65} : Color{0, 124, 132};
    const std::int32_t depth = enterIconBox(g, w.rect);
    const Pen pen(colour, 1.8f, 1);
    if (w.symbol == Symbol::Power) {
        // The arc covers 276 degrees and leaves a gap of 84 centred on the top, through which the
        // vertical stroke passes.
        g.DrawArc(&pen, 3.5f, 3.5f, 17.0f, 17.0f, -48.0f, 276.0f);
        g.DrawLine(&pen, 12.0f, 2.0f, 12.0f, 12.0f);
    } else if (w.symbol == Symbol::Listen) {
        // The upper half circle is the headband; the two short lines join its ends to the rounded
        // cups below.
        g.DrawArc(&pen, 4.0f, 3.0f, 16.0f, 16.0f, 180.0f, 180.0f);
        g.DrawLine(&pen, 4.0f, 11.0f, 4.0f, 14.0f);
        g.DrawLine(&pen, 20.0f, 11.0f, 20.0f, 14.0f);
        for (const RectF cup : {RectF{3.0f, 12.0f, 4.0f, 9.0f}, RectF{17.0f, 12.0f, 4.0f, 9.0f}}) {
            Gdiplus::GraphicsPath path;
            paint::roundedPath(path, cup, 1.8f);
            g.DrawPath(&pen, &path);
        }
    }
    g.Restore(depth);
}

// Compares ids rather than addresses, since the list is rebuilt and a widget's place in memory
// means nothing from one build to the next.
bool focusShownOn(const Widget& w, const WidgetPaintState& state) {
    return state.focusVisible && w.enabled && w.id == state.focusId;
}

// The sidechain tab stays green while the external sidechain is on, even with its popup closed.
// That colour takes precedence over the highlight, which then changes just the background.
void drawSideTab(Graphics& g, const Widget& w, const WidgetPaintState& state) {
    const bool engaged = w.value == static_cast<float>(layout::kSidechainPopup) &&
                         state.bridge.getRaw(param::kSidechain) >= 0.5f;
    const bool hovered = contains(w.rect, state.pointer);
    const bool focused = focusShownOn(w, state);
    const bool highlighted = w.active || hovered || focused;

    Color label = layout::muted;
    if (engaged) {
        label = Color{24, 138, 60};
        if (highlighted) paint::fill(g, w.rect, Color{221, 237, 224});
    } else if (highlighted) {
        paint::fill(g, w.rect, Color{224, 237, 232});
        label = Color{0, 123, 131};
    }

    const bool strong = w.active || engaged;
    const std::int32_t depth = g.Save();
    // With the origin at the tab's centre, a quarter turn counter-clockwise makes the text read
    // upwards. A tab of 31 by 95 gives a text rectangle from (-47.5, -15.5), 95 wide and 31 high.
    g.TranslateTransform(w.rect.X + w.rect.Width / 2.0f, w.rect.Y + w.rect.Height / 2.0f);
    g.RotateTransform(-90.0f);
    // Rotated, the tab's height is the line's width.
    const RectF rotated{-w.rect.Height / 2.0f, -w.rect.Width / 2.0f, w.rect.Height, w.rect.Width};
    paint::text(g, w.label, rotated, 11.0f, label, strong || hovered || focused, false, Align::centre);

    // Hover and focus are left out of the measured style, so the underline keeps its length when
    // the pointer enters the tab.
    const Gdiplus::Font font(Gdiplus::font(L"Segoe UI", 11.0f, strong ? 1 : 0), 11.0f);
    RectF measured{};
    g.MeasureString(w.label.c_str(), static_cast<int>(w.label.size()), &font, {0.0f, 0.0f}, nullptr, &measured);
    // Half the underline's length: 92 percent of the text in total, but at most 86 percent of the
    // tab's height. In the turned axes, y = 8.5 lies to the right of the tab's centre line.
    const float d = std::min(0.46f * measured.Width, 0.43f * w.rect.Height);
    const Pen underline(label, strong ? 1.5f : 1.0f);
    g.DrawLine(&underline, -d, 8.5f, d, 8.5f);
    g.Restore(depth);
}

void drawDropdownField(Graphics& g, const Widget& w, bool dark, const WidgetPaintState& state) {
    const RectF& r = w.rect;
    paint::rounded(g, r, dark ? Color{62, 68, 73} : kWhite, 3.0f);
    paint::outline(g, r, dark ? Color{121, 129, 135} : Color{186, 198, 191}, 3.0f);
    // The text ends 18 units before the right edge to leave room for the chevron. In a field 124
    // wide it spans 6 to 106, and the chevron 109 to 115.
    paint::text(g, displayText(state.bridge, w.param), {r.X + 6.0f, r.Y, r.Width - 24.0f, r.Height},
                dark ? 10.0f : 11.0f, dark ? kWhite : layout::ink, false, false, Align::left);
    const PointF c{r.X + r.Width - 12.0f, r.Y + r.Height / 2.0f};
    const Pen chevron(dark ? kWhite : layout::muted, 1.3f);
    g.DrawLine(&chevron, c.X - 3.0f, c.Y - 2.0f, c.X, c.Y + 1.0f);
    g.DrawLine(&chevron, c.X, c.Y + 1.0f, c.X + 3.0f, c.Y - 2.0f);
}

// One stroke for the whole arrow, so that a faded arrow stays evenly faded
// where its strokes meet (a retraced segment adds no coverage).
void drawHistoryArrow(Graphics& g, const Widget& w) {
    const Color colour = Color{113, 133, 123}.withAlpha(w.enabled ? 255 : 75);
    const std::int32_t depth = enterIconBox(g, w.rect);
    Gdiplus::GraphicsPath arrow;
    if (w.kind == WidgetKind::Undo) {
        // The head goes out to both tips from (3, 7), then the shaft runs to (13, 7), exactly
        // where the arc starts. The path stays connected, so changing one end point means changing
        // its neighbour.
        arrow.AddLine(8.0f, 2.0f, 3.0f, 7.0f);
        arrow.AddLine(3.0f, 7.0f, 8.0f, 12.0f);
        arrow.AddLine(3.0f, 7.0f, 13.0f, 7.0f);
        arrow.AddArc(6.0f, 7.0f, 14.0f, 14.0f, -90.0f, 180.0f);
    } else {
        // The mirror image about x = 12, built from the arc's lower end so that the arc finishes
        // at (11, 7), where the shaft begins.
        arrow.AddArc(4.0f, 7.0f, 14.0f, 14.0f, 90.0f, 180.0f);
        arrow.AddLine(11.0f, 7.0f, 21.0f, 7.0f);
        arrow.AddLine(21.0f, 7.0f, 16.0f, 2.0f);
        arrow.AddLine(21.0f, 7.0f, 16.0f, 12.0f);
    }
    const Pen pen(colour, 1.8f, 1);
    g.DrawPath(&pen, &arrow);
    g.Restore(depth);
}

// A knob's rectangle also takes in its ticks and value text, so its bar goes under the caption
// instead. For Depth that is x 8, y 158, width 176.
void drawFocusBar(Graphics& g, const Widget& w, bool dark) {
    RectF bar{w.rect.X + 4.0f, w.rect.Y + w.rect.Height + 2.0f, w.rect.Width - 8.0f, 1.0f};
    if (w.kind == WidgetKind::Knob)
        bar = {w.labelRect.X + 8.0f, w.labelRect.Y + w.labelRect.Height + 1.0f, w.labelRect.Width - 16.0f, 1.0f};
    paint::fill(g, bar, dark ? kWhite : kFocus);
}

Gdiplus::RectF popupPanel(int popup) {
    switch (popup) {
    case layout::kStereoPopup: return layout::stereoRect;
    case layout::kQualityPopup: return layout::qualityRect;
    default: return layout::sidechainRect;
    }
}

// Within a pass, widgets are painted in list order, so a later one covers an earlier one where
// they overlap.
void drawPass(Graphics& g, std::span<const Widget> widgets, WidgetPass pass, const WidgetPaintState& state) {
    for (const Widget& w : widgets)
        if (widgetPass(w, state.layout.selectedNode, state.layout.openPopup) == pass) drawWidget(g, w, state);
}

// Rows are drawn from the item array itself, not from the list's menu item widgets, which belong
// to no pass.
void drawDropdownList(Graphics& g, const WidgetPaintState& state) {
    const LayoutState& l = state.layout;
    if (!l.dropdownOpen || l.dropdownItems == nullptr || l.dropdownItemCount == 0) return;
    const bool dark = state.dropdownDark;
    const RectF& r = l.dropdownRect;
    paint::rounded(g, r, dark ? Color{62, 68, 73} : Color{249, 251, 249}, 4.0f);
    paint::outline(g, r, dark ? Color{121, 129, 135} : Color{174, 187, 180}, 4.0f);
    for (std::size_t k = 0; k < l.dropdownItemCount; ++k) {
        const float top = r.Y + kItemHeight * static_cast<float>(k);
        // A negative hover index means no row is highlighted; the sign test guards the conversion
        // to an unsigned number.
        if (static_cast<std::size_t>(state.dropdownHover) == k && state.dropdownHover >= 0)
            paint::fill(g, {r.X + 1.0f, top, r.Width - 2.0f, kItemHeight},
                        dark ? Color{79, 91, 96} : Color{219, 237, 231});
        paint::text(g, l.dropdownItems[k].text, {r.X + 10.0f, top, r.Width - 20.0f, kItemHeight}, 11.0f,
                    dark ? kWhite : layout::ink, false, false, Align::left);
    }
}

}  // namespace

// The order of tests matters: the node panel claims its widgets before the popups look at them. A
// widget that no test claims goes to the main pass, beneath the panels, so a new panel control
// needs a test here.
WidgetPass widgetPass(const Widget& w, int selectedNode, int openPopup) noexcept {
    if (w.kind == WidgetKind::NodeHandle || w.kind == WidgetKind::MenuItem) return WidgetPass::none;
    if (w.kind == WidgetKind::Knob && w.overlay) return WidgetPass::nodePanel;
    // The selected node is used as an array index only after nodePanelShown has accepted it.
    if (nodePanelShown(selectedNode, openPopup)) {
        const bool toggle = w.kind == WidgetKind::SymbolToggle &&
                            (w.param == param::kBandSoloOn || w.param == layout::nodeOn[selectedNode]);
        const bool shape = w.kind == WidgetKind::Dropdown && w.param == nodeShapeParam(selectedNode);
        if (toggle || shape) return WidgetPass::nodePanel;
    }
    switch (openPopup) {
    case layout::kStereoPopup:
        // A range test: it relies on the stereo parameters being adjacent in the catalogue.
        if (w.param >= param::kStereoMode && w.param <= param::kStereoBalance) return WidgetPass::popup;
        break;
    case layout::kQualityPopup:
        // The kind is enough, because the selected node's own drop-down was already claimed above.
        if (w.kind == WidgetKind::Dropdown) return WidgetPass::popup;
        break;
    case layout::kSidechainPopup:
        if (w.param == param::kSidechainSoloOn || w.param == param::kSidechain) return WidgetPass::popup;
        break;
    default:
        break;
    }
    return WidgetPass::main;
}

// Broader than the pass test: with the node panel shown, any node's slope or curve field counts as
// dark, not just the selected node's.
bool nodePanelStyle(const Widget& w, int selectedNode, int openPopup) noexcept {
    if (!nodePanelShown(selectedNode, openPopup)) return false;
    if (w.kind == WidgetKind::Knob && w.overlay) return true;
    if (w.param == param::kBandSoloOn || w.param == layout::nodeOn[selectedNode]) return true;
    if (w.kind != WidgetKind::Dropdown) return false;
    return w.param == param::kLowCutSlope || w.param == param::kHighCutSlope ||
           std::find(layout::bandType.begin(), layout::bandType.end(), w.param) != layout::bandType.end();
}

double knobPosition(double normalized) noexcept {
    // Infinity also gives 0 rather than the nearest end, while a finite 1.2 is limited to 1.
    return std::isfinite(normalized) ? std::clamp(normalized, 0.0, 1.0) : 0.0;
}

double knobAngle(double position) noexcept { return 225.0 - 270.0 * position; }

// Replaces the first lower-case match of each word and leaves the rest of the text alone, so "30%
// left" would read "30% mid". Text containing neither word passes unchanged.
std::wstring displayText(const EditorBridge& bridge, std::size_t param) {
    std::wstring text = bridge.displayValue(param);
    if (layout::isBalance(param) && bridge.getRaw(param::kStereoMode) >= 0.5f) {
        if (const auto at = text.find(L"left"); at != std::wstring::npos) text.replace(at, 4, L"mid");
        if (const auto at = text.find(L"right"); at != std::wstring::npos) text.replace(at, 5, L"side");
    }
    return text;
}

void drawWidget(Graphics& g, const Widget& w, const WidgetPaintState& state) {
    const bool dark = nodePanelStyle(w, state.layout.selectedNode, state.layout.openPopup);
    switch (w.kind) {
    case WidgetKind::Knob: drawKnobWidget(g, w, dark, state); break;
    case WidgetKind::Button: drawButtonWidget(g, w); break;
    case WidgetKind::SymbolToggle: drawSymbolToggle(g, w, dark); break;
    case WidgetKind::PanelTab: drawSideTab(g, w, state); break;
    case WidgetKind::Dropdown: drawDropdownField(g, w, dark, state); break;
    case WidgetKind::Undo:
    case WidgetKind::Redo: drawHistoryArrow(g, w); break;
    case WidgetKind::NodeHandle:
    case WidgetKind::MenuItem: return;
    }
    // A side tab shows focus by its own highlight and needs no bar.
    if (w.kind != WidgetKind::PanelTab && focusShownOn(w, state)) drawFocusBar(g, w, dark);
}

void paintWidgetPasses(Graphics& g, std::span<const Widget> widgets, const WidgetPaintState& state) {
    const LayoutState& l = state.layout;
    drawPass(g, widgets, WidgetPass::main, state);

    // The range test relies on the three popup numbers being consecutive. It also keeps
    // popupPanel's default case for the sidechain popup. The panel is filled before its widgets
    // are drawn, or it would hide them.
    if (l.openPopup >= layout::kStereoPopup && l.openPopup <= layout::kSidechainPopup) {
        const RectF panel = popupPanel(l.openPopup);
        paint::rounded(g, panel, Color{247, 249, 248}, 5.0f);
        paint::outline(g, panel, Color{174, 187, 180}, 5.0f);
        if (l.openPopup == layout::kQualityPopup) {
            // The headings stand at y 229 and 300, above the drop-down rows that the layout puts
            // at 250 and 320.
            paint::text(g, L"REALTIME", {255, 229, 260, 13}, 10.0f, layout::muted, false, false, Align::left);
            paint::text(g, L"OFFLINE", {255, 300, 260, 13}, 10.0f, layout::muted, false, false, Align::left);
        }
        drawPass(g, widgets, WidgetPass::popup, state);
    }

    if (nodePanelShown(l.selectedNode, l.openPopup)) {
        paint::rounded(g, layout::nodePopupRect, Color{48, 52, 55}, 5.0f);
        paint::outline(g, layout::nodePopupRect, Color{96, 104, 110}, 5.0f);
        // The two outer nodes are cuts and have a slope; the four between them have a curve type.
        const bool cut = l.selectedNode == 0 || l.selectedNode == 5;
        paint::text(g, cut ? L"SLOPE" : L"CURVE", {425, 457, 84, 14}, 10.0f, kWhite, false, false, Align::left);
        drawPass(g, widgets, WidgetPass::nodePanel, state);
    }

    drawDropdownList(g, state);
}

}  // namespace veyra::kest
