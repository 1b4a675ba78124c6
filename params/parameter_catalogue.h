#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "params/parameter_descriptor.h"
#include "params/raw_state.h"

// The fixed catalogue of the 57 parameters. No state; safe on any thread.
namespace veyra::kest {

inline constexpr std::uint32_t kFirstParameterId = 1000;
inline constexpr std::uint32_t kInvalidParameterId = 0xFFFFFFFFu;

// Catalogue indices the rest of the system names directly.
namespace param {
inline constexpr std::size_t kBandSoloOn = 0;
inline constexpr std::size_t kSelectedBand = 1;
inline constexpr std::size_t kSidechainSoloOn = 2;
inline constexpr std::size_t kMode = 3;
inline constexpr std::size_t kDepth = 4;
inline constexpr std::size_t kSharpness = 5;
inline constexpr std::size_t kSelectivity = 6;
inline constexpr std::size_t kAttack = 7;
inline constexpr std::size_t kRelease = 8;
inline constexpr std::size_t kLowCutOn = 9;
inline constexpr std::size_t kLowCutQ = 10;
inline constexpr std::size_t kLowCutFreq = 11;
inline constexpr std::size_t kLowCutBalance = 12;
inline constexpr std::size_t kLowCutSlope = 13;
inline constexpr std::size_t kBand1On = 14;  // bands: On, Freq, Sens, Q, Balance, Mode
inline constexpr std::size_t kBandStride = 6;
inline constexpr std::size_t kHighCutOn = 38;
inline constexpr std::size_t kHighCutQ = 39;
inline constexpr std::size_t kHighCutFreq = 40;
inline constexpr std::size_t kHighCutBalance = 41;
inline constexpr std::size_t kHighCutSlope = 42;
inline constexpr std::size_t kStereoMode = 43;
inline constexpr std::size_t kStereoLink = 44;
inline constexpr std::size_t kStereoBalance = 45;
inline constexpr std::size_t kOfflineOversample = 46;
inline constexpr std::size_t kOfflineResolution = 47;
inline constexpr std::size_t kOversample = 48;
inline constexpr std::size_t kResolution = 49;
inline constexpr std::size_t kMix = 50;
inline constexpr std::size_t kTrim = 51;
inline constexpr std::size_t kDelta = 52;
inline constexpr std::size_t kBypass = 53;
inline constexpr std::size_t kSidechain = 54;
inline constexpr std::size_t kInputTrim = 55;
inline constexpr std::size_t kHostBypass = 56;

// Band n in 0..3 (Band1..Band4).
constexpr std::size_t band_on(std::size_t n) noexcept { return kBand1On + n * kBandStride; }
constexpr std::size_t band_freq(std::size_t n) noexcept { return band_on(n) + 1; }
constexpr std::size_t band_sens(std::size_t n) noexcept { return band_on(n) + 2; }
constexpr std::size_t band_q(std::size_t n) noexcept { return band_on(n) + 3; }
constexpr std::size_t band_balance(std::size_t n) noexcept { return band_on(n) + 4; }
constexpr std::size_t band_mode(std::size_t n) noexcept { return band_on(n) + 5; }
}  // namespace param

// The 57 records in catalogue order.
const ParameterDescriptor* parameter_descriptors() noexcept;

// The record of `index`, or the invalid descriptor (id 0xFFFFFFFF, empty
// texts, all numbers 0) for an index of 57 or more.
const ParameterDescriptor& parameter_descriptor(std::size_t index) noexcept;

// The 57 factory raw values, equal to each descriptor's default_raw.
const float* factory_raw_state() noexcept;

// True when `value` may be stored at `index`: finite, inside min..max and,
// for stepped parameters, a whole number of steps above min.
bool valid_raw_value(std::size_t index, float value) noexcept;

// valid_raw_value for every index in order, stopping at the first failure.
bool valid_raw_state(std::span<const float, kParameterCount> values) noexcept;

}  // namespace veyra::kest
