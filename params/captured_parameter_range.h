#pragma once

#include <cstdint>

namespace veyra::kest {

// How a parameter's normalized range is built, looked up by characterization key.
struct CapturedParameterRange {
    std::uint32_t key;
    std::uint32_t flags;         // host flags; the mapping does not consult them
    bool has_range;
    float start;                 // raw value at normalized 0
    float end;                   // raw value at normalized 1
    float interval;              // raw rounding step, 0 = none
    float skew;                  // 1 = none
    bool symmetric_skew;
    std::uint32_t forward_kind;  // 0 linear law with skew, 1 power-law callback
    std::uint32_t inverse_kind;  // 0 linear, 2 power-law callback
    std::uint32_t snap_kind;     // 0 no snap callback
};

inline constexpr std::uint32_t kForwardLinear = 0;
inline constexpr std::uint32_t kForwardPower = 1;
inline constexpr std::uint32_t kInverseLinear = 0;
inline constexpr std::uint32_t kInversePower = 2;
inline constexpr std::uint32_t kNoSnap = 0;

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
