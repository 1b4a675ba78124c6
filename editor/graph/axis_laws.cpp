// Placeholder.
#include "editor/graph/axis_laws.h"

namespace veyra::kest::visual {

double presentationPosition(double) noexcept { return 0.0; }
double presentationFrequency(double) noexcept { return 20.0; }
double gainAxis(double) noexcept { return 0.0; }
double gainY(double, double top, double) noexcept { return top; }
float reductionY(float, float, float top, float) noexcept { return top; }
float eqAtY(float, float, float, float) noexcept { return 0.0f; }

}  // namespace veyra::kest::visual
