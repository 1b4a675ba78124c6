#pragma once

#include <cstddef>
#include <span>

#include "spectral/numeric/numeric_checks.h"
#include "spectral/transforms/status.h"

// The argument checks the real FFT plans share, kept in one place so that
// every plan refuses the same calls with the same status.
namespace veyra::spectral::transforms::fft_checks {

using numeric::is_power_of_two;

// A size `prepare` accepts: a power of two in [min_size, max_size].
constexpr bool valid_size(std::size_t n, std::size_t min_size, std::size_t max_size) noexcept {
    return n >= min_size && n <= max_size && is_power_of_two(n);
}

// For a plan of size n (0 while unprepared): not_prepared first, then
// invalid_argument unless there are n samples and n/2+1 bins, both non-null.
// The values themselves are not looked at.
template <typename SampleElement, typename BinElement>
Status check_spans(std::size_t n, std::span<SampleElement> samples,
                   std::span<BinElement> bins) noexcept {
    if (n == 0) {
        return Status::not_prepared;
    }
    if (samples.size() != n || bins.size() != n / 2 + 1 || samples.data() == nullptr ||
        bins.data() == nullptr) {
        return Status::invalid_argument;
    }
    return Status::ok;
}

}  // namespace veyra::spectral::transforms::fft_checks
