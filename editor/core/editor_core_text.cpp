// Value entry: the editor's own text field over a knob's value text.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "draw/gdiplus/font.h"
#include "draw/gdiplus/solid_brush.h"
#include "draw/gdiplus/string_format.h"
#include "editor/core/editor_core.h"
#include "editor/edits/text_field.h"
#include "editor/graph/editor_geometry.h"
#include "editor/paint/design_drawing.h"
#include "params/parameter_catalogue.h"
#include "params/value_text.h"
#include "shell/controller/editor_bridge.h"

namespace veyra::kest {

namespace {

// Runs the text field that replaces a knob's value while the user types. openValueEntry() creates
// textField_ from the formatted value, textKey() and textPointer() edit it, and finishTextEdit()
// parses the text, writes the parameter and destroys the field. textStops() caches the x offset of
// each caret position, and both pointer handling and painting use it with textOrigin(), so a click
// lands where the text is drawn. The stops count UTF-16 units, as the field's caret does, while
// drawing joins surrogate pairs first.
constexpr float kBigTextSize = 18.0f;
constexpr float kTextSize = 12.0f;
// Room kept between the frame and text that has to scroll.
constexpr float kTextInset = 2.0f;

const Gdiplus::Color kDarkText{255, 255, 255};
const Gdiplus::Color kDarkBack{50, 50, 50};
const Gdiplus::Color kLightBack{250, 250, 250};
// Selection: the focus colour over the dark field, a pale tint of it over the light one.
const Gdiplus::Color kDarkSelection{0, 123, 131};
const Gdiplus::Color kLightSelection{181, 226, 229};

// Each UTF-16 unit as one character, the way typed values are read.
std::wstring unitsAsText(std::u16string_view units) {
    return std::wstring(units.begin(), units.end());
}

std::u16string textAsUnits(const std::wstring& text) {
    std::u16string units;
    units.reserve(text.size());
    for (wchar_t c : text) {
        const auto cp = static_cast<std::uint32_t>(c);
        // Splits a code point above 0xFFFF into a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
        // which gives 0xD83D and 0xDE00. Where wchar_t has 16 bits this branch is not reached and
        // units pass through unchanged.
        if (cp > 0xFFFF && cp <= 0x10FFFF) {
            units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
    }
    return units;
}

// For drawing: pairs joined into code points so the kit sees whole characters.
std::wstring drawable(std::u16string_view units) {
    std::wstring text;
    text.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        // The bounds test comes before the look at the next unit, so a high half at the very end
        // is copied as it is. textStops() produces that case when a prefix ends inside a pair.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            text.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
            ++i;
        } else {
            text.push_back(static_cast<wchar_t>(u));
        }
    }
    return text;
}

// The words a balance accepts beyond numbers; both the left/right and the
// mid/side wording are read in either stereo mode.
bool balanceWord(const std::wstring& text, float& value) {
    // Matching is exact, including case, and value is left alone when nothing matches.
    // finishTextEdit() tries these words only after the number parser has refused the text, and
    // only for balance parameters.
    if (text == L"even") {
        value = 0.5f;
        return true;
    }
    if (text == L"only mid" || text == L"only left") {
        value = 0.0f;
        return true;
    }
    if (text == L"only side" || text == L"only right") {
        value = 1.0f;
        return true;
    }
    return false;
}

}  // namespace

void EditorCore::openValueEntry(const Widget& knob) {
    finish();
    closeDropdown();
    // Checked before any field state is set, so a widget without a valid parameter opens nothing.
    if (knob.param >= kParameterCount) return;
    textParam_ = knob.param;
    textDark_ = knob.overlay;
    textBig_ = knob.big;
    // Kept so that finishTextEdit() can tell untouched text from typed text. The display may show
    // fewer digits than the raw value holds, and parsing it back could shift the parameter.
    textOriginal_ = format_raw_value(knob.param, bridge_.getRaw(knob.param));
    const Gdiplus::RectF& v = knob.valueRect;
    // Grows the value box by 1 at each side and 2 above and below: 40 by 14 becomes 42 by 18.
    textRect_ = {v.X - 1.0f, v.Y - 2.0f, v.Width + 2.0f, v.Height + 4.0f};
    textField_ = std::make_unique<TextField>(textAsUnits(textOriginal_));
    textSelecting_ = false;
    // textStops() checks its cache against the text but not the font size. Without this, the same
    // text opened on a big knob after a small one would keep the small widths.
    textStops_.clear();
    if (platform_ != nullptr) platform_->takeFocus();
    needsDisplay_ = true;
}

void EditorCore::textCommand(TextCommand command) {
    // commit keeps the field open on bad text, cancel closes it without writing, and ended writes
    // a valid value but closes in any case and does not ask for the focus.
    finishTextEdit(command != TextCommand::cancel, command == TextCommand::commit,
                   command != TextCommand::ended);
}

