#pragma once

// The two axes of the graph. Frequency: a cubic Hermite spline from ln f to
// a fraction p of the graph width, 11 knots from 20 Hz to 20 kHz. Gain: a
// cubic Hermite spline G(v) from dB to an offset on a 526-unit scale, knots
// every 6 dB from -18 to +18, linear beyond; y = top + height * (G + 246) / 526.
namespace veyra::kest::visual {

// 0 at 20 Hz (and below), 1 at 20 kHz (and above).
double presentationPosition(double frequency) noexcept;
// Inverse of presentationPosition; p is clamped to 0..1.
double presentationFrequency(double position) noexcept;

// G(v) for v in dB.
double gainAxis(double valueDb) noexcept;
// y of a value in dB on the sensitivity scale (top 38, height 512 in the editor).
double gainY(double valueDb, double top, double height) noexcept;

// y of a gain reduction in dB (negative counts as 0), drawn magnified by 18 / range.
float reductionY(float reductionDb, float range, float top, float height) noexcept;
// The value in dB whose y is the given y (bisection in single precision).
float eqAtY(float y, float range, float top, float height) noexcept;

}  // namespace veyra::kest::visual
