#pragma once

#include <cstdint>

#include "spectral/stream/status.h"

namespace veyra::kest::composite {

// Result of every PreparedAudioCore operation: 0 is success, any other value
// names the first check that failed. 11 and 12 are left unused.
enum class Status : std::uint32_t {
    ok = 0,
    not_prepared = 1,
    invalid_configuration = 2,  // a configuration rule, or a plan refused its size
    invalid_parameters = 3,
    invalid_masks = 4,
    invalid_assets = 5,    // window, taper or synthesis window
    missing_callback = 6,  // an operator pointer is null
    invalid_block = 7,     // too long, or wrong span shapes
    non_finite_input = 8,
    frame_failed = 9,  // a frame failed in this call; the core is now faulted
    faulted = 10,      // failed earlier and not reset since
    position_overflow = 13,
};

// The stream's codes in the core's numbering; an unknown code counts as a
// failed frame.
Status translate(spectral::stream::Status status) noexcept;

}  // namespace veyra::kest::composite
