#pragma once

#include <cstdint>

namespace veyra::spectral::transforms {

// Result of every transform plan call. 0 is success; any other value names
// the first check that failed, so the numbering is part of the interface.
enum class Status : std::uint32_t {
    ok = 0,
    not_prepared = 1,
    invalid_argument = 2,
    unsupported = 3,    // minimum-phase plan: its two sizes differ
    missing_input = 4,  // minimum-phase plan: empty taper
    non_finite_input = 5,
    not_hermitian = 6,  // inverse: bin 0 or bin n/2 has a non-zero imaginary part
    non_finite_output = 7,
};

}  // namespace veyra::spectral::transforms
