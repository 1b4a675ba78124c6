#pragma once

namespace veyra::kest::primitives {

// One step of the first-order recursion run across bins:
//   y[k] = gain * x[k] - feedback * y[k-1]
// For a one-pole low-pass with pole p: gain = 1 - p, feedback = -p.
struct SpatialCoefficient {
    float gain;
    float feedback;
};

}  // namespace veyra::kest::primitives
