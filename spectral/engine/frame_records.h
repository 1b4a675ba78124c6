#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>

#include "design/detection_mode.h"
#include "design/spatial_coefficient.h"

namespace veyra::kest::frame {

using SpatialCoefficient = primitives::SpatialCoefficient;

// Analysis geometry handed to `SpectralFrame::prepare`.
struct Geometry {
    double sample_rate = 0.0;            // positive, finite
    std::size_t fft_size = 0;            // even, 2 .. 131072
    std::size_t window_length = 0;       // 1 .. fft_size
    std::uint32_t overlap = 0;           // 1 .. 64
    std::uint32_t channels = 0;          // 1 or 2
    std::uint32_t averaging_passes = 0;  // 0 .. 64
};

// One channel's key spectrum and its sensitivity curve, `bins` entries each.
struct Channel {
    std::span<const std::complex<float>> spectrum;
    std::span<const float> sensitivity;  // >= 0, finite
};

struct Parameters {
    DetectionMode mode = DetectionMode::soft;
    float selectivity = 0.0f;  // 0..1: floor 90 dB (0) to 60 dB (1) below the frame peak
    float link = 0.0f;         // 0..1, applied squared
    float depth_gain = 0.0f;   // >= 0, finite
    float input_gain = 0.0f;   // >= 0, finite
    std::array<float, 2> balance{1.0f, 1.0f};  // 0..1 per used channel
};

// Per-bin tables, each exactly `bins` long.
struct Arrays {
    std::span<const SpatialCoefficient> sharpness_filter;
    std::span<const SpatialCoefficient> selectivity_filter;
    std::span<const float> attack_step;           // 0..1
    std::span<const float> release_step;          // 0..1
    std::span<const float> selectivity_profile;   // >= 0, finite
    std::span<const float> frequency_correction;  // >= 0, finite
};

// Result of `SpectralFrame::process`.
namespace result {
inline constexpr int ok = 0;
inline constexpr int not_prepared = 1;
inline constexpr int missing_operator = 2;
inline constexpr int invalid_inputs = 3;
inline constexpr int operator_failed = 4;
inline constexpr int non_finite_value = 5;
}  // namespace result

}  // namespace veyra::kest::frame
