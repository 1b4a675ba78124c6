#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <span>

#include "spectral/engine/frame_records.h"
#include "spectral/numeric/numeric_checks.h"

// The value rules shared by the detector's per-frame checks and the core's
// validation of parameters and masks. Function objects rather than
// functions, so std::all_of inlines them in the per-frame scans.
namespace veyra::kest::frame {

// Rejects NaN as well as values outside [0, 1]; accepts -0.
inline constexpr auto in_unit_range = [](float x) noexcept { return x >= 0.0f && x <= 1.0f; };

inline constexpr auto non_negative_finite = [](float x) noexcept {
    return std::isfinite(x) && x >= 0.0f;
};

using numeric::all_finite;
using numeric::positive_finite;

// gain in [0, 1], feedback finite in [-1, 0]: a stable, non-negative low-pass.
inline bool valid_spatial_table(std::span<const SpatialCoefficient> table,
                                std::size_t bins) noexcept {
    return table.size() == bins && table.data() != nullptr &&
           std::all_of(table.begin(), table.end(), [](const SpatialCoefficient& t) {
               return in_unit_range(t.gain) && std::isfinite(t.feedback) && t.feedback >= -1.0f &&
                      t.feedback <= 0.0f;
           });
}

inline bool valid_unit_table(std::span<const float> table, std::size_t bins) noexcept {
    return table.size() == bins && table.data() != nullptr &&
           std::all_of(table.begin(), table.end(), in_unit_range);
}

inline bool valid_weight_table(std::span<const float> table, std::size_t bins) noexcept {
    return table.size() == bins && table.data() != nullptr &&
           std::all_of(table.begin(), table.end(), non_negative_finite);
}

inline bool valid_spectrum(std::span<const std::complex<float>> spectrum,
                           std::size_t bins) noexcept {
    return spectrum.size() == bins && spectrum.data() != nullptr &&
           std::all_of(spectrum.begin(), spectrum.end(), [](const std::complex<float>& z) {
               return std::isfinite(z.real()) && std::isfinite(z.imag());
           });
}

}  // namespace veyra::kest::frame
