#pragma once

#include <cstdint>
#include <string>

#include "draw/controls/color_role.h"
#include "draw/gdiplus/point_f.h"
#include "draw/gdiplus/rect_f.h"

namespace veyra::kest {

enum class WidgetKind : std::uint32_t {
    Knob = 0,
    Button = 1,
    SymbolToggle = 2,
    PanelTab = 3,
    Dropdown = 4,
    NodeHandle = 5,
    Undo = 6,
    Redo = 7,
    MenuItem = 8,
};

enum class Symbol : std::uint32_t { None = 0, Power = 1, Listen = 2 };

// One interactive element. The list is rebuilt from the state before every
// use, so a widget is known across rebuilds only by its id (or its param).
struct Widget {
    WidgetKind kind = WidgetKind::Button;
    Gdiplus::RectF rect{};          // hit and layout rectangle, design units
    std::uint64_t param = 57;       // catalogue index; 57 = none
    float value = 0.0f;             // choice value, popup number or item value
    std::wstring label;
    std::uint64_t id = 0;
    Gdiplus::PointF centre{};       // knob or node handle
    float radius = 0.0f;            // knob
    design::win::ColorRole role = design::win::ColorRole::cyan;
    bool big = false;               // the large (Depth) knob
    bool overlay = false;           // a knob of the node panel
    bool enabled = true;
    bool active = false;
    bool choice = false;            // one of a group of choice buttons
    Symbol symbol = Symbol::None;
    Gdiplus::RectF labelRect{};     // knob caption
    Gdiplus::RectF valueRect{};     // knob value text
    float scale = 1.0f;             // button drawing scale (34 units tall times scale)
    std::int32_t node = -1;         // node handle 0..5
};

// param | kind << 48; a choice button adds ((trunc(value) + 1) & 255) << 32,
// a list item its index & 255 << 32; undo and redo are kind << 48 alone.
constexpr std::uint64_t widgetId(WidgetKind kind, std::uint64_t param) noexcept {
    return param | (static_cast<std::uint64_t>(kind) << 48);
}

constexpr bool contains(const Gdiplus::RectF& r, Gdiplus::PointF p) noexcept {
    return p.X >= r.X && p.Y >= r.Y && p.X < r.X + r.Width && p.Y < r.Y + r.Height;
}

}  // namespace veyra::kest
