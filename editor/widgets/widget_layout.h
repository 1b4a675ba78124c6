#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "draw/gdiplus/point_f.h"
#include "draw/gdiplus/rect_f.h"
#include "editor/widgets/widget.h"

namespace veyra::kest {

class EditorBridge;
struct DropdownItem;

// What the layout reads of the editor's interaction state. Everything else
// comes from the parameter values, so the list is a pure function of both.
struct LayoutState {
    int selectedNode = -1;  // -1..5
    int openPopup = 0;      // 0 none, 1 stereo, 2 quality, 3 sidechain
    std::array<Gdiplus::PointF, 6> nodeCentres{};
    bool undoAvailable = false;
    bool redoAvailable = false;
    // The open drop-down list; its items are not owned.
    bool dropdownOpen = false;
    std::size_t dropdownParam = 57;
    Gdiplus::RectF dropdownRect{};
    const DropdownItem* dropdownItems = nullptr;
    std::size_t dropdownItemCount = 0;
};

// Identity across rebuilds. Choice buttons and side tabs add their value
// (+1) in bits 32..39 so that the two Mode buttons, and the three tabs that
// control no parameter, stay distinct; list items add their index there.
std::uint64_t widgetIdentity(const Widget& widget, std::size_t itemIndex = 0) noexcept;

// Whether the node panel is shown: a node selected and no popup open.
constexpr bool nodePanelShown(int selectedNode, int openPopup) noexcept {
    return selectedNode >= 0 && selectedNode <= 5 && openPopup == 0;
}

// The drop-down of the selected node's slope (cuts) or curve type (bands).
std::size_t nodeShapeParam(int node) noexcept;

// Clears `out` and fills it in drawing order (hit testing reads it backwards):
// the 21 fixed widgets, the open popup's widgets, the node panel, then the
// items of the open drop-down list.
void buildWidgetList(const EditorBridge& bridge, const LayoutState& state, std::vector<Widget>& out);

}  // namespace veyra::kest
