// Pointer, wheel and keyboard.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "editor/core/editor_core.h"
#include "editor/graph/axis_laws.h"
#include "editor/graph/editor_geometry.h"
#include "params/normalized_mapping.h"
#include "params/parameter_catalogue.h"
#include "params/value_text.h"
#include "shell/controller/editor_bridge.h"

namespace veyra::kest {

namespace {

// Sets both the height of the open list and the row that move finds under the pointer, so the two
// stay in step.
constexpr float kListItemHeight = 26.0f;
constexpr float kListMinWidth = 144.0f;
// A list that would reach below this opens upwards.
constexpr float kListLowestBottom = 609.0f;
// Least gap between the list and the left and right edges of the design area.
constexpr float kListMargin = 5.0f;

// Design units of vertical travel for the whole range of a knob.
constexpr double kDragRange = 240.0;
// Five times the normal travel: 24 units change a knob by 0.1 normally and by 0.02 with shift
// held.
constexpr double kFineDragRange = 1200.0;
constexpr float kFineNodeFactor = 0.2f;

// Normalized change for one arrow key press or one unit of wheel delta; shift selects the finer
// step below.
constexpr double kStep = 0.01;
constexpr double kFineStep = 0.002;

double finiteOrZero(double v) noexcept { return std::isfinite(v) ? v : 0.0; }

// The side tab under a point: 1 stereo, 2 quality, 3 sidechain, 0 none.
int sideTabAt(Gdiplus::PointF p) noexcept {
    // The ranges are half open, so a point at X 223 or Y 146 is already outside. The gaps between
    // tabs give 0.
    if (!(p.X >= 192.0f && p.X < 223.0f)) return 0;
    if (p.Y >= 51.0f && p.Y < 146.0f) return 1;
    if (p.Y >= 210.0f && p.Y < 310.0f) return 2;
    if (p.Y >= 372.0f && p.Y < 492.0f) return 3;
    return 0;
}

float defaultRaw(std::size_t param) noexcept { return parameter_descriptor(param).default_raw; }

}  // namespace

bool EditorCore::handleEvent(const InputEvent& event) {
    const Gdiplus::PointF point = toDesign(event.x, event.y);
    const bool fine = event.modifiers.shift;
    switch (event.code) {
        case EventCode::mouseDown:
            // The open text field gets the first chance at a press; only a press it does not use
            // goes on to press, which commits the entry.
            if (textPointer(event.code, point, fine)) return true;
            press(point, event.modifiers);
            return true;
        case EventCode::mouseMoved:
            // The result is ignored on purpose of order: move must still run to keep pointer_
            // current and to carry on any drag.
            textPointer(event.code, point, fine);
            move(point, fine);
            return true;
        case EventCode::mouseUp:
            textPointer(event.code, point, fine);
            // Releasing the button ends the drag, and finish turns whatever it changed into one
            // undo entry.
            finish();
            needsDisplay_ = true;
            return true;
        case EventCode::doubleClick:
            if (textPointer(event.code, point, fine)) return true;
            doubleClick(point);
            return true;
        case EventCode::pointerLeft:
            // A point outside the view, so no side tab counts as under the pointer. Open gestures
            // are not ended here; a drag goes on until the button is released or focus is lost.
            pointer_ = {-100.0f, -100.0f};
            needsDisplay_ = true;
            return true;
        case EventCode::wheel:
            return wheel(point, event.wheelDelta, fine);
        case EventCode::keyDown:
            // The open value entry takes the keyboard.
            if (textEntryOpen()) return textKey(event);
            return key(event.key, event.modifiers.command, event.modifiers.shift);
        case EventCode::focusLost:
            // The field lives in this view, so the view losing the keyboard
            // ends value entry the way a field losing focus does: commit.
            if (textEntryOpen()) textCommand(TextCommand::ended);
            finish();
            focusVisible_ = false;
            needsDisplay_ = true;
            return true;
    }
    return false;
}

const Widget* EditorCore::hitTest(Gdiplus::PointF point) const {
    // Searched from the back, so where widgets overlap the later one in the list wins. A disabled
    // widget is passed over, and an enabled one beneath it can take the point.
    for (auto it = widgets_.rbegin(); it != widgets_.rend(); ++it)
        if (it->enabled && contains(it->rect, point)) return &*it;
    return nullptr;
}

// The selection is kept in a parameter, with -1 for no node. It is written unrecorded, so
// selecting is not an undo step, and skipped when the bits already match, so no needless gesture
// opens.
void EditorCore::writeSelectedNode(int node) {
    const float value = static_cast<float>(node);
    if (std::bit_cast<std::uint32_t>(bridge_.getRaw(param::kSelectedBand)) !=
        std::bit_cast<std::uint32_t>(value))
        singleRaw(param::kSelectedBand, value, false);
}

void EditorCore::deselect() {
    // Must come before writeSelectedNode: its unrecorded write would otherwise close an open drag
    // with history suppressed, and that drag could not be undone.
    finish();
    closeDropdown();
    selectedNode_ = -1;
    openPopup_ = layout::kNoPopup;
    writeSelectedNode(-1);
    needsDisplay_ = true;
}

void EditorCore::selectNode(int node) {
    closeDropdown();
    openPopup_ = layout::kNoPopup;
    // Out-of-range numbers are held to the nearest end, so anything below -1 means no node.
    selectedNode_ = std::clamp(node, -1, layout::kNodeCount - 1);
    writeSelectedNode(selectedNode_);
    needsDisplay_ = true;
}

void EditorCore::press(Gdiplus::PointF point, const Modifiers& modifiers) {
    // The order matters: pending text is committed and old gestures closed before the widgets are
    // rebuilt, so the hit test below sees the state those steps leave behind.
    finishTextEdit(true, false, false);
    if (platform_ != nullptr) platform_->takeFocus();
    focusVisible_ = false;
    finish();
    buildWidgets();

    // A press outside the open list closes it and still acts on what lies there. The widgets are
    // rebuilt in between because the list's state has changed since the last build.
    if (dropdownOpen_ && !contains(dropdownRect_, point)) {
        closeDropdown();
        buildWidgets();
    }

    const Widget* hit = hitTest(point);
    if (hit == nullptr) {
        if (contains(layout::graphRect, point)) deselect();
        needsDisplay_ = true;  // the focus bar may have gone
        return;
    }
    // Actions below rebuild the list; keep the record, not a pointer into it.
    const Widget widget = *hit;
    focusId_ = widget.id;

    if (widget.kind == WidgetKind::NodeHandle) {
        const int node = std::clamp(widget.node, 0, layout::kNodeCount - 1);
        closeDropdown();
        openPopup_ = layout::kNoPopup;
        selectedNode_ = node;
        // The selection is written before the drag gestures open, since singleRaw runs finish,
        // which would end them and reset dragMode_.
        writeSelectedNode(node);
        finish();
        std::size_t params[2] = {layout::nodeFreq[node], layout::kNoParameter};
        // Nodes 1 to 4 also drag vertically, with bandSens counted from 0: node 3 uses
        // bandSens[2]. For other nodes the second slot stays kNoParameter and is skipped by the
        // range check.
        if (node >= 1 && node <= 4) params[1] = layout::bandSens[node - 1];
        for (std::size_t param : params)
            if (param < kParameterCount && bridge_.beginGesture(param))
                gestures_.push_back({param, bridge_.getRaw(param)});
        // One accepted gesture is enough to start the drag; move then leaves the refused parameter
        // alone.
        if (!gestures_.empty()) {
            dragMode_ = 2;
            dragStart_ = point;
            dragStartNode_ = nodePosition(node);
        }
    } else if (widget.kind != WidgetKind::Knob) {
        activate(widget);
    } else if (modifiers.option) {
        // A press with option held resets the knob to its default as one undoable edit and starts
        // no drag.
        singleRaw(widget.param, defaultRaw(widget.param), true);
    } else if (!contains(widget.valueRect, point)) {
        // A press on the value text waits for a possible double click.
        finish();
        if (widget.param < kParameterCount && bridge_.beginGesture(widget.param)) {
            gestures_.push_back({widget.param, bridge_.getRaw(widget.param)});
            dragMode_ = 1;
            dragParam_ = widget.param;
            dragStart_ = point;
            // The drag is measured from this value and dragStart_, not from the previous event, so
            // rounding does not build up from one move to the next.
            dragStartNormalized_ = std::clamp(finiteOrZero(bridge_.getNormalized(widget.param)), 0.0, 1.0);
        }
    }
    needsDisplay_ = true;
}

void EditorCore::move(Gdiplus::PointF point, bool fine) {
    // Compared before pointer_ is overwritten, so a redraw is asked for only when the pointer
    // enters, leaves or changes a side tab.
    if (sideTabAt(pointer_) != sideTabAt(point)) needsDisplay_ = true;
    pointer_ = point;

    if (dropdownOpen_ && contains(dropdownRect_, point)) {
        // Rows are counted from the top of the list: 60 units down is 60 / 26 = 2.3, which gives
        // row 2. The check below keeps the index inside the items.
        const double i = std::trunc((point.Y - dropdownRect_.Y) / kListItemHeight);
        if (i >= 0.0 && i < static_cast<double>(dropdownItems_.size()) && static_cast<int>(i) != dropdownHover_) {
            dropdownHover_ = static_cast<int>(i);
            needsDisplay_ = true;
        }
    }

    // Back at the press point every dragged parameter returns to its start
    // value exactly, so a drag that ends where it began leaves nothing to
    // undo (the axis and normalized mappings do not round-trip to the bit).
    const auto restoreStart = [this] {
        for (const Gesture& gesture : gestures_)
            if (std::bit_cast<std::uint32_t>(bridge_.getRaw(gesture.param)) !=
                    std::bit_cast<std::uint32_t>(gesture.start) &&
                bridge_.editRaw(gesture.param, gesture.start) && layout::shapesCurve(gesture.param))
                curveDirty_ = true;
    };
    // Edits only parameters whose gesture is open, so one the host refused at the press is not
    // changed by the drag.
    const auto editDragged = [this](std::size_t param, float raw) {
        const bool open = std::any_of(gestures_.begin(), gestures_.end(),
                                      [param](const Gesture& g) { return g.param == param; });
        if (!open || param >= kParameterCount || !valid_raw_value(param, raw)) return;
        if (bridge_.editRaw(param, raw) && layout::shapesCurve(param)) curveDirty_ = true;
    };

    if (dragMode_ == 1) {
        // Upward travel raises the value. From 0.5, a move of 60 units up adds 60 / 240 and gives
        // 0.75; with shift it adds 60 / 1200 and gives 0.55.
        const double t = (static_cast<double>(dragStart_.Y) - point.Y) / (fine ? kFineDragRange : kDragRange);
        if (t == 0.0) {
            restoreStart();
        } else {
            const double n = std::clamp(finiteOrZero(dragStartNormalized_ + t), 0.0, 1.0);
            float raw = 0.0f;
            if (normalized_to_raw(dragParam_, n, raw)) editDragged(dragParam_, raw);
        }
        needsDisplay_ = true;
    } else if (dragMode_ == 2 && selectedNode_ >= 0) {
        const int node = selectedNode_;
        const float dx = point.X - dragStart_.X;
        const float dy = point.Y - dragStart_.Y;
        if (dx == 0.0f && dy == 0.0f) {
            restoreStart();
        } else {
            const float k = fine ? kFineNodeFactor : 1.0f;
            const double x = dragStartNode_.X + k * dx;
            // The position across the graph as a fraction from 0 to 1. A drag past either side
            // stays at that edge's frequency.
            const double p = std::clamp(finiteOrZero((x - layout::graphRect.X) / layout::graphRect.Width), 0.0, 1.0);
            editDragged(layout::nodeFreq[node], static_cast<float>(visual::presentationFrequency(p)));
            if (node >= 1 && node <= 4) {
                const float y = dragStartNode_.Y + k * dy;
                // The value read from the height is held to -12..12, so a point that reads as 15
                // writes 12.
                const float g = std::clamp(visual::eqAtY(y, 18.0f, layout::graphRect.Y, layout::graphRect.Height),
                                           -12.0f, 12.0f);
                editDragged(layout::bandSens[node - 1], g);
            }
        }
        needsDisplay_ = true;
    }
}

void EditorCore::doubleClick(Gdiplus::PointF point) {
    finishTextEdit(true, false, false);
    finish();
    buildWidgets();
    const Widget* hit = hitTest(point);
    if (hit == nullptr || hit->kind != WidgetKind::Knob) return;
    // Copied because the edit paths may rebuild the widget list and leave the pointer dangling.
    const Widget knob = *hit;
    focusId_ = knob.id;
    if (contains(knob.valueRect, point)) {
        openValueEntry(knob);
        return;
    }
    const double dx = point.X - knob.centre.X;
    const double dy = point.Y - knob.centre.Y;
    const double r = knob.radius;
    // Accepts points a little outside the knob, up to about 1.41 times its radius: for a radius of
    // 20 the limit is 800 squared, a distance of about 28.
    if (dx * dx + dy * dy <= 2.0 * r * r) singleRaw(knob.param, defaultRaw(knob.param), true);
}

void EditorCore::activate(const Widget& widget) {
    if (!widget.enabled) return;
    // A raw value of 0.5 or more counts as on and is written as 0; anything lower becomes 1.
    const auto toggle = [this](std::size_t param) {
        singleRaw(param, bridge_.getRaw(param) >= 0.5f ? 0.0f : 1.0f, true);
    };
    switch (widget.kind) {
        case WidgetKind::Button:
            // A choice button writes its own fixed value, so pressing it again changes nothing and
            // adds no undo entry; other buttons flip between 0 and 1.
            if (widget.choice)
                singleRaw(widget.param, widget.value, true);
            else
                toggle(widget.param);
            break;
        case WidgetKind::SymbolToggle:
            toggle(widget.param);
            break;
        case WidgetKind::PanelTab: {
            const int popup = static_cast<int>(widget.value);
            // Closes any open gesture while history is still recorded, ahead of the unrecorded
            // selection write below.
            finish();
            closeDropdown();
            selectedNode_ = -1;
            writeSelectedNode(-1);
            // Pressing the tab of the panel already open closes it; another tab replaces it.
            // Either way the node selection is dropped.
            openPopup_ = openPopup_ == popup ? layout::kNoPopup : popup;
            needsDisplay_ = true;
            break;
        }
        case WidgetKind::Dropdown:
            dropdown(widget);
            break;
        case WidgetKind::NodeHandle:
            selectNode(widget.node);
            break;
        case WidgetKind::Undo:
            undo(false);
            break;
        case WidgetKind::Redo:
            undo(true);
            break;
        case WidgetKind::MenuItem:
            singleRaw(widget.param, widget.value, true);
            closeDropdown();
            needsDisplay_ = true;
            break;
        case WidgetKind::Knob:
            break;
    }
}

void EditorCore::dropdown(const Widget& widget) {
    // The old list is cleared first, so a parameter without steps leaves the dropdown closed and
    // empty.
    dropdownOpen_ = false;
    dropdownParam_ = layout::kNoParameter;
    dropdownRect_ = {};
    dropdownItems_.clear();

    const std::int32_t steps = parameter_descriptor(widget.param).step_count;
    if (steps < 1) return;
    dropdownParam_ = widget.param;
    dropdownDark_ = selectedNode_ >= 0 && openPopup_ == layout::kNoPopup;
    // A step count of 3 gives four rows, at 0, 1/3, 2/3 and 1 in normalized units. A step that
    // fails to convert gets no row.
    for (std::int32_t i = 0; i <= steps; ++i) {
        float raw = 0.0f;
        if (normalized_to_raw(widget.param, static_cast<double>(i) / steps, raw))
            dropdownItems_.push_back({raw, format_raw_value(widget.param, raw)});
    }

    const float width = std::max(widget.rect.Width, kListMinWidth);
    const float height = kListItemHeight * static_cast<float>(dropdownItems_.size());
    float y = widget.rect.Y + widget.rect.Height + 2.0f;
    // Example: a widget at Y 560, 24 high, with four rows needs 104 units. Below it the list would
    // end at 690, past 609, so it starts at 560 - 104 - 2 = 454.
    if (y + height > kListLowestBottom) y = widget.rect.Y - height - 2.0f;
    float x = widget.rect.X;
    if (x < kListMargin)
        x = kListMargin;
    else if (x > layout::kDesignWidth - width - kListMargin)
        x = layout::kDesignWidth - width - kListMargin;
    dropdownRect_ = {x, y, width, height};

    const float current = bridge_.getRaw(widget.param);
    dropdownHover_ = 0;
    // Starts the hover on the current value, so Return without moving keeps it. The small
    // tolerance absorbs rounding in the conversion; with no match the first row is used.
    for (std::size_t i = 0; i < dropdownItems_.size(); ++i)
        if (std::fabs(dropdownItems_[i].raw - current) < 0.00001f) dropdownHover_ = static_cast<int>(i);
    dropdownOpen_ = true;
    needsDisplay_ = true;
}

bool EditorCore::wheel(Gdiplus::PointF point, float delta, bool fine) {
    buildWidgets();
    const Widget* hit = hitTest(point);
    if (hit == nullptr) return false;
    std::size_t param = layout::kNoParameter;
    // Over a knob the wheel turns that knob; over a node handle it changes the node's nodeQ
    // parameter. Anything else returns false and leaves the wheel unused.
    if (hit->kind == WidgetKind::Knob)
        param = hit->param;
    else if (hit->kind == WidgetKind::NodeHandle && hit->node >= 0 && hit->node < layout::kNodeCount)
        param = layout::nodeQ[hit->node];
    if (param >= kParameterCount) return false;
    const std::uint64_t id = hit->id;

    const std::size_t one[] = {param};
    begin(one);
    if (!gestures_.empty()) {
        // From 0.5, a delta of 2 gives 0.52, or 0.504 with shift. The sum is clamped again, so the
        // wheel stops at either end.
        const double n = std::clamp(finiteOrZero(bridge_.getNormalized(param)), 0.0, 1.0) +
                         static_cast<double>(delta) * (fine ? kFineStep : kStep);
        editNormalized(param, std::clamp(finiteOrZero(n), 0.0, 1.0));
    }
    finish();
    focusId_ = id;
    needsDisplay_ = true;
    return true;
}

bool EditorCore::key(std::int32_t code, bool command, bool shift) {
    if (command && (code == 'Z' || code == 'Y')) {
        // Z with shift and Y with or without it both redo; plain Z undoes.
        undo(shift || code == 'Y');
        return true;
    }
    if (code == keycode::kEscape) {
        deselect();
        return true;
    }

    buildWidgets();
    bool traverse = code == keycode::kTab;
    // While the list is open, Return and the vertical arrows belong to it. Tab is let through, so
    // focus can still move.
    if (dropdownOpen_ && !traverse) {
        const int last = static_cast<int>(dropdownItems_.size()) - 1;
        if (code == keycode::kReturn) {
            if (dropdownHover_ >= 0 && dropdownHover_ <= last)
                singleRaw(dropdownParam_, dropdownItems_[dropdownHover_].raw, true);
            closeDropdown();
            needsDisplay_ = true;
            return true;
        }
        if (code == keycode::kUp || code == keycode::kDown) {
            // The hover stops at the first and last row instead of wrapping. The max keeps the
            // upper bound from falling below 0 on an empty list, which std::clamp does not allow.
            const int hover = std::clamp(dropdownHover_ + (code == keycode::kUp ? -1 : 1), 0, std::max(last, 0));
            if (hover != dropdownHover_) {
                dropdownHover_ = hover;
                needsDisplay_ = true;
            }
            return true;
        }
    }

    if (traverse) {
        std::vector<std::uint64_t> candidates;
        // Menu rows are left out because the arrow keys reach them through the hover.
        for (const Widget& w : widgets_)
            if (w.enabled && w.kind != WidgetKind::MenuItem) candidates.push_back(w.id);
        if (candidates.empty()) return false;
        const auto at = std::find(candidates.begin(), candidates.end(), focusId_);
        // When the focused widget is gone or disabled, traversal starts over at the first
        // candidate in either direction.
        if (at == candidates.end()) {
            focusId_ = candidates.front();
        } else {
            const std::size_t n = candidates.size();
            const std::size_t i = static_cast<std::size_t>(at - candidates.begin());
            // Wraps at both ends: with five candidates, shift at index 0 gives (0 + 5 - 1) % 5 =
            // 4. Adding n first keeps the unsigned subtraction from going below 0.
            focusId_ = candidates[shift ? (i + n - 1) % n : (i + 1) % n];
        }
        focusVisible_ = true;
        needsDisplay_ = true;
        return true;
    }

    const Widget* focused = nullptr;
    for (const Widget& w : widgets_)
        if (w.id == focusId_) focused = &w;
    if (focused == nullptr) return false;
    // Copied because activate, selectNode and the edits below may rebuild the list that focused
    // points into.
    const Widget widget = *focused;

    if (code == keycode::kReturn) {
        activate(widget);
        focusVisible_ = true;
        return true;
    }
    const bool horizontal = code == keycode::kLeft || code == keycode::kRight;
    const bool vertical = code == keycode::kUp || code == keycode::kDown;
    if (!horizontal && !vertical) return false;
    const double step = (shift ? kFineStep : kStep) * (code == keycode::kLeft || code == keycode::kDown ? -1.0 : 1.0);

    std::size_t param = layout::kNoParameter;
    if (widget.kind == WidgetKind::Knob) {
        param = widget.param;
    } else if (widget.kind == WidgetKind::NodeHandle && widget.node >= 0 && widget.node < layout::kNodeCount) {
        const int node = widget.node;
        // Selected before begin is called, since writing the selection runs finish and would close
        // the gesture for this step.
        selectNode(node);
        // Left and right move the frequency. Up and down change bandSens for nodes 1 to 4 and
        // nodeQ for the others, which have no bandSens.
        if (horizontal)
            param = layout::nodeFreq[node];
        else
            param = node >= 1 && node <= 4 ? layout::bandSens[node - 1] : layout::nodeQ[node];
    } else if (widget.kind == WidgetKind::Dropdown) {
        // Only opens the list: param stays kNoParameter, so nothing is edited, and the next
        // vertical arrow moves the hover.
        dropdown(widget);
    } else {
        return false;
    }
    // Each key press is a complete gesture, so each one that changes the value is its own undo
    // step.
    if (param < kParameterCount) {
        const std::size_t one[] = {param};
        begin(one);
        if (!gestures_.empty())
            editNormalized(param, step + std::clamp(finiteOrZero(bridge_.getNormalized(param)), 0.0, 1.0));
        finish();
    }
    focusVisible_ = true;
    needsDisplay_ = true;
    return true;
}

}  // namespace veyra::kest