// Returns true once the field is closed, and false when none was open or when refused text keeps
// it open for correction.
bool EditorCore::finishTextEdit(bool commit, bool reselectOnError, bool refocus) {
    if (!textField_) return false;
    // Copied now because textParam_ is reset before the value is written.
    const std::size_t param = static_cast<std::size_t>(textParam_);
    float value = 0.0f;
    if (commit) {
        const std::u16string& units = textField_->text();
        const std::wstring text =
            unitsAsText(std::u16string_view(units).substr(0, TextField::kMaxLength));
        bool accepted = true;
        if (text == textOriginal_)
            value = bridge_.getRaw(param);
        else
            accepted = parse_raw_value(param, text, value) ||
                       (layout::isBalance(param) && balanceWord(text, value));
        // Selecting the whole text lets the next typed character replace the refused entry.
        // Without reselectOnError the code goes on, closes the field and leaves the parameter as
        // it was.
        if (!accepted && reselectOnError) {
            textField_->selectAll();
            needsDisplay_ = true;
            return false;
        }
        commit = accepted;
    }

    // The field is gone before singleRaw() runs, so code reached from that call finds no entry in
    // progress.
    textField_.reset();
    textSelecting_ = false;
    textParam_ = layout::kNoParameter;
    // Comparing bits means an unchanged value sends no edit, while 0.0 and -0.0 still count as
    // different.
    if (commit && std::bit_cast<std::uint32_t>(value) != std::bit_cast<std::uint32_t>(bridge_.getRaw(param)))
        singleRaw(param, value, true);
    if (refocus && platform_ != nullptr) platform_->takeFocus();
    needsDisplay_ = true;
    return true;
}

bool EditorCore::textKey(const InputEvent& event) {
    if (!textField_) return false;
    const bool shift = event.modifiers.shift;
    switch (event.key) {
        case keycode::kReturn:
        case keycode::kTab:
            // This may destroy textField_, so the function returns at once and does not go on to
            // the editing code below.
            textCommand(TextCommand::commit);
            return true;
        case keycode::kEscape:
            textCommand(TextCommand::cancel);
            return true;
        default:
            break;
    }
    // An editing key already named by the event takes precedence; the key codes fill in only when
    // there is none. With the command modifier held, text that is not an editing key is never
    // inserted.
    TextKey editing = event.textKey;
    if (editing == TextKey::none && event.key == keycode::kLeft) editing = TextKey::left;
    if (editing == TextKey::none && event.key == keycode::kRight) editing = TextKey::right;
    if (editing == TextKey::none && event.modifiers.command && event.key == 'A') editing = TextKey::selectAll;
    if (editing != TextKey::none) {
        if (textField_->key(editing, shift)) needsDisplay_ = true;
    } else if (!event.modifiers.command && !event.text.empty()) {
        if (textField_->insert(event.text)) needsDisplay_ = true;
    }
    // Every other key is the field's too: nothing typed reaches the host.
    return true;
}

const std::vector<float>& EditorCore::textStops() {
    const std::u16string& text = textField_->text();
    // n units need n + 1 stops, one before each unit and one at the end. Callers must have a field
    // open, since the text is read from it without a check.
    if (textStops_.size() == text.size() + 1 && textMeasured_ == text) return textStops_;
    const float size = textBig_ ? kBigTextSize : kTextSize;
    const Gdiplus::Font font(L"Segoe UI", size);
    // Metrics are unhinted, so measuring without a surface matches any scale.
    Gdiplus::Graphics measure(nullptr);
    textStops_.assign(1, 0.0f);
    for (std::size_t i = 1; i <= text.size(); ++i) {
        const std::wstring prefix = drawable(std::u16string_view(text).substr(0, i));
        Gdiplus::RectF bounds;
        measure.MeasureString(prefix.c_str(), static_cast<int>(prefix.size()), &font, {0.0f, 0.0f}, nullptr,
                              &bounds);
        // Takes a third of the font size off the measured width, 4 units at size 12, so 10.5
        // becomes 6.5. The maximum keeps the stops from ever decreasing, so a selection cannot get
        // a negative width.
        textStops_.push_back(std::max(textStops_.back(), bounds.Width - size / 3.0f));
    }
    textMeasured_ = text;
    return textStops_;
}

