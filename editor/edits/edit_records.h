#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace veyra::kest {

// An open host gesture and the raw value its parameter had when it began.
struct Gesture {
    std::uint64_t param = 57;
    float start = 0.0f;
};

// One recorded change, in raw values.
struct Delta {
    std::uint64_t param = 57;
    float before = 0.0f;
    float after = 0.0f;
};

using UndoEntry = std::vector<Delta>;
using UndoHistory = std::deque<UndoEntry>;

// Undo keeps the newest 100 recorded entries.
inline constexpr std::size_t kUndoLimit = 100;

}  // namespace veyra::kest
