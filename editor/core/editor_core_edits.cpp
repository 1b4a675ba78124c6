// Host gestures, edits and the undo and redo histories.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "editor/core/editor_core.h"
#include "editor/graph/editor_geometry.h"
#include "params/normalized_mapping.h"
#include "params/parameter_catalogue.h"
#include "shell/controller/editor_bridge.h"

namespace veyra::kest {

namespace {

// Values are compared as bit patterns: a gesture that ends where it began,
// to the bit, changed nothing worth undoing.
bool sameBits(float a, float b) noexcept {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

}  // namespace

// Gestures still open are finished first, so their changes get an undo entry of their own. A
// parameter the bridge refuses is left out of gestures_, which is why callers check that list
// before they edit.
void EditorCore::begin(std::span<const std::size_t> params) {
    finish();
    for (std::size_t param : params) {
        if (param >= kParameterCount) continue;
        if (bridge_.beginGesture(param)) gestures_.push_back({param, bridge_.getRaw(param)});
    }
}

// A gesture is closed even when its value did not move. All changed parameters go into one entry,
// so a node drag over two of them undoes in one step. Only a recorded entry clears the redo
// history; an unchanged or suppressed gesture leaves both histories alone.
void EditorCore::finish() {
    UndoEntry entry;
    for (const Gesture& gesture : gestures_) {
        const float current = bridge_.getRaw(gesture.param);
        if (!sameBits(current, gesture.start)) entry.push_back({gesture.param, gesture.start, current});
        bridge_.endGesture(gesture.param);
    }
    gestures_.clear();
    dragMode_ = 0;
    dragParam_ = layout::kNoParameter;
    if (suppressHistory_ || entry.empty()) return;
    undoHistory_.push_back(std::move(entry));
    if (undoHistory_.size() > kUndoLimit) undoHistory_.pop_front();
    redoHistory_.clear();
}

// Opens no gesture itself: wheel and key call begin first and skip this when it was refused. NaN
// and infinities count as 0.
void EditorCore::editNormalized(std::size_t param, double normalized) {
    const double n = std::clamp(std::isfinite(normalized) ? normalized : 0.0, 0.0, 1.0);
    float raw = 0.0f;
    if (param >= kParameterCount || !normalized_to_raw(param, n, raw) || !valid_raw_value(param, raw))
        return;
    if (bridge_.editRaw(param, raw) && layout::shapesCurve(param)) curveDirty_ = true;
}

void EditorCore::singleRaw(std::size_t param, float value, bool record) {
    // The flag is restored at the end, not cleared, so an outer suppression survives. With record
    // false, gestures already open on entry are closed without an undo entry too.
    const bool suppressed = suppressHistory_;
    if (!record) suppressHistory_ = true;
    finish();
    if (param < kParameterCount) {
        const std::size_t one[] = {param};
        begin(one);
        if (!gestures_.empty() && valid_raw_value(param, value) && bridge_.editRaw(param, value) &&
            layout::shapesCurve(param))
            curveDirty_ = true;
        finish();
    }
    suppressHistory_ = suppressed;
    needsDisplay_ = true;
}

void EditorCore::undo(bool redo) {
    finish();
    closeDropdown();
    UndoHistory& source = redo ? redoHistory_ : undoHistory_;
    UndoHistory& target = redo ? undoHistory_ : redoHistory_;
    if (source.empty()) return;

    const UndoEntry entry = source.back();
    // One entry serves both directions: for a change from 0.2 to 0.5, undo writes 0.2 and redo
    // writes 0.5.
    const auto valueOf = [redo](const Delta& d) { return redo ? d.after : d.before; };
    // The whole entry is checked before any gesture opens, so one invalid value stops the step
    // with no parameter half changed.
    for (const Delta& delta : entry)
        if (!valid_raw_value(delta.param, valueOf(delta))) return;

    // Without this the finish below would record the undo itself as a new edit and clear the redo
    // history.
    suppressHistory_ = true;
    std::vector<std::size_t> params;
    params.reserve(entry.size());
    for (const Delta& delta : entry) params.push_back(delta.param);
    begin(params);
    if (gestures_.size() == entry.size()) {
        for (const Delta& delta : entry) {
            const float value = valueOf(delta);
            if (delta.param < kParameterCount && valid_raw_value(delta.param, value) &&
                bridge_.editRaw(delta.param, value) && layout::shapesCurve(delta.param))
                curveDirty_ = true;
        }
        finish();
        source.pop_back();
        target.push_back(entry);
    } else {
        // The host refused part of the entry: applying the rest would split it.
        finish();
    }
    suppressHistory_ = false;
    curveDirty_ = true;
    needsDisplay_ = true;
}

}  // namespace veyra::kest
