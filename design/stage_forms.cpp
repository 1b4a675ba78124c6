/*
 * Designs second-order filter stages from a sample rate, a frequency, a Q and, for bells and
 * shelves, a linear gain. A stage lists three numerator coefficients followed by three denominator
 * coefficients. The passes are scaled so that the leading denominator term is 1; bells and shelves
 * are left unscaled, so their coefficients only make sense as a ratio.
 */
#include "design/stage_forms.h"

#include "design/band_curves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace veyra::kest::curves {

namespace forms {

float db_to_gain(float db) noexcept {
    return static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0));
}

double floored_angle(double rate, double frequency) noexcept {
    // With the constant as first argument, std::max also returns 2 Hz for a NaN frequency.
    return 2.0 * std::numbers::pi * std::max(2.0, frequency) / rate;
}

// Bilinear low-pass with K = cot(pi f / r) (no 2 Hz floor).
RawStage low_pass(double rate, double frequency, double k) noexcept {
    // The frequency must lie strictly between 0 and half the rate. At a quarter of the rate big_k
    // is 1 and the middle denominator term vanishes. Gain at DC is 1.
    const double big_k = 1.0 / std::tan(std::numbers::pi * frequency / rate);
    const double n = 1.0 / (k * big_k + 1.0 + big_k * big_k);
    return {
        n, 2.0 * n, n, 1.0, 2.0 * n * (1.0 - big_k * big_k), n * (1.0 - k * big_k + big_k * big_k)};
}

// Bilinear high-pass with K = tan(pi f / r).
RawStage high_pass(double rate, double frequency, double k) noexcept {
    // The alternating numerator signs cancel at DC, and the gain at Nyquist is 1.
    const double big_k = std::tan(std::numbers::pi * frequency / rate);
    const double n = 1.0 / (k * big_k + 1.0 + big_k * big_k);
    return {n,
            -2.0 * n,
            n,
            1.0,
            2.0 * n * (big_k * big_k - 1.0),
            n * (1.0 - k * big_k + big_k * big_k)};
}

}  // namespace forms

// In the bell and shelves A = sqrt(linear gain); a bell's peak therefore
// reaches the linear gain itself.
RawStage peak(double rate, double frequency, double q, float linear_gain) noexcept {
    const double w0 = forms::floored_angle(rate, frequency);
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    // The gain must be above zero because alpha is divided by its root. A gain of 1 makes
    // numerator and denominator equal, which leaves the signal flat.
    const double a = std::sqrt(linear_gain);
    const double alpha = s * 0.5 / q;
    return {1.0 + alpha * a, -2.0 * c, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * c, 1.0 - alpha / a};
}

RawStage highShelf(double rate, double frequency, double q, float linear_gain) noexcept {
    const double w0 = forms::floored_angle(rate, frequency);
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    const double a = std::sqrt(linear_gain);
    // The gain is 1 at DC, a at the corner and a * a, the full linear gain, at Nyquist.
    const double beta = std::sqrt(a) * s / q;
    return {a * ((a + 1.0) + (a - 1.0) * c + beta), -2.0 * a * ((a - 1.0) + (a + 1.0) * c),
            a * ((a + 1.0) + (a - 1.0) * c - beta), (a + 1.0) - (a - 1.0) * c + beta,
            2.0 * ((a - 1.0) - (a + 1.0) * c),      (a + 1.0) - (a - 1.0) * c - beta};
}

RawStage lowShelf(double rate, double frequency, double q, float linear_gain) noexcept {
    const double w0 = forms::floored_angle(rate, frequency);
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    const double a = std::sqrt(linear_gain);
    const double beta = std::sqrt(a) * s / q;
    // The high shelf with the cosine terms' signs flipped, so the full gain is at DC and 1 at
    // Nyquist.
    return {a * ((a + 1.0) - (a - 1.0) * c + beta), 2.0 * a * ((a - 1.0) - (a + 1.0) * c),
            a * ((a + 1.0) - (a - 1.0) * c - beta), (a + 1.0) + (a - 1.0) * c + beta,
            -2.0 * ((a - 1.0) + (a + 1.0) * c),     (a + 1.0) + (a - 1.0) * c - beta};
}

RawStage highPass2(double rate, double frequency, double q) noexcept {
    // Damping is the reciprocal of Q, so Q must not be zero; a Q of 0.5 gives k = 2.
    return forms::high_pass(rate, frequency, 1.0 / q);
}

RawStage lowPass2(double rate, double frequency, double q) noexcept {
    return forms::low_pass(rate, frequency, 1.0 / q);
}

}  // namespace veyra::kest::curves
