/*
 * Turns the current parameter values and layout state into the flat list of widgets that painting
 * works from. buildWidgetList empties the caller's vector and fills it in a fixed order: permanent
 * widgets, the open popup, the node panel, then the open list's rows. All of them go through
 * Builder, whose push computes the id last, from fields already set. Nothing is kept between
 * builds, so identity rests on widgetIdentity giving the same widget the same number each time.
 */
#include "editor/widgets/widget_layout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "editor/core/editor_core.h"
#include "editor/graph/editor_geometry.h"
#include "params/parameter_catalogue.h"
#include "shell/controller/editor_bridge.h"

namespace veyra::kest {

namespace {

using design::win::ColorRole;
using Gdiplus::PointF;
using Gdiplus::RectF;

// The knob's parts reach 1.8 radii around its centre (ticks and shadow).
constexpr float kKnobReach = 1.8f;
// Matches the face radius that drawOverlayKnob has as fixed numbers; changing it here alone moves
// the hit rectangle but not the picture.
constexpr float kOverlayRadius = 15.8f;
// Must equal the row height used by drawDropdownList, which paints the rows that these rectangles
// stand for.
constexpr float kItemHeight = 26.0f;

// Fills in widgets and appends them to the caller's vector. It borrows the bridge and the vector,
// so both must outlive it.
class Builder {
public:
    Builder(const EditorBridge& bridge, std::vector<Widget>& out) : bridge_(bridge), out_(out) {}

    void button(RectF rect, std::size_t param, const wchar_t* label, ColorRole role, float scale,
                bool choice, float value = 0.0f) {
        Widget w;
        w.kind = WidgetKind::Button;
        w.rect = rect;
        w.param = param;
        w.label = label;
        w.role = role;
        w.scale = scale;
        w.choice = choice;
        w.value = value;
        const float raw = bridge_.getRaw(param);
        // A choice button is lit when the parameter is within 0.1 of its own value, a plain one
        // when it is at least 0.5. With the mode at 1, HARD (1) is lit and SOFT (0) is not.
        w.active = choice ? std::fabs(raw - value) < 0.1f : raw >= 0.5f;
        push(std::move(w));
    }

    struct KnobSpec {
        std::size_t param;
        PointF centre;
        float radius;
        RectF labelRect;
        RectF valueRect;
        const wchar_t* label;
        ColorRole role = ColorRole::cyan;
        bool big = false;
        bool overlay = false;
    };

    void knob(const KnobSpec& k) {
        Widget w;
        w.kind = WidgetKind::Knob;
        w.param = k.param;
        w.centre = k.centre;
        w.radius = k.radius;
        w.labelRect = k.labelRect;
        w.valueRect = k.valueRect;
        w.label = k.label;
        w.role = k.role;
        w.big = k.big;
        w.overlay = k.overlay;
        // The rectangle joins the ticks' reach with the value text and the caption's top edge; the
        // caption's width is not counted. Mix, at (724, 582) with radius 14, reaches 25.2 units,
        // so it spans x 698.8 to 810, where its text ends, and y 556.8 to 607.2.
        const float reach = kKnobReach * k.radius;
        const float left = std::min(k.valueRect.X, k.centre.X - reach);
        const float top = std::min(k.labelRect.Y, k.centre.Y - reach);
        const float right = std::max(k.valueRect.X + k.valueRect.Width, k.centre.X + reach);
        const float bottom = std::max(k.valueRect.Y + k.valueRect.Height, k.centre.Y + reach);
        w.rect = {left, top, right - left, bottom - top};
        push(std::move(w));
    }

    void symbolToggle(RectF rect, std::size_t param, const wchar_t* label, Symbol symbol) {
        Widget w;
        w.kind = WidgetKind::SymbolToggle;
        w.rect = rect;
        w.param = param;
        w.label = label;
        w.symbol = symbol;
        w.active = bridge_.getRaw(param) >= 0.5f;
        push(std::move(w));
    }

    // Carries no value: the text shown is fetched from the bridge when the field is painted.
    void dropdownField(RectF rect, std::size_t param, const wchar_t* label) {
        Widget w;
        w.kind = WidgetKind::Dropdown;
        w.rect = rect;
        w.param = param;
        w.label = label;
        push(std::move(w));
    }

    // Kind, parameter, value and choice must be set before this call, since the id is made from
    // them. The item index matters for menu items alone.
    void push(Widget w, std::size_t itemIndex = 0) {
        w.id = widgetIdentity(w, itemIndex);
        out_.push_back(std::move(w));
    }

