#pragma once

#include "design/curve_records.h"

#include <cstddef>
#include <span>

namespace veyra::kest::curves {

// Curves are designed at a multiple of the sample rate so that the bilinear
// shapes stay close to their analogue prototypes near the top of the band.
float virtualRate(float sample_rate, int multiplier) noexcept;

// Builds the cascade for a node. Throws std::invalid_argument("Unknown
// internal curve constructor") for a type above 16; callers pass only node
// types (0..14) and the audition's fixed types, so this never fires in use.
Curve generate(InternalType type, const Parameters& parameters);

// Response of one stage at an angle in radians per sample, evaluated in
// double and narrowed.
Complex32 stageResponse(const RawStage& stage, float angle) noexcept;
float magnitude(Complex32 value) noexcept;

// Magnitude of a curve on a list of frequencies (Hz at the design rate).
// A NaN stage response at the first frequency (a shelf at exactly 0 Hz can
// give 0/0) is replaced by the stage's expected DC gain.
GroupedMagnitudeResult evaluateGroupedMagnitude(const Curve& curve, InternalType type,
                                                std::span<const float> frequencies, float rate,
                                                std::span<float> out,
                                                ResponseOptions options) noexcept;

// Product of the seven node responses, each blended towards 1 by its weight
// on the channel, soft-limited and raised to the per-bin exponent.
// Returns 0 ok, 1 length mismatch, 2 channel above 1 when not mono.
int composeSensitivity(const SensitivityInputs& inputs, std::span<float> out) noexcept;

// Bin i of n sits at i/n of Nyquist, so the last entry stays below Nyquist.
void buildFrequencyAxis(double sample_rate, std::span<float> out) noexcept;
float frequencyAt(std::size_t bin, std::size_t count, double sample_rate) noexcept;

// (f/2000 Hz)^0.87 soft-limited at the source cap, times an 8 kHz bell
// evaluated at the caller's angles. False (nothing written) on a length
// mismatch.
bool buildFrequencyCorrection(double sample_rate, std::span<const float> angles,
                              std::span<float> out) noexcept;
float frequencyCorrectionAt(std::size_t bin, std::size_t count, double sample_rate,
                            float angle) noexcept;

// Design functions. Shelves and bells never go below 2 Hz; the two-pole
// passes take q and use k = 1/q.
float qBandwidth(float q) noexcept;
BandEdges bandEdges(float frequency, float q, float rate) noexcept;
RawStage peak(double rate, double frequency, double q, float linear_gain) noexcept;
RawStage highShelf(double rate, double frequency, double q, float linear_gain) noexcept;
RawStage lowShelf(double rate, double frequency, double q, float linear_gain) noexcept;
RawStage highPass2(double rate, double frequency, double q) noexcept;
RawStage lowPass2(double rate, double frequency, double q) noexcept;

// 10^0.9 (+18 dB), the ceiling the soft limit approaches.
float sourceCapScale() noexcept;
// x / (x/cap + 1): linear for small x, approaching cap for large x.
float harmonicLimit(float x, float cap) noexcept;

}  // namespace veyra::kest::curves
