// The widget list and its passes over the frame.

#include "editor/core/editor_core.h"

#include "editor/graph/editor_geometry.h"
#include "editor/widgets/widget_drawing.h"
#include "editor/widgets/widget_layout.h"

namespace veyra::kest {

namespace {

// Builds the widget list from the editor's current state and draws it. layoutState() takes a
// snapshot of that state, buildWidgetList() turns it into widgets_, and the helper here packs the
// same snapshot with pointer, focus and scale for the drawing functions. A view 1500 wide over a
// 1000 unit design at backing scale 2 gives a pixel scale of 3.
WidgetPaintState paintState(EditorCore& core, const LayoutState& current, bool dropdownDark) {
    return WidgetPaintState{
        .bridge = core.bridge(),
        .knobs = core.knobCaches(),
        .pixelScale = core.viewWidth() / static_cast<double>(layout::kDesignWidth) * core.backingScale(),
        .layout = current,
        .pointer = core.pointer(),
        .focusId = core.focusId(),
        .focusVisible = core.focusVisible(),
        .dropdownHover = core.dropdownHover(),
        .dropdownDark = dropdownDark,
    };
}

}  // namespace

LayoutState EditorCore::layoutState() const {
    LayoutState state;
    state.selectedNode = selectedNode_;
    state.openPopup = openPopup_;
    for (int node = 0; node < layout::kNodeCount; ++node) state.nodeCentres[node] = nodePosition(node);
    state.undoAvailable = !undoHistory_.empty();
    state.redoAvailable = !redoHistory_.empty();
    state.dropdownOpen = dropdownOpen_;
    state.dropdownParam = dropdownParam_;
    state.dropdownRect = dropdownRect_;
    // Points into dropdownItems_ without copying, so a snapshot must be used before that list
    // changes.
    state.dropdownItems = dropdownItems_.data();
    state.dropdownItemCount = dropdownItems_.size();
    return state;
}

void EditorCore::buildWidgets() { buildWidgetList(bridge_, layoutState(), widgets_); }

void EditorCore::paintWidgets(Gdiplus::Graphics& graphics) {
    // One snapshot serves both building and painting, so the two cannot disagree within a frame.
    const LayoutState current = layoutState();
    buildWidgetList(bridge_, current, widgets_);
    paintWidgetPasses(graphics, widgets_, paintState(*this, current, dropdownDark_));
}

void EditorCore::drawWidget(Gdiplus::Graphics& graphics, const Widget& widget) {
    const LayoutState current = layoutState();
    // The qualified name is needed because the member function hides the free one. widgets_ is not
    // rebuilt here.
    veyra::kest::drawWidget(graphics, widget, paintState(*this, current, dropdownDark_));
}

std::wstring EditorCore::display(std::size_t param) const { return displayText(bridge_, param); }

}  // namespace veyra::kest
