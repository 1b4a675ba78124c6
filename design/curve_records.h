#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace veyra::kest::curves {

// Curve constructors, numbered as node records store them.
enum class InternalType : std::uint8_t {
    // Cuts: a low-pass (high cut) or a high-pass (low cut) of 6, 12, 24 or
    // 48 dB/oct plus a resonance bell.
    high_cut_6db = 0,
    high_cut_12db = 1,
    high_cut_24db = 2,
    high_cut_48db = 3,
    low_cut_6db = 4,
    low_cut_12db = 5,
    low_cut_24db = 6,
    low_cut_48db = 7,
    bell = 8,
    high_shelf = 9,
    low_shelf = 10,
    tilt = 11,
    // Single biquads.
    band_pass = 12,
    band_shelf = 13,
    band_reject = 14,
    high_pass = 15,
    low_pass = 16,
};

inline constexpr InternalType kLastInternalType = InternalType::low_pass;

// A cut is its base plus the slope index (0..3 for 6, 12, 24, 48 dB/oct).
inline constexpr std::uint8_t kHighCutBase = 0;
inline constexpr std::uint8_t kLowCutBase = 4;

constexpr InternalType high_cut(int slope) noexcept {
    return static_cast<InternalType>(kHighCutBase + slope);
}
constexpr InternalType low_cut(int slope) noexcept {
    return static_cast<InternalType>(kLowCutBase + slope);
}

// Band "Mode" menu (low shelf, bell, band shelf, high shelf, band reject,
// tilt) to curve constructor.
inline constexpr std::array<InternalType, 6> publicMenuTypes{
    InternalType::low_shelf,  InternalType::bell,        InternalType::band_shelf,
    InternalType::high_shelf, InternalType::band_reject, InternalType::tilt};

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
    // Plain rather than scoped: callers test it against 0 for success.
    enum Status : std::int32_t { ok = 0, length_mismatch = 1, too_many_stages = 2 };
    Status status = ok;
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
