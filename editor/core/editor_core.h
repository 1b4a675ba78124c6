#pragma once

#include <cairo.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "draw/gdiplus/graphics.h"
#include "editor/core/editor_platform.h"
#include "editor/core/editor_types.h"
#include "editor/edits/edit_records.h"
#include "editor/graph/node_markers.h"
#include "editor/graph/sensitivity_curve.h"
#include "editor/graph/spectrum_display.h"
#include "editor/paint/bitmap_cache.h"
#include "editor/paint/gradient_strip.h"
#include "editor/widgets/widget.h"
#include "params/raw_state.h"

namespace veyra::kest {

class EditorBridge;
class KnobImageCaches;
struct LayoutState;
class TextField;
struct AccessibleElement;

struct DropdownItem {
    float raw = 0.0f;
    std::wstring text;
};

// The editor without its window: the state of one open editor, painting into
// offscreen bitmaps, the tick, input, edits, undo and the accessibility
// model. The host-facing view (NativeEditor) owns one and lends it a platform
// while attached; tests and the snapshot drive it without any window.
// Everything here runs on the UI thread.
//
// The implementation is split by job: editor_core.cpp (life cycle, tick),
// editor_core_paint.cpp (frame, background, graph), editor_core_widgets.cpp
// (layout and widget passes), editor_core_input.cpp (pointer, wheel, keys),
// editor_core_edits.cpp (gestures and undo), editor_core_text.cpp (value
// entry), editor_core_access.cpp (accessibility).
class EditorCore {
public:
    // Retains the bridge's owner for the editor's life; reads the selected node.
    explicit EditorCore(EditorBridge& bridge);
    ~EditorCore();
    EditorCore(const EditorCore&) = delete;
    EditorCore& operator=(const EditorCore&) = delete;

    // ---- platform and size
    // The platform view while attached; null when detached.
    void setPlatform(EditorPlatform* platform) noexcept {
        platform_ = platform;
        if (platform != nullptr) attachedOnce_ = true;
    }
    EditorPlatform* platform() const noexcept { return platform_; }
    // The current view rectangle in pixels; a design unit is width / 1000 of them.
    void setViewSize(int width, int height) noexcept;
    int viewWidth() const noexcept { return viewWidth_; }
    int viewHeight() const noexcept { return viewHeight_; }
    // View pixels to design units.
    Gdiplus::PointF toDesign(double x, double y) const noexcept;
    // A resize: commit pending value entry, drop the frame bitmap, redraw.
    void resized(int width, int height);
    // Detach without the platform part: discard value entry, end gestures,
    // release every bitmap.
    void detach();

    // ---- painting
    // Composes one frame at the view size times the backing scale into the
    // frame bitmap and returns it; null when nothing could be drawn.
    cairo_surface_t* composeFrame(double backingScale);
    // composeFrame, then the frame copied onto the context over the view's
    // rectangle (in the context's user space).
    void paint(cairo_t* context, double backingScale);
    double backingScale() const noexcept { return backingScale_; }

    // ---- the tick
    // One tick on the monotonic clock; pollAt takes the clock in nanoseconds.
    void poll();
    void pollAt(std::int64_t nowNanoseconds);
    bool needsDisplay() const noexcept { return needsDisplay_; }
    void setNeedsDisplay() noexcept { needsDisplay_ = true; }
    // The tick's redraw decision: whether to redraw, clearing the request.
    bool takeNeedsDisplay() noexcept {
        const bool was = needsDisplay_;
        needsDisplay_ = false;
        return was;
    }

    // ---- input
    // The event entry. True when the event was used (keys: false lets the
    // platform pass the key on to the host).
    bool handleEvent(const InputEvent& event);
    bool wheel(Gdiplus::PointF point, float delta, bool fine);
    bool key(std::int32_t code, bool command, bool shift);
    void activate(const Widget& widget);
    void selectNode(int node);
    void dropdown(const Widget& widget);
    Gdiplus::PointF pointer() const noexcept { return pointer_; }

    // ---- value entry
    void openValueEntry(const Widget& knob);
    // The end of value entry, as the platform's text field reports it.
    void textCommand(TextCommand command);
    bool finishTextEdit(bool commit, bool reselectOnError, bool refocus);
    bool textEntryOpen() const noexcept { return textField_ != nullptr; }
    const TextField* textField() const noexcept { return textField_.get(); }

    // ---- edits and undo
    void begin(std::span<const std::size_t> params);
    void finish();
    void editNormalized(std::size_t param, double normalized);
    void singleRaw(std::size_t param, float value, bool record);
    void undo(bool redo);
    const UndoHistory& undoHistory() const noexcept { return undoHistory_; }
    const UndoHistory& redoHistory() const noexcept { return redoHistory_; }

    // ---- accessibility
    std::vector<AccessibleElement> accessibilityChildren();
    // The children, with screen frames only when asked (finding the view on
    // the screen is a window-system round trip).
    std::vector<AccessibleElement> accessibilityElements(bool withFrames);
    bool accessibilityAction(std::uint64_t token, AccessibilityAction action,
                             const std::u16string* value);
    // Set value from a normalized number (AT-SPI's Value): one recorded edit.
    bool accessibilitySetNormalized(std::uint64_t token, double normalized);
    // Detached after having been attached: nothing to show, nothing to act on.
    bool accessibilityDetached() const noexcept { return attachedOnce_ && platform_ == nullptr; }

