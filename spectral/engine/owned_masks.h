#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "spectral/engine/composite_records.h"
#include "spectral/engine/frame_records.h"

namespace veyra::kest::composite {

// The core's own copy of the per-bin tables, so the frame never reads
// storage the processor may rebuild. The first assign sizes the vectors; a
// later assign of the same shape copies into them without allocating.
struct OwnedMasks {
    std::vector<frame::SpatialCoefficient> sharpness_filter;
    std::vector<frame::SpatialCoefficient> selectivity_filter;
    std::vector<float> attack_step;
    std::vector<float> release_step;
    std::vector<float> selectivity_profile;
    std::vector<float> frequency_correction;
    std::array<std::vector<float>, 2> sensitivity;  // used channels only

    // Copies the six tables and the first `channels` sensitivity curves.
    void assign(const Masks& masks, std::size_t channels);

    // Copies into the existing storage; the masks must have the shape of
    // the last assign (the core checks this first). Never allocates.
    void overwrite(const Masks& masks, std::size_t channels) noexcept;

    frame::Arrays arrays() const noexcept;
};

}  // namespace veyra::kest::composite
