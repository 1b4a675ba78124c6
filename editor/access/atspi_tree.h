#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/access/accessible_element.h"
#include "editor/core/editor_types.h"

// How the editor's accessibility model reads on the AT-SPI bus: object paths,
// role and state numbers, interfaces and actions. No bus here: the service
// turns these into messages.
namespace veyra::kest::atspi {

inline constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
inline constexpr const char* kPanelPath = "/org/a11y/atspi/accessible/panel";
inline constexpr const char* kAccessiblePrefix = "/org/a11y/atspi/accessible";
inline constexpr const char* kNullPath = "/org/a11y/atspi/null";
inline constexpr const char* kCachePath = "/org/a11y/atspi/cache";
inline constexpr const char* kRegistryName = "org.a11y.atspi.Registry";

inline constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
inline constexpr const char* kApplication = "org.a11y.atspi.Application";
inline constexpr const char* kComponent = "org.a11y.atspi.Component";
inline constexpr const char* kAction = "org.a11y.atspi.Action";
inline constexpr const char* kValue = "org.a11y.atspi.Value";
inline constexpr const char* kSocket = "org.a11y.atspi.Socket";
inline constexpr const char* kCache = "org.a11y.atspi.Cache";
inline constexpr const char* kEventObject = "org.a11y.atspi.Event.Object";
inline constexpr const char* kEventFocus = "org.a11y.atspi.Event.Focus";

// The view itself, as assistive technology names it.
inline constexpr const char* kPanelName = "Veyra lumetta(e)";
// The application entry our private connection registers.
inline constexpr const char* kApplicationName = "Veyra Lumetta(e)";

// AtspiRole numbers.
enum class Role : std::uint32_t {
    comboBox = 11,
    panel = 39,
    pushButton = 43,
    slider = 51,
    application = 75,
};

// AtspiStateType numbers.
enum class State : std::uint32_t {
    defunct = 6,
    enabled = 8,
    focusable = 11,
    focused = 12,
    sensitive = 24,
    showing = 25,
    visible = 30,
    hasPopup = 42,
};

// The two 32-bit words of an AT-SPI state set.
using StateSet = std::array<std::uint32_t, 2>;
void add(StateSet& set, State state) noexcept;
bool has(const StateSet& set, State state) noexcept;

// Increment is 0.01 normalized, so that is the Value interface's step.
inline constexpr double kValueStep = 0.01;

enum class NodeKind { application, panel, element, unknown };
struct Node {
    NodeKind kind = NodeKind::unknown;
    std::uint64_t token = 0;  // elements only
};

// Elements live under the accessible prefix as "w" and the token in 16 hex digits.
std::string elementPath(std::uint64_t token);
Node nodeAt(std::string_view objectPath);
// The last path component for a subtree node name ("root", "panel", "w...").
Node nodeNamed(std::string_view name);

Role roleOf(AccessibleRole role) noexcept;
const char* roleName(Role role) noexcept;

// showing: the view is on screen (attached). focused: the editor's keyboard
// focus is on this element.
StateSet elementStates(const AccessibleElement& element, bool showing, bool focused) noexcept;
StateSet panelStates(bool showing) noexcept;
StateSet defunctStates() noexcept;

// The actions an element offers, in DoAction order. Press for all; a
// parameter's controls also step it.
std::vector<AccessibilityAction> actionsOf(const AccessibleElement& element);
const char* actionName(AccessibilityAction action) noexcept;
const char* actionDescription(AccessibilityAction action) noexcept;

// The interface names an element implements, in GetInterfaces order.
std::vector<const char*> elementInterfaces(const AccessibleElement& element);

// The element with this token in a children list, or none.
std::optional<std::size_t> indexOf(const std::vector<AccessibleElement>& elements, std::uint64_t token) noexcept;

// The rectangle rounded outwards to whole pixels (x, y, width, height).
std::array<std::int32_t, 4> pixelExtents(const Gdiplus::RectF& rect) noexcept;

}  // namespace veyra::kest::atspi