    // ---- widgets and graph
    void buildWidgets();
    const std::vector<Widget>& widgets() const noexcept { return widgets_; }
    Gdiplus::PointF nodePosition(int node) const;
    // The value text of a parameter, with mid/side wording for balances under M/S.
    std::wstring display(std::size_t param) const;
    int selectedNode() const noexcept { return selectedNode_; }
    int openPopup() const noexcept { return openPopup_; }
    bool dropdownOpen() const noexcept { return dropdownOpen_; }
    const std::vector<DropdownItem>& dropdownItems() const noexcept { return dropdownItems_; }
    Gdiplus::RectF dropdownRect() const noexcept { return dropdownRect_; }
    int dropdownHover() const noexcept { return dropdownHover_; }
    std::uint64_t focusId() const noexcept { return focusId_; }
    bool focusVisible() const noexcept { return focusVisible_; }
    const SpectrumDisplay& spectrum() const noexcept { return spectrum_; }
    const CurvePoints& curvePoints() const noexcept { return curvePoints_; }
    const std::array<float, 6>& nodeHover() const noexcept { return nodeHover_; }
    EditorBridge& bridge() const noexcept { return bridge_; }
    KnobImageCaches& knobCaches() noexcept { return *knobCaches_; }

private:
    // -- editor_core_paint.cpp
    void buildBackground(Gdiplus::Graphics& graphics);
    void paintGraph(Gdiplus::Graphics& graphics);
    // -- editor_core_widgets.cpp: paint steps 10 to 13
    void paintWidgets(Gdiplus::Graphics& graphics);
    void drawWidget(Gdiplus::Graphics& graphics, const Widget& widget);
    // The interaction state the layout and the widget passes read.
    LayoutState layoutState() const;
    // -- editor_core_text.cpp: the open value entry field, drawn last
    void paintTextField(Gdiplus::Graphics& graphics);
    bool textKey(const InputEvent& event);
    // Pointer events over the open field (caret, selection); true when used.
    bool textPointer(EventCode code, Gdiplus::PointF point, bool extend);
    // Caret stops of the field's text in design units, from its left end.
    const std::vector<float>& textStops();
    // -- editor_core_access.cpp: the enabled widget with this id, or null
    const Widget* accessibleWidget(std::uint64_t token);
    // -- editor_core_input.cpp
    const Widget* hitTest(Gdiplus::PointF point) const;
    void press(Gdiplus::PointF point, const Modifiers& modifiers);
    void move(Gdiplus::PointF point, bool fine);
    void doubleClick(Gdiplus::PointF point);
    void closeDropdown() noexcept { dropdownOpen_ = false; }
    void deselect();
    void writeSelectedNode(int node);

    EditorBridge& bridge_;
    EditorPlatform* platform_ = nullptr;
    bool attachedOnce_ = false;  // accessibility: a platform was set at least once
    int viewWidth_ = 1000;
    int viewHeight_ = 614;
    bool needsDisplay_ = true;

    // painting
    BitmapCache frameCache_;
    BitmapCache backgroundCache_;
    double backingScale_ = 1.0;
    std::vector<Widget> widgets_;
    std::unique_ptr<KnobImageCaches> knobCaches_;

    // interaction
    Gdiplus::PointF pointer_{0.0f, 0.0f};
    int selectedNode_ = -1;
    int openPopup_ = 0;
    std::uint64_t focusId_ = 0;
    bool focusVisible_ = false;
    int dragMode_ = 0;  // 0 none, 1 parameter drag, 2 node drag
    std::uint64_t dragParam_ = 57;
    Gdiplus::PointF dragStart_{};
    Gdiplus::PointF dragStartNode_{};
    double dragStartNormalized_ = 0.0;
    bool dropdownOpen_ = false;
    std::uint64_t dropdownParam_ = 57;
    Gdiplus::RectF dropdownRect_{};
    std::vector<DropdownItem> dropdownItems_;
    int dropdownHover_ = 0;
    bool dropdownDark_ = false;

    // value entry
    std::unique_ptr<TextField> textField_;
    std::uint64_t textParam_ = 57;
    std::wstring textOriginal_;
    bool textDark_ = false;
    bool textBig_ = false;
    Gdiplus::RectF textRect_{};  // design units
    bool textSelecting_ = false;  // a press in the field is extending the selection
    std::u16string textMeasured_;  // the text textStops_ was measured for
    std::vector<float> textStops_;

    // edits
    std::vector<Gesture> gestures_;
    UndoHistory undoHistory_;
    UndoHistory redoHistory_;
    bool suppressHistory_ = false;
    RawState rawCache_;

    // graph
    SpectrumDisplay spectrum_;
    bool curveDirty_ = true;
    CurvePoints curvePoints_{};
    std::array<float, 6> nodeHover_{};
    std::int64_t lastTick_ = 0;
    GradientStrip reductionFill_;  // editor_core_paint.cpp: the reduction area's gradient
    NodeMarkerCache nodeMarkers_;  // editor_core_paint.cpp
};

}  // namespace veyra::kest
