#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace veyra::kest::curves {

// Curve constructor index:
//   0..3   high cut, low-pass of 6/12/24/48 dB/oct plus a resonance bell
//   4..7   low cut, high-pass of 6/12/24/48 dB/oct plus a resonance bell
//   8 bell, 9 high shelf, 10 low shelf, 11 tilt, 12 band pass,
//   13 band shelf, 14 band reject, 15 high pass, 16 low pass (single biquads)
using InternalType = std::uint8_t;

inline constexpr InternalType kHighCutBase = 0;
inline constexpr InternalType kLowCutBase = 4;
inline constexpr InternalType kBell = 8;
inline constexpr InternalType kHighShelf = 9;
inline constexpr InternalType kLowShelf = 10;
inline constexpr InternalType kTilt = 11;
inline constexpr InternalType kBandPass = 12;
inline constexpr InternalType kBandShelf = 13;
inline constexpr InternalType kBandReject = 14;
inline constexpr InternalType kHighPass = 15;
inline constexpr InternalType kLowPass = 16;
inline constexpr InternalType kLastInternalType = 16;

// Band "Mode" menu (low shelf, bell, band shelf, high shelf, band reject,
// tilt) to curve constructor.
inline constexpr std::array<InternalType, 6> publicMenuTypes{
    kLowShelf, kBell, kBandShelf, kHighShelf, kBandReject, kTilt};

inline constexpr std::size_t kMaxStages = 9;

struct Parameters {
    float frequency;  // Hz
    float gain_db;
    float q;
    float rate;  // design rate, Hz
};

// (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2); a0 is not normalised.
struct RawStage {
    double b0;
    double b1;
    double b2;
    double a0;
    double a1;
    double a2;
};

inline constexpr RawStage kIdentityStage{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};

// A cascade of biquads. A set group_end flag closes a group: the magnitudes of
// closed groups add (parallel paths); stages after the last flag multiply
// the sum (series).
struct Curve {
    std::array<RawStage, kMaxStages> stages{kIdentityStage, kIdentityStage, kIdentityStage,
                                            kIdentityStage, kIdentityStage, kIdentityStage,
                                            kIdentityStage, kIdentityStage, kIdentityStage};
    std::array<bool, kMaxStages> group_end{};
    std::uint64_t stage_count = 0;
};

struct Complex32 {
    float re;
    float im;
};

struct ResponseOptions {
    std::uint32_t bypassed = 0;  // bit 0 set: the node is off
    float gain_db = 0.0f;        // the node's sensitivity
};

struct GroupedMagnitudeResult {
    std::int32_t status = 0;  // 0 ok, 1 length mismatch, 2 ten or more stages
    std::uint64_t count = 0;  // entries written
    std::int32_t nan_fixups = 0;
};

struct SensitivityInputs {
    std::array<std::span<const float>, 7> responses;  // nodes 0..5, fixed bell
    std::array<float, 7> balance;                     // 0..1; 0.5 for the bell
    std::span<const float> exponents;
    bool mono = false;
    std::uint32_t channel = 0;
};

struct BandEdges {
    float bandwidth;  // octaves
    float ratio;      // high edge / frequency
    float low;        // Hz
    float high;       // Hz
};

}  // namespace veyra::kest::curves
