#include "spectral/transforms/minimum_phase_plan.h"

#include <cmath>

#include "spectral/transforms/math_arrays.h"

namespace veyra::spectral::transforms::v2 {

template <typename Sample, typename Fft>
Status MinimumPhasePlan<Sample, Fft>::prepare(std::size_t n, std::size_t second_size) {
    if (second_size != n) {
        return Status::unsupported;
    }
    Fft plan;
    if (const Status status = plan.prepare(n); status != Status::ok) {
        return status;
    }
    std::vector<Sample> magnitude(n / 2 + 1, Sample(0));
    std::vector<Sample> time(n, Sample(0));
    std::vector<Complex> spectrum(n / 2 + 1, Complex(0, 0));

    plan_ = std::move(plan);
    magnitude_.swap(magnitude);
    time_.swap(time);
    spectrum_.swap(spectrum);
    size_ = n;
    return Status::ok;
}

template <typename Sample, typename Fft>
Status MinimumPhasePlan<Sample, Fft>::process(std::span<const Sample> magnitude,
                                              std::span<const Sample> taper,
                                              std::span<Complex> output) noexcept {
    const std::size_t n = size_;
    if (n == 0) {
        return Status::not_prepared;
    }
    const std::size_t bins = n / 2 + 1;
    if (magnitude.size() != bins || output.size() != bins || magnitude.data() == nullptr ||
        output.data() == nullptr) {
        return Status::invalid_argument;
    }
    if (taper.empty()) {
        return Status::missing_input;
    }
    if (taper.size() != n / 2 || taper.data() == nullptr) {
        return Status::invalid_argument;
    }
    for (const Sample m : magnitude) {
        if (!std::isfinite(m)) {
            return Status::non_finite_input;
        }
    }
    for (const Sample t : taper) {
        if (!std::isfinite(t)) {
            return Status::non_finite_input;
        }
    }

    // Log magnitude, offset so that zero gains stay finite (a floor near -120 dB).
    const Sample offset = static_cast<Sample>(1e-6);
    for (std::size_t k = 0; k < bins; ++k) {
        const Sample m = magnitude[k] + offset;
        magnitude_[k] = m;
        if (!(m > Sample(0)) || !std::isfinite(m)) {
            return Status::non_finite_output;
        }
    }
    // The logarithms go through the time buffer, free until the cepstrum.
    const std::span<Sample> logs(time_.data(), bins);
    math::log_array(magnitude_, logs);
    for (std::size_t k = 0; k < bins; ++k) {
        spectrum_[k] = Complex(logs[k], Sample(0));
    }

    // Real cepstrum.
    if (const Status status = plan_.inverse(spectrum_, time_); status != Status::ok) {
        return status;
    }

    // Fold the anticausal half onto the causal one: the cepstrum of the
    // minimum-phase filter with the same magnitude.
    if (n >= 4) {
        for (std::size_t j = 1; j < n / 2; ++j) {
            time_[j] *= Sample(2);
        }
        for (std::size_t j = n / 2 + 1; j < n; ++j) {
            time_[j] = Sample(0);
        }
    }

    // Its spectrum's imaginary part is the minimum phase; the real part (the
    // log magnitude) is replaced by the stored magnitude itself.
    if (const Status status = plan_.forward(time_, spectrum_); status != Status::ok) {
        return status;
    }
    for (std::size_t k = 0; k < bins; ++k) {
        const Sample phase = spectrum_[k].imag();
        spectrum_[k] = Complex(magnitude_[k] * std::cos(phase), magnitude_[k] * std::sin(phase));
    }

    // Impulse response, truncated to n/2 taps and faded out by the taper.
    if (const Status status = plan_.inverse(spectrum_, time_); status != Status::ok) {
        return status;
    }
    for (std::size_t j = 0; j < n / 2; ++j) {
        time_[j] *= taper[j];
    }
    for (std::size_t j = n / 2; j < n; ++j) {
        time_[j] = Sample(0);
    }

    if (const Status status = plan_.forward(time_, spectrum_); status != Status::ok) {
        return status;
    }
    for (std::size_t k = 0; k < bins; ++k) {
        output[k] = spectrum_[k];
    }
    return Status::ok;
}

template class MinimumPhasePlan<float, FastRealFftPlan<float>>;
template class MinimumPhasePlan<float, RealFftPlan<float>>;

}  // namespace veyra::spectral::transforms::v2
