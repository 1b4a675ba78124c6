#pragma once

#include <cstdint>
#include "design/detection_mode.h"

namespace veyra::kest::primitives {

// The six core controls as the user sees them: Depth in -18..18, Sharpness,
// Selectivity, Attack and Release on a 0..10 scale, Mix in percent.
struct DisplayRawControls {
    float depth;
    float sharpness;
    float selectivity;
    float attack;
    float release;
    float mix_percent;
};

// The same controls as the engine uses them: a linear detection threshold,
// two fractions, two time constants (milliseconds once the temporal
// generator has scaled them) and a mix fraction.
struct CoreControlScalars {
    float threshold;
    float sharpness;
    float selectivity;
    float attack;
    float release;
    float mix;
};

struct ShapeControls {
    float sharpness;    // 0..1
    float selectivity;  // 0..1
    DetectionMode mode;
};

// Rates and limits of the two across-frequency filters.
struct ShapeDesign {
    float sharpness_rate;           // 15..800 (soft) or 15..1200 (hard)
    float selectivity_rate;         // 9..180
    float high_frequency_exponent;  // 0.99..0, applied above the reference
    float sharpness_rate_cap;       // 1600 (soft) or 2400 (hard)
    float selectivity_rate_cap;     // 360
    float reference_frequency;      // Hz
};

// Both are pure and single precision throughout (expf, logf, powf), so the
// processor and the editor derive bit-identical values. On false the output
// is left untouched.
bool transform_display_controls(DisplayRawControls controls, CoreControlScalars& out) noexcept;
bool design_shape(ShapeControls controls, ShapeDesign& out) noexcept;

}  // namespace veyra::kest::primitives
