// Life cycle and the 60 Hz tick.

#include "editor/core/editor_core.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>

#include "editor/graph/editor_geometry.h"
#include "editor/graph/node_hover.h"
#include "editor/edits/text_field.h"
#include "editor/widgets/knob_image_cache.h"
#include "params/parameter_catalogue.h"
#include "shell/controller/editor_bridge.h"

namespace veyra::kest {

namespace {

// "Selected Band" rounded and clamped to -1..5.
int selectedNodeOf(float raw) noexcept {
    // NaN would survive the clamp and make the integer conversion undefined, so a non-finite value
    // reads as no selection.
    if (!std::isfinite(raw)) return -1;
    return static_cast<int>(std::clamp(std::nearbyint(raw), -1.0f, 5.0f));
}

}  // namespace

EditorCore::EditorCore(EditorBridge& bridge)
    : bridge_(bridge), knobCaches_(std::make_unique<KnobImageCaches>()) {
    // NaN entries make the first poll treat each ordinary parameter value as changed, which fills
    // the cache and requests a repaint.
    rawCache_.fill(std::numeric_limits<float>::quiet_NaN());
    bridge_.retainOwner();
    selectedNode_ = selectedNodeOf(bridge_.getRaw(param::kSelectedBand));
}

EditorCore::~EditorCore() {
    // Runs while the owner hold taken in the constructor is still in place; the release must come
    // last.
    detach();
    bridge_.releaseOwner();
}

void EditorCore::setViewSize(int width, int height) noexcept {
    viewWidth_ = width;
    viewHeight_ = height;
}

Gdiplus::PointF EditorCore::toDesign(double x, double y) const noexcept {
    // Width alone sets the scale for both axes: at twice the design width, (200, 100) maps to
    // (100, 50). Before a size is known the scale is 1, which avoids dividing by zero.
    const double unit = viewWidth_ > 0 ? viewWidth_ / static_cast<double>(layout::kDesignWidth) : 1.0;
    return {static_cast<float>(x / unit), static_cast<float>(y / unit)};
}

void EditorCore::resized(int width, int height) {
    // The edit ends before the new size is stored, so toDesign still has the old scale while it
    // finishes.
    finishTextEdit(true, false, false);
    setViewSize(width, height);
    frameCache_.release();
    needsDisplay_ = true;
}

void EditorCore::detach() {
    // The destructor calls this as well, so each step has to tolerate a second run with nothing
    // left to end or release.
    finishTextEdit(false, false, false);
    finish();
    frameCache_.release();
    backgroundCache_.release();
    reductionFill_.release();
    nodeMarkers_.release();
    knobCaches_->release();
}

void EditorCore::poll() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    pollAt(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

void EditorCore::pollAt(std::int64_t now) {
    // A zero lastTick_ means no tick has run yet, so the first one assumes a 60th of a second.
    // Times are in nanoseconds.
    const double dt = lastTick_ == 0 ? 1.0 / 60.0 : static_cast<double>(now - lastTick_) / 1e9;
    lastTick_ = now;
    // Caps the animation step: after a two-second stall the easing advances by 0.1 s, and a clock
    // that steps back gives 0.
    const double easeDt = std::clamp(std::isfinite(dt) ? dt : 0.0, 0.0, 0.1);

    bool changed = false;
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        const float raw = bridge_.getRaw(i);
        // Comparing bits lets a NaN match itself; with a float comparison it would count as a
        // change on every tick.
        if (std::bit_cast<std::uint32_t>(raw) == std::bit_cast<std::uint32_t>(rawCache_[i])) continue;
        rawCache_[i] = raw;
        changed = true;
        if (layout::shapesCurve(i)) curveDirty_ = true;
    }

    // The host may select a node (automation of "Selected Band").
    const float selectedRaw = bridge_.getRaw(param::kSelectedBand);
    const int selected = selectedNodeOf(selectedRaw);
    // Compares rounded indices, so a raw move from 2.0 to 2.2 leaves the edit and the popup alone.
    if (selected != selectedNode_) {
        finishTextEdit(false, false, false);
        selectedNode_ = selected;
        // Selecting a node closes an open popup; going to -1 leaves it open.
        if (std::nearbyint(selectedRaw) >= 0.0f) openPopup_ = layout::kNoPopup;
        changed = true;
    }

    if (spectrum_.intake(bridge_)) {
        curveDirty_ = true;
        changed = true;
    }
    // Easing asks for a repaint without marking the curve dirty, unlike new spectrum data above.
    if (spectrum_.ease(easeDt)) changed = true;

    std::array<Gdiplus::PointF, 6> centres;
    // Hover is worked out after the selection step, so it sees this tick's selected node and
    // popup.
    for (int node = 0; node < layout::kNodeCount; ++node) centres[node] = nodePosition(node);
    if (easeNodeHover(nodeHover_, hoveredNode(pointer_, centres, selectedNode_, openPopup_), easeDt))
        needsDisplay_ = true;

    if (changed) needsDisplay_ = true;
}

}  // namespace veyra::kest
