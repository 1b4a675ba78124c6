/*
 * Copies a caller's per-bin tables into vectors held here and hands them back out as views. The
 * assign method may allocate and fixes each vector's length, while overwrite only replaces
 * contents, so it depends on an earlier assign with the same bin and channel counts. The frame
 * gets six tables through arrays, but the sensitivity curves are read straight from the member.
 */
#include "spectral/engine/owned_masks.h"

#include <algorithm>

namespace veyra::kest::composite {

void OwnedMasks::assign(const Masks& masks, std::size_t channels) {
    // vector::assign reuses the existing storage when the size is unchanged.
    sharpness_filter.assign(masks.sharpness_filter.begin(), masks.sharpness_filter.end());
    selectivity_filter.assign(masks.selectivity_filter.begin(), masks.selectivity_filter.end());
    attack_step.assign(masks.attack_step.begin(), masks.attack_step.end());
    release_step.assign(masks.release_step.begin(), masks.release_step.end());
    selectivity_profile.assign(masks.selectivity_profile.begin(), masks.selectivity_profile.end());
    frequency_correction.assign(masks.frequency_correction.begin(),
                                masks.frequency_correction.end());
    // Curves beyond the used channels are neither read nor changed, so a mono caller may leave the
    // second one empty.
    for (std::size_t c = 0; c < channels && c < sensitivity.size(); ++c) {
        sensitivity[c].assign(masks.sensitivity[c].begin(), masks.sensitivity[c].end());
    }
}

void OwnedMasks::overwrite(const Masks& masks, std::size_t channels) noexcept {
    // std::copy does not check the destination, so a source longer than its vector would write
    // past the end.
    std::copy(masks.sharpness_filter.begin(), masks.sharpness_filter.end(),
              sharpness_filter.begin());
    std::copy(masks.selectivity_filter.begin(), masks.selectivity_filter.end(),
              selectivity_filter.begin());
    std::copy(masks.attack_step.begin(), masks.attack_step.end(), attack_step.begin());
    std::copy(masks.release_step.begin(), masks.release_step.end(), release_step.begin());
    std::copy(masks.selectivity_profile.begin(), masks.selectivity_profile.end(),
              selectivity_profile.begin());
    std::copy(masks.frequency_correction.begin(), masks.frequency_correction.end(),
              frequency_correction.begin());
    for (std::size_t c = 0; c < channels && c < sensitivity.size(); ++c) {
        std::copy(masks.sensitivity[c].begin(), masks.sensitivity[c].end(), sensitivity[c].begin());
    }
}

// The spans point into the vectors, so an assign that reallocates leaves earlier results dangling.
frame::Arrays OwnedMasks::arrays() const noexcept {
    return frame::Arrays{sharpness_filter, selectivity_filter,  attack_step,
                         release_step,     selectivity_profile, frequency_correction};
}

}  // namespace veyra::kest::composite
