/*
 * Maps each stream status by name rather than by number, so the two enumerations can be numbered
 * independently.
 */
#include "spectral/engine/composite_status.h"

namespace veyra::kest::composite {

Status translate(spectral::stream::Status status) noexcept {
    using S = spectral::stream::Status;
    switch (status) {
    case S::ok: return Status::ok;
    case S::not_prepared: return Status::not_prepared;
    case S::invalid_configuration: return Status::invalid_configuration;
    case S::invalid_block: return Status::invalid_block;
    // The core's code also covers the taper and synthesis window, so a caller cannot tell from it
    // which one was refused.
    case S::invalid_window: return Status::invalid_assets;
    case S::missing_callback: return Status::missing_callback;
    case S::non_finite_input: return Status::non_finite_input;
    case S::frame_failed: return Status::frame_failed;
    case S::faulted: return Status::faulted;
    case S::position_overflow: return Status::position_overflow;
    }
    return Status::frame_failed;
}

}  // namespace veyra::kest::composite
