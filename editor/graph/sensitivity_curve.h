#pragma once

#include <array>
#include <span>

#include "draw/gdiplus/point_f.h"
#include "params/raw_state.h"

namespace veyra::kest {

inline constexpr int kCurvePointCount = 161;
using CurvePoints = std::array<Gdiplus::PointF, kCurvePointCount>;

// The product of the enabled nodes' curves at 161 frequencies evenly spaced
// on the frequency axis, designed at four times the sample rate, as points
// in design units. A node whose evaluation fails counts as flat.
void computeSensitivityCurve(std::span<const float, kParameterCount> raw, double sampleRate,
                             CurvePoints& out);

}  // namespace veyra::kest
