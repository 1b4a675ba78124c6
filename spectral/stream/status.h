#pragma once

#include <cstdint>

namespace veyra::spectral::stream {

// Result of `WindowedFftStream::prepare` and `process_planar`. 0 is success;
// any other value names the first check that failed. The numbering is part
// of the interface (callers translate it into their own codes); 9 and 10 are
// left unused.
enum class Status : std::uint32_t {
    ok = 0,
    not_prepared = 1,
    invalid_configuration = 2,
    invalid_block = 3,
    invalid_window = 4,
    missing_callback = 5,
    non_finite_input = 6,
    frame_failed = 7,
    faulted = 8,
    position_overflow = 11,
};

}  // namespace veyra::spectral::stream
