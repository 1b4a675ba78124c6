#pragma once

#include "design/curve_records.h"

// Second-order forms shared by the curve constructors, with the two-pole
// passes taking the damping k = 1/Q directly so the cascades can use their
// tabulated values.
namespace veyra::kest::curves::forms {

// pow(10, dB/20) in double, narrowed.
float db_to_gain(float db) noexcept;

// 2*pi*max(2, f)/r: bells and shelves never go below 2 Hz.
double floored_angle(double rate, double frequency) noexcept;

RawStage low_pass(double rate, double frequency, double k) noexcept;
RawStage high_pass(double rate, double frequency, double k) noexcept;

}  // namespace veyra::kest::curves::forms