namespace {

// Where the text starts: centred while it fits, else scrolled just enough to
// keep the caret inside the frame.
float textOrigin(const Gdiplus::RectF& frame, const std::vector<float>& stops, std::size_t caret) {
    const float width = stops.back();
    const float inner = frame.Width - 2.0f * kTextInset;
    if (width <= inner) return frame.X + (frame.Width - width) / 2.0f;
    // With a frame 42 wide, inner is 38. Text 60 wide with the caret at 50 scrolls by 12, so it
    // starts at X - 10 and the caret lands at X + 40, just inside the right inset. The upper
    // limit, here 22, stops the text from scrolling past its own end.
    const float scroll = std::clamp(stops[caret] - inner, 0.0f, width - inner);
    return frame.X + kTextInset - scroll;
}

// The caret is one device pixel wide at least, on whole pixels, so it stays
// crisp at any scale; these take the context's design-unit transformation.
float caretWidth(cairo_t* context) {
    if (context == nullptr) return 1.0f;
    double dx = 1.0;
    double dy = 0.0;
    cairo_user_to_device_distance(context, &dx, &dy);
    // At 1.5 pixels per unit this rounds to 2 pixels, returned as 1.33 units. Below one pixel per
    // unit the maximum holds it at 1 pixel, so the caret cannot vanish.
    const double pixels = std::max(1.0, std::round(std::fabs(dx)));
    return static_cast<float>(std::fabs(dx) > 0.0 ? pixels / std::fabs(dx) : 1.0);
}

float snappedLeft(cairo_t* context, float x) {
    if (context == nullptr) return x;
    double dx = x;
    double dy = 0.0;
    cairo_user_to_device(context, &dx, &dy);
    // At scale 1.5 an x of 10.3 is 15.45 pixels, rounds to 15 and comes back as 10.0.
    dx = std::round(dx);
    cairo_device_to_user(context, &dx, &dy);
    return static_cast<float>(dx);
}

}  // namespace

bool EditorCore::textPointer(EventCode code, Gdiplus::PointF point, bool extend) {
    if (!textField_) {
        textSelecting_ = false;
        return false;
    }
    if (code == EventCode::mouseUp) {
        textSelecting_ = false;
        return false;
    }
    const bool inside = contains(textRect_, point);
    // Movement counts only during a drag, and then it may leave the frame and still extend the
    // selection. A press has to start inside.
    if (code == EventCode::mouseMoved && !textSelecting_) return false;
    if ((code == EventCode::mouseDown || code == EventCode::doubleClick) && !inside) return false;
    if (code == EventCode::doubleClick) {
        textField_->selectAll();
        needsDisplay_ = true;
        return true;
    }

    const std::vector<float>& stops = textStops();
    // Uses the caret from before this event, because a long text was painted with the scroll that
    // this caret gives. Moving it first would shift the stops under the pointer.
    const float x = point.X - textOrigin(textRect_, stops, textField_->caret());
    std::size_t nearest = 0;
    // With stops 0, 7 and 14, an x of 10 picks index 1. On a tie the strict comparison keeps the
    // left stop.
    for (std::size_t i = 1; i < stops.size(); ++i)
        if (std::abs(stops[i] - x) < std::abs(stops[nearest] - x)) nearest = i;
    textField_->placeCaret(nearest, extend || code == EventCode::mouseMoved);
    if (code == EventCode::mouseDown) {
        textSelecting_ = true;
        if (platform_ != nullptr) platform_->takeFocus();
    }
    needsDisplay_ = true;
    return true;
}

void EditorCore::paintTextField(Gdiplus::Graphics& graphics) {
    if (!textField_) return;
    const float size = textBig_ ? kBigTextSize : kTextSize;
    const Gdiplus::Color ink = textDark_ ? kDarkText : layout::ink;
    const Gdiplus::RectF& frame = textRect_;

    paint::fill(graphics, frame, textDark_ ? kDarkBack : kLightBack);

    const std::vector<float>& stops = textStops();
    const float origin = textOrigin(frame, stops, textField_->caret());
    const Gdiplus::Font font(L"Segoe UI", size);
    Gdiplus::RectF box;
    // The height of a digit serves as the line height, so the caret and the selection keep their
    // size whatever the text is, even when it is empty.
    graphics.MeasureString(L"0", 1, &font, {0.0f, 0.0f}, nullptr, &box);
    const float lineTop = frame.Y + (frame.Height - box.Height) / 2.0f;

    const std::int32_t depth = graphics.Save();
    // Scrolled text starts left of the frame and would otherwise run over the neighbouring
    // widgets.
    graphics.IntersectClip(frame);
    if (textField_->hasSelection()) {
        const float left = origin + stops[textField_->selectionStart()];
        const float right = origin + stops[textField_->selectionEnd()];
        paint::fill(graphics, {left, lineTop, right - left, box.Height},
                    textDark_ ? kDarkSelection : kLightSelection);
    }
    const std::wstring text = drawable(textField_->text());
    const Gdiplus::StringFormat format(Gdiplus::StringAlignmentNear, Gdiplus::StringAlignmentCenter);
    const Gdiplus::SolidBrush brush(ink);
    // The box starts at the scrolled origin and is one font size wider than the measured text,
    // which leaves room at its end.
    graphics.DrawString(text.c_str(), static_cast<int>(text.size()), &font,
                        {origin, frame.Y, stops.back() + size, frame.Height}, &format, &brush);
    if (!textField_->hasSelection()) {
        // Holds the caret position at least 1 unit inside the frame's side edges; it is then moved
        // to a whole pixel.
        const float x = std::clamp(origin + stops[textField_->caret()], frame.X + 1.0f,
                                   frame.X + frame.Width - 1.0f);
        const float width = caretWidth(graphics.context());
        paint::fill(graphics, {snappedLeft(graphics.context(), x), lineTop, width, box.Height}, ink);
    }
    graphics.Restore(depth);
}

}  // namespace veyra::kest
