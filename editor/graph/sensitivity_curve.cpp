// Placeholder.
#include "editor/graph/sensitivity_curve.h"

namespace veyra::kest {

void computeSensitivityCurve(std::span<const float, kParameterCount>, double, CurvePoints& out) { out = {}; }

}  // namespace veyra::kest