    const EditorBridge& bridge() const { return bridge_; }

private:
    const EditorBridge& bridge_;
    std::vector<Widget>& out_;
};

std::wstring nodeLabel(int node) {
    if (node == 0) return L"Low cut";
    if (node == 5) return L"High cut";
    return L"Band " + std::to_wstring(node);
}

void fixedWidgets(Builder& b, const LayoutState& state) {
    // The mode affects just the Depth knob's colour. The role is part of the bitmap's key, so
    // switching modes redraws that knob once.
    const bool hard = b.bridge().getRaw(param::kMode) >= 0.5f;
    b.button({25, 105, 64, 27.2f}, param::kMode, L"SOFT", ColorRole::cyan, 0.8f, true, 0.0f);
    b.button({100, 105, 64, 27.2f}, param::kMode, L"HARD", ColorRole::magenta, 0.8f, true, 1.0f);
    b.knob({param::kDepth, {96, 237}, 57, {0, 139, 192, 18}, {62, 313, 68, 24}, L"DEPTH",
            hard ? ColorRole::magenta : ColorRole::cyan, true});
    b.knob({param::kSharpness, {49, 398}, 24, {4, 342, 90, 15}, {20, 435, 58, 18}, L"SHARPNESS",
            ColorRole::amber});
    b.knob({param::kSelectivity, {143, 398}, 24, {98, 342, 90, 15}, {114, 435, 58, 18}, L"SELECTIVITY",
            ColorRole::magenta});
    b.knob({param::kAttack, {49, 514}, 24, {4, 458, 90, 15}, {20, 552, 58, 18}, L"ATTACK",
            ColorRole::amber});
    b.knob({param::kRelease, {143, 514}, 24, {98, 458, 90, 15}, {114, 552, 58, 18}, L"RELEASE",
            ColorRole::magenta});

    // Handles follow the centres supplied in the state. The 36-unit square around each is the area
    // to hit, not the size drawn.
    for (int node = 0; node < layout::kNodeCount; ++node) {
        Widget w;
        w.kind = WidgetKind::NodeHandle;
        w.node = node;
        w.param = layout::nodeFreq[node];
        w.label = nodeLabel(node);
        w.centre = state.nodeCentres[node];
        w.rect = {w.centre.X - 18.0f, w.centre.Y - 18.0f, 36.0f, 36.0f};
        b.push(std::move(w));
    }

    struct Tab {
        float y, height;
        const wchar_t* label;
        int popup;
    };
    for (const Tab& tab : {Tab{51, 95, L"STEREO", layout::kStereoPopup},
                           Tab{210, 100, L"QUALITY", layout::kQualityPopup},
                           Tab{372, 120, L"SIDECHAIN", layout::kSidechainPopup}}) {
        // Tabs have no parameter, so the popup number in value is what tells their ids apart.
        // drawSideTab also uses it to recognise the sidechain tab.
        Widget w;
        w.kind = WidgetKind::PanelTab;
        w.rect = {192, tab.y, 31, tab.height};
        w.label = tab.label;
        w.value = static_cast<float>(tab.popup);
        w.active = state.openPopup == tab.popup;
        b.push(std::move(w));
    }

    b.button({66, 578, 60, 25.5f}, param::kDelta, L"DELTA", ColorRole::cyan, 0.75f, false);
    b.knob({param::kMix, {724, 582}, 14, {756, 565, 54, 13}, {756, 581, 54, 17}, L"MIX"});
    b.knob({param::kTrim, {884, 582}, 14, {916, 565, 54, 13}, {916, 581, 54, 17}, L"TRIM",
            ColorRole::magenta});

    Widget undo;
    undo.kind = WidgetKind::Undo;
    undo.rect = {914, 4, 28, 28};
    undo.label = L"Undo";
    // An unavailable step keeps its place in the list and is drawn faded.
    undo.enabled = state.undoAvailable;
    b.push(std::move(undo));
    Widget redo;
    redo.kind = WidgetKind::Redo;
    redo.rect = {952, 4, 28, 28};
    redo.label = L"Redo";
    redo.enabled = state.redoAvailable;
    b.push(std::move(redo));
}

// widgetPass must recognise each parameter used here. One it does not know would be painted in the
// main pass and then covered by the popup's panel.
void popupWidgets(Builder& b, int popup) {
    switch (popup) {
    case layout::kStereoPopup:
        b.button({258, 69, 64, 27.2f}, param::kStereoMode, L"L / R", ColorRole::cyan, 0.8f, true, 0.0f);
        b.button({370, 69, 64, 27.2f}, param::kStereoMode, L"M / S", ColorRole::cyan, 0.8f, true, 1.0f);
        b.knob({param::kStereoLink, {290, 137}, 21, {246, 172, 88, 14}, {246, 190, 88, 17}, L"STEREO LINK"});
        b.knob({param::kStereoBalance, {402, 137}, 21, {358, 172, 88, 14}, {358, 190, 88, 17}, L"BALANCE",
                ColorRole::amber});
        break;
    case layout::kQualityPopup:
        b.dropdownField({255, 250, 124, 33}, param::kOversample, L"Realtime spectral oversample");
        b.dropdownField({391, 250, 124, 33}, param::kResolution, L"Realtime resolution");
        b.dropdownField({255, 320, 124, 33}, param::kOfflineOversample, L"Offline spectral oversample");
        b.dropdownField({391, 320, 124, 33}, param::kOfflineResolution, L"Offline resolution");
        break;
    case layout::kSidechainPopup:
        b.symbolToggle({262, 402, 28, 28}, param::kSidechain, L"External sidechain enabled", Symbol::Power);
        b.symbolToggle({326, 402, 28, 28}, param::kSidechainSoloOn, L"Sidechain listen", Symbol::Listen);
        break;
    default:
        break;
    }
}

// Expects a node from 0 to 5, which indexes the tables directly; the caller checks nodePanelShown
// first.
void nodePanelWidgets(Builder& b, int s) {
    const bool cut = s == 0 || s == 5;
    b.symbolToggle({387, 456, 28, 28}, layout::nodeOn[s], L"Selected band enabled", Symbol::Power);
    b.symbolToggle({387, 498, 28, 28}, param::kBandSoloOn, L"Selected band listen", Symbol::Listen);
    b.dropdownField({425, 482, 84, 29}, nodeShapeParam(s), cut ? L"Cut slope" : L"Curve type");

    auto overlay = [&](std::size_t param, float column, const wchar_t* label) {
        // The column is the knob's centre. The caption is 78 wide and centred on it, and the
        // columns are 78 apart, so neighbouring captions meet without overlapping: 521 to 599,
        // then 599 to 677.
        b.knob({param, {column, 489}, kOverlayRadius, {column - 39, 449, 78, 13}, {column - 38, 514, 76, 17},
                label, ColorRole::cyan, false, true});
    };
    overlay(layout::nodeFreq[s], 560, L"FREQUENCY");
    // Cuts have no sensitivity, and their index would fall outside the four bands. The column is
    // left empty and the other knobs stay in place.
    if (!cut) overlay(layout::bandSens[s - 1], 638, L"SENS");
    overlay(layout::nodeQ[s], 716, L"Q");
    overlay(layout::nodeBalance[s], 794, L"BALANCE");
}

// Adds one row per item of an open list, at the same heights as drawDropdownList: row 2 starts 52
// units below the top.
void listItems(Builder& b, const LayoutState& state) {
    if (!state.dropdownOpen || state.dropdownItems == nullptr) return;
    const float current = b.bridge().getRaw(state.dropdownParam);
    const RectF& list = state.dropdownRect;
    for (std::size_t k = 0; k < state.dropdownItemCount; ++k) {
        const DropdownItem& item = state.dropdownItems[k];
        Widget w;
        w.kind = WidgetKind::MenuItem;
        w.param = state.dropdownParam;
        w.value = item.raw;
        w.label = item.text;
        w.rect = {list.X, list.Y + kItemHeight * static_cast<float>(k), list.Width, kItemHeight};
        // Much tighter than the 0.1 of the choice buttons, so items with close raw values are not
        // marked together.
        w.active = std::fabs(current - item.raw) < 0.00001f;
        b.push(std::move(w), k);
    }
}

}  // namespace

// The kind sits above bit 48, which keeps a node's handle apart from the knob for the same
// frequency parameter. Undo and Redo leave out the placeholder parameter.
std::uint64_t widgetIdentity(const Widget& widget, std::size_t itemIndex) noexcept {
    if (widget.kind == WidgetKind::Undo || widget.kind == WidgetKind::Redo)
        return static_cast<std::uint64_t>(widget.kind) << 48;
    std::uint64_t id = widgetId(widget.kind, widget.param);
    const bool valued = (widget.kind == WidgetKind::Button && widget.choice) || widget.kind == WidgetKind::PanelTab;
    if (valued) {
        // Limits the value before the conversion, because casting NaN or a huge float to an
        // integer is undefined.
        const float v = std::isfinite(widget.value) ? std::trunc(std::clamp(widget.value, -1e6f, 1e6f)) : 0.0f;
        // SOFT and HARD share a parameter and differ here: value 0 stores 1 and value 1 stores 2.
        // Eight bits are kept, so values 256 apart would collide.
        id |= (static_cast<std::uint64_t>(static_cast<std::int64_t>(v) + 1) & 255u) << 32;
    }
    if (widget.kind == WidgetKind::MenuItem) id |= (static_cast<std::uint64_t>(itemIndex) & 255u) << 32;
    return id;
}

// Out-of-range nodes fall to the nearest cut, so the table is read with indices 0 to 3.
std::size_t nodeShapeParam(int node) noexcept {
    if (node <= 0) return param::kLowCutSlope;
    if (node >= 5) return param::kHighCutSlope;
    return layout::bandType[static_cast<std::size_t>(node - 1)];
}

void buildWidgetList(const EditorBridge& bridge, const LayoutState& state, std::vector<Widget>& out) {
    // Earlier widgets are destroyed here; pointers into the old list must not be kept, only ids.
    out.clear();
    Builder b(bridge, out);
    fixedWidgets(b, state);
    popupWidgets(b, state.openPopup);
    if (nodePanelShown(state.selectedNode, state.openPopup)) nodePanelWidgets(b, state.selectedNode);
    listItems(b, state);
}

}  // namespace veyra::kest
