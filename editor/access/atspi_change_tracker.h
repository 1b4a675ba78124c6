#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/access/accessible_element.h"

namespace veyra::kest::atspi {

// What a client that caches the tree must hear about, found by comparing
// two readings of the children. The editor keeps no element objects, so the
// differences between successive readings are the only way to know.
struct ChildReading {
    std::uint64_t token = 0;
    std::wstring label;
    bool enabled = true;
    bool hasValue = false;
    std::wstring value;
    double normalized = 0.0;
};

struct TreeReading {
    std::vector<ChildReading> children;
    std::uint64_t focus = 0;  // the focused element's token, 0 for none
};

struct TreeChange {
    enum class Kind {
        childRemoved,  // index: position in the list at that moment
        childAdded,    // index: position in the list at that moment
        nameChanged,
        enabledChanged,  // on: the new state
        valueChanged,    // normalized: the new value
        focusLost,
        focusGained,
    };
    Kind kind;
    std::uint64_t token = 0;
    std::size_t index = 0;
    bool on = false;
    double normalized = 0.0;
};

// The changes that turn `before` into `after`, in an order a client can
// apply one by one: removals from the back, then additions from the front,
// then per-child changes, then focus.
std::vector<TreeChange> changesBetween(const TreeReading& before, const TreeReading& after);

}  // namespace veyra::kest::atspi
