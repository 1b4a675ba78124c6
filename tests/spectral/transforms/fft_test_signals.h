#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <vector>

namespace veyra::spectral::transforms::test {

// Unit-range noise, the same for the same seed on every run.
inline std::vector<float> random_signal(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x) v = dist(rng);
    return x;
}

// Rounding error of an FFT grows with log2(n) stages on values of order
// sqrt(n) (unit-range random data).
inline double fft_tolerance(std::size_t n) {
    return 4.0 * std::numeric_limits<float>::epsilon() * std::log2(static_cast<double>(n)) *
           std::sqrt(static_cast<double>(n));
}

}  // namespace veyra::spectral::transforms::test
