#pragma once

#include <cstdint>

namespace veyra::kest {

// The laws from normalized to raw (linear with skew, or the power law) and
// back, and the snapping, with the numbers the range records store. A
// parameter without a captured range stores `unranged`.
enum class ForwardKind : std::uint32_t { linear = 0, power = 1, unranged = 3 };
enum class InverseKind : std::uint32_t { linear = 0, power = 2, unranged = 3 };
enum class SnapKind : std::uint32_t { none = 0, unranged = 3 };

// How a parameter's normalized range is built, looked up by characterization key.
struct CapturedParameterRange {
    std::uint32_t key;
    std::uint32_t flags;  // host flags; the mapping does not consult them
    bool has_range;
    float start;     // raw value at normalized 0
    float end;       // raw value at normalized 1
    float interval;  // raw rounding step, 0 = none
    float skew;      // 1 = none
    bool symmetric_skew;
    ForwardKind forward_kind;
    InverseKind inverse_kind;
    SnapKind snap_kind;
};

// Constants of the logarithmic law raw = base^(t^input_exponent * scale + offset)
// and its inverse t = ((ln raw - inverse_offset) * inverse_scale)^output_exponent.
// The values are kept as stored bit patterns, not recomputed.
struct PowerRangePayload {
    std::uint32_t key;
    float input_exponent;
    float scale;
    float offset;
    float base;
    float inverse_offset;
    float inverse_scale;
    float output_exponent;
};

}  // namespace veyra::kest
