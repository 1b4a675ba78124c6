#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "draw/gdiplus/graphics.h"
#include "draw/gdiplus/point_f.h"
#include "editor/widgets/widget.h"
#include "editor/widgets/widget_layout.h"

// Drawing of the widget list, in design units. Standard knobs go through the
// per-parameter bitmap cache: they are the costliest element of a frame.
namespace veyra::kest {

class EditorBridge;
class KnobImageCaches;

// Everything the widget passes read besides the list itself.
struct WidgetPaintState {
    const EditorBridge& bridge;
    KnobImageCaches& knobs;
    double pixelScale = 1.0;  // device pixels per design unit
    const LayoutState& layout;
    Gdiplus::PointF pointer{};
    std::uint64_t focusId = 0;
    bool focusVisible = false;
    int dropdownHover = 0;
    bool dropdownDark = false;
};

// The pass a widget is drawn in. Node handles and list items are drawn by
// the graph and the list, not as widgets.
enum class WidgetPass { none, main, popup, nodePanel };
WidgetPass widgetPass(const Widget& widget, int selectedNode, int openPopup) noexcept;

// The dark style of the node panel.
bool nodePanelStyle(const Widget& widget, int selectedNode, int openPopup) noexcept;

// A knob's position 0..1 from a normalized value (not finite reads as 0),
// and its pointer angle in degrees, counter-clockwise from +x with y up:
// 225 at 0, 90 at 0.5, -45 at 1.
double knobPosition(double normalized) noexcept;
double knobAngle(double position) noexcept;

// The value text of a parameter. Balances speak of mid and side under M/S,
// whatever wording the bridge used.
std::wstring displayText(const EditorBridge& bridge, std::size_t param);

void drawWidget(Gdiplus::Graphics& graphics, const Widget& widget, const WidgetPaintState& state);

// The widget passes over a built list: the main pass, the open popup with its
// panel, the node panel, then the open drop-down list on top.
void paintWidgetPasses(Gdiplus::Graphics& graphics, std::span<const Widget> widgets,
                       const WidgetPaintState& state);

}  // namespace veyra::kest
