/*
 * Turns a node's centre frequency and quality into a bandwidth and two band edges, and holds the
 * small helpers for the design rate and the soft limit.
 */
#include "design/band_curves.h"

#include <cmath>
#include <numbers>

namespace veyra::kest::curves {

float virtualRate(float sample_rate, int multiplier) noexcept {
    return sample_rate * static_cast<float>(multiplier);
}

// Bandwidth in octaves of a bell of quality q: acosh(y) / ln 2 with
// y = 1 + 1/(2 q^2).
float qBandwidth(float q) noexcept {
    // For q = 1, x = 2 and y = 1.5, giving about 1.39 octaves.
    const float x = 2.0f * q * q;
    const float y = (1.0f + x) / x;
    const double yd = y;
    const double twice = 2.0 * yd;
    const double octaves = std::log(yd + std::sqrt(twice * twice * 0.25 - 1.0)) * 100000.0 /
                           std::numbers::ln2 / 100000.0;
    return static_cast<float>(octaves);
}

BandEdges bandEdges(float frequency, float q, float rate) noexcept {
    const float bandwidth = qBandwidth(q);
    // Half the bandwidth goes to each side: 1000 Hz at q = 1 has ratio 1.618 and edges near 618
    // and 1618 Hz.
    const float ratio = std::pow(2.0f, 0.5f * bandwidth);
    float high = frequency * ratio;
    // Only the high edge is held at Nyquist; the low edge still follows from the unclamped ratio.
    if (high > rate * 0.5f) {
        high = rate * 0.5f;
    }
    float low = frequency / ratio;
    if (low < 0.0f) {
        low = 0.0f;
    }
    return {bandwidth, ratio, low, high};
}

float sourceCapScale() noexcept { return std::exp(2.0723267f); }

// At x = cap the result is cap / 2.
float harmonicLimit(float x, float cap) noexcept { return x * std::fabs(1.0f / (x / cap + 1.0f)); }

}  // namespace veyra::kest::curves
