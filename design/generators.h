#pragma once

#include "design/detection_mode.h"
#include "design/spatial_coefficient.h"

#include <cstdint>
#include <span>

namespace veyra::kest::primitives {

struct SpatialDesign {
    float scaled_bin_count;  // (fft_size/2 + 1) * 2048 / frame_size
    float rate;
    float reference_frequency;  // Hz
    float sample_rate;          // Hz
    float high_frequency_exponent;
    float rate_cap;
};

// Per-bin envelope coefficients across time. A pole is the share of the
// previous frame's value kept each frame, chosen so that the remainder falls
// to 0.1 (-20 dB) after the attack or release time.
struct TemporalCoefficients {
    float attack_pole;
    float attack_step;  // 1 - attack_pole
    float release_pole;
    float release_step;  // 1 - release_pole
};

struct TemporalDesign {
    float attack;  // from CoreControlScalars
    float release;
    DetectionMode mode;
    double sample_rate;
    std::int32_t frame_size;
    std::int32_t overlap;
    std::int32_t bins;  // must equal the output length
};

// Each generator fills one entry per FFT bin, writes only into its span,
// never allocates or throws, and returns false on invalid input (possibly
// after writing part of the span).

// One-pole coefficients across frequency; the neighbourhood widens (in bins)
// towards high frequencies, more slowly above the reference frequency.
bool generate_spatial_coefficients(SpatialDesign design,
                                   std::span<SpatialCoefficient> out) noexcept;

// Attack and release poles per bin; times shrink as the fourth root of
// frequency and hard mode lengthens them fourfold before their soft limits.
bool generate_temporal_coefficients(TemporalDesign design,
                                    std::span<TemporalCoefficients> out) noexcept;

// 0.8 * log10(lo + (hi - lo) * i / (count - 1)) with lo = 10^0.625, hi = 10:
// 0.5 at bin 0 rising to 0.8 at the last bin.
bool generate_base_selectivity_profile(std::span<float> out) noexcept;

// A logistic in frequency centred at 120 Hz: about 6.68 at DC, 1.3 at the top.
bool generate_sensitivity_frequency_exponents(double sample_rate, std::span<float> out) noexcept;

}  // namespace veyra::kest::primitives
