/*
 * Translates between the editor's accessibility elements and the paths, numbers and names the
 * AT-SPI bus uses, with no bus calls and no state kept between calls. An element travels out as a
 * path built from its token; an incoming path comes back through nodeAt and nodeNamed as a kind
 * and token, which indexOf then looks up in a current children list. Roles, states, interfaces,
 * actions and pixel rectangles are worked out afresh from the element passed in.
 */
#include "editor/access/atspi_tree.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace veyra::kest::atspi {

namespace {

constexpr std::string_view kElementPrefix = "w";
constexpr std::size_t kTokenDigits = 16;

// Pixels as int32, saturated; a non-finite edge counts as 0.
std::int32_t pixel(double v) noexcept {
    // NaN passes through clamp unchanged, and converting it or a double outside the int32 range to
    // an integer is undefined, so both guards must come before the cast.
    if (!std::isfinite(v)) return 0;
    return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

}  // namespace

void add(StateSet& set, State state) noexcept {
    // The state's number is its bit position across the two words: hasPopup, 42, lands in word 1
    // at bit 10. A state numbered 64 or above would index past the array.
    const auto bit = static_cast<std::uint32_t>(state);
    set[bit / 32] |= 1u << (bit % 32);
}

bool has(const StateSet& set, State state) noexcept {
    const auto bit = static_cast<std::uint32_t>(state);
    return (set[bit / 32] >> (bit % 32)) & 1u;
}

std::string elementPath(std::uint64_t token) {
    // Sixteen digits and the terminating NUL. Zero padding keeps each path the same length, so
    // token 0x2a ends in w000000000000002a, and nodeNamed relies on that fixed length.
    char digits[kTokenDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(token));
    std::string path = kAccessiblePrefix;
    path += '/';
    path += kElementPrefix;
    path += digits;
    return path;
}

Node nodeNamed(std::string_view name) {
    if (name == "root") return {NodeKind::application, 0};
    if (name == "panel") return {NodeKind::panel, 0};
    // An empty result is a Node of kind unknown, which is how a malformed name is reported; no
    // error is raised.
    if (name.size() != kElementPrefix.size() + kTokenDigits || !name.starts_with(kElementPrefix)) return {};
    const std::string_view digits = name.substr(kElementPrefix.size());
    // Only the form elementPath writes: lower-case hex, all 16 digits.
    if (!std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return {};
    // The digit check above is needed because from_chars also accepts upper-case hex, which would
    // give one element several valid names. Sixteen hex digits always fit in 64 bits.
    std::uint64_t token = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), token, 16);
    if (error != std::errc{} || end != digits.data() + digits.size()) return {};
    return {NodeKind::element, token};
}

Node nodeAt(std::string_view objectPath) {
    const std::string_view prefix = kAccessiblePrefix;
    // The length test comes first so that reading the character after the prefix stays in bounds.
    // It also turns away the bare prefix and the prefix with only a slash, and the slash test
    // rejects a longer word that merely starts with the prefix.
    if (objectPath.size() <= prefix.size() + 1 || !objectPath.starts_with(prefix) || objectPath[prefix.size()] != '/')
        return {};
    return nodeNamed(objectPath.substr(prefix.size() + 1));
}

Role roleOf(AccessibleRole role) noexcept {
    switch (role) {
        case AccessibleRole::slider:
            return Role::slider;
        case AccessibleRole::popUpButton:
            return Role::comboBox;
        case AccessibleRole::button:
            // Leaves the switch for the shared return below, so a value outside the enumeration is
            // also reported as a push button.
            break;
    }
    return Role::pushButton;
}

const char* roleName(Role role) noexcept {
    switch (role) {
        case Role::comboBox:
            return "combo box";
        case Role::panel:
            return "panel";
        case Role::pushButton:
            return "push button";
        case Role::slider:
            return "slider";
        case Role::application:
            return "application";
    }
    return "unknown";
}

StateSet elementStates(const AccessibleElement& element, bool showing, bool focused) noexcept {
    StateSet set{};
    // Visible is set whatever the arguments, while showing depends on the view being on screen; a
    // disabled element keeps visible but loses enabled, sensitive and focusable.
    add(set, State::visible);
    if (showing) add(set, State::showing);
    if (element.enabled) {
        add(set, State::enabled);
        add(set, State::sensitive);
        // Keyboard traversal skips the items of an open list.
        if (element.kind != WidgetKind::MenuItem) add(set, State::focusable);
    }
    if (focused) add(set, State::focused);
    if (element.role == AccessibleRole::popUpButton) add(set, State::hasPopup);
    return set;
}

StateSet panelStates(bool showing) noexcept {
    StateSet set{};
    add(set, State::enabled);
    add(set, State::sensitive);
    add(set, State::focusable);
    add(set, State::visible);
    if (showing) add(set, State::showing);
    return set;
}

StateSet defunctStates() noexcept {
    StateSet set{};
    add(set, State::defunct);
    return set;
}

std::vector<AccessibilityAction> actionsOf(const AccessibleElement& element) {
    // The position in this list is the action's index on the bus, so reordering it changes what a
    // client's number triggers. Press is index 0 in both lists.
    if (!element.hasValue) return {AccessibilityAction::press};
    return {AccessibilityAction::press, AccessibilityAction::increment, AccessibilityAction::decrement};
}

const char* actionName(AccessibilityAction action) noexcept {
    switch (action) {
        case AccessibilityAction::press:
            return "press";
        case AccessibilityAction::setValue:
            return "set value";
        case AccessibilityAction::increment:
            return "increment";
        case AccessibilityAction::decrement:
            return "decrement";
    }
    return "";
}

const char* actionDescription(AccessibilityAction action) noexcept {
    switch (action) {
        case AccessibilityAction::press:
            return "Activates the control as a click does";
        case AccessibilityAction::setValue:
            return "Sets the value from text";
        case AccessibilityAction::increment:
            return "Raises the value by one step";
        case AccessibilityAction::decrement:
            return "Lowers the value by one step";
    }
    return "";
}

std::vector<const char*> elementInterfaces(const AccessibleElement& element) {
    std::vector<const char*> names{kAccessible, kComponent, kAction};
    // Tested on the same flag as actionsOf, so an element that offers increment and decrement also
    // exposes Value.
    if (element.hasValue) names.push_back(kValue);
    return names;
}

std::optional<std::size_t> indexOf(const std::vector<AccessibleElement>& elements, std::uint64_t token) noexcept {
    // The index holds only for the list searched; an element that has gone gives nullopt.
    for (std::size_t i = 0; i < elements.size(); ++i)
        if (elements[i].token == token) return i;
    return std::nullopt;
}

std::array<std::int32_t, 4> pixelExtents(const Gdiplus::RectF& rect) noexcept {
    const double left = std::floor(static_cast<double>(rect.X));
    const double top = std::floor(static_cast<double>(rect.Y));
    // The far edge is summed in double and rounded up while the near edge is rounded down: X 10.25
    // with Width 5.5 spans 10 to 16, giving x 10 and width 6. Rounding the width alone could cut
    // off the last pixel.
    const double right = std::ceil(static_cast<double>(rect.X) + rect.Width);
    const double bottom = std::ceil(static_cast<double>(rect.Y) + rect.Height);
    const std::int32_t x = pixel(left);
    const std::int32_t y = pixel(top);
    // Sizes are subtracted before saturating, so the integers cannot overflow; a negative or
    // non-finite size becomes 0.
    return {x, y, std::max(0, pixel(right - left)), std::max(0, pixel(bottom - top))};
}

}  // namespace veyra::kest::atspi
