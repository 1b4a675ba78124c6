#include "spectral/transforms/minimum_phase_plan.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "spectral/transforms/float4.h"
#include "spectral/transforms/float_lane_math.h"
#include "spectral/transforms/math_arrays.h"

namespace veyra::spectral::transforms::v2 {
namespace {

// The plan's own buffers may be left partly written by a failed transform
// (the call fails anyway), so a plan that can build its result in place
// does, instead of building it aside and copying it over.
template <typename Fft, typename In, typename Out>
Status forward_into_scratch(Fft& plan, In input, Out output) noexcept {
    if constexpr (requires { plan.forward_direct(input, output); }) {
        return plan.forward_direct(input, output);
    } else {
        return plan.forward(input, output);
    }
}

template <typename Fft, typename In, typename Out>
Status inverse_into_scratch(Fft& plan, In input, Out output) noexcept {
    if constexpr (requires { plan.inverse_direct(input, output); }) {
        return plan.inverse_direct(input, output);
    } else {
        return plan.inverse(input, output);
    }
}

}  // namespace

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
    // One pass over the magnitude checks it and forms the offset magnitude
    // (the offset keeps zero gains finite under the logarithm: a floor near
    // -120 dB); the statuses are reported in their order afterwards. A
    // finite magnitude plus the offset is finite (at most the largest float),
    // so only its sign can still fail.
    static_assert(std::is_same_v<Sample, float>, "the passes below run four floats at a time");
    const simd::Float4 offset = simd::splat(1e-6f);
    const simd::Float4 zero = simd::splat(0.0f);
    simd::Mask4 finite{-1, -1, -1, -1};
    simd::Mask4 positive{-1, -1, -1, -1};
    std::size_t k = 0;
    for (; k + 4 <= bins; k += 4) {
        const simd::Float4 m = simd::load(magnitude.data() + k);
        const simd::Float4 shifted = m + offset;
        finite &= simd::finite_lanes(m);
        positive &= shifted > zero;
        simd::store(magnitude_.data() + k, shifted);
    }
    bool all_finite = simd::all_lanes(finite);
    bool all_positive = simd::all_lanes(positive);
    for (; k < bins; ++k) {
        const float shifted = magnitude[k] + 1e-6f;
        all_finite &= std::isfinite(magnitude[k]);
        all_positive &= shifted > 0.0f;
        magnitude_[k] = shifted;
    }
    if (!all_finite) {
        return Status::non_finite_input;
    }
    finite = simd::Mask4{-1, -1, -1, -1};
    const std::size_t taps = n / 2;
    for (k = 0; k + 4 <= taps; k += 4) {
        finite &= simd::finite_lanes(simd::load(taper.data() + k));
    }
    all_finite = simd::all_lanes(finite);
    for (; k < taps; ++k) {
        all_finite &= std::isfinite(taper[k]);
    }
    if (!all_finite) {
        return Status::non_finite_input;
    }
    if (!all_positive) {
        return Status::non_finite_output;
    }

    // The logarithms go through the time buffer, free until the cepstrum,
    // and become the real parts of the log spectrum.
    const std::span<Sample> logs(time_.data(), bins);
    math::log_array_float(magnitude_, logs);

    if constexpr (std::is_same_v<Fft, FastRealFftPlan<Sample>>) {
        // The fast plan runs the steps below inside its own passes, keeping
        // the signals in its work rows from one transform to the next; only
        // the phases and their sines and cosines come out here (through the
        // time and spectrum buffers). Size two, with no fold and a single tap,
        // takes the steps one at a time below.
        if (n >= 4) {
            float* phases = time_.data();
            if (const Status status = plan_.cepstrum_phases(logs.data(), phases);
                status != Status::ok) {
                return status;
            }
            float* sine = reinterpret_cast<float*>(spectrum_.data());
            float* cosine = sine + bins;
            math::sincos_array_float(std::span<const float>(phases, bins),
                                     std::span<float>(sine, bins), std::span<float>(cosine, bins));
            return plan_.tapered_response(magnitude_.data(), cosine, sine, taper.data(),
                                          output.data());
        }
    }

    float* log_spectrum = reinterpret_cast<float*>(spectrum_.data());
    for (k = 0; k + 4 <= bins; k += 4) {
        const simd::Float4 l = simd::load(logs.data() + k);
        simd::store(log_spectrum + 2 * k, simd::interleave_low(l, zero));
        simd::store(log_spectrum + 2 * k + 4, simd::interleave_high(l, zero));
    }
    for (; k < bins; ++k) {
        spectrum_[k] = Complex(logs[k], Sample(0));
    }

    // Real cepstrum.
    if (const Status status = inverse_into_scratch(plan_, std::span<const Complex>(spectrum_),
                                                   std::span<Sample>(time_));
        status != Status::ok) {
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
    if (const Status status = forward_into_scratch(plan_, std::span<const Sample>(time_),
                                                   std::span<Complex>(spectrum_));
        status != Status::ok) {
        return status;
    }
    // In slices small enough for the stack: phases out, their sines and
    // cosines in float lanes, the filter's bins back.
    constexpr std::size_t slice = 64;
    for (std::size_t start = 0; start < bins; start += slice) {
        const std::size_t count = std::min(slice, bins - start);
        float phase[slice];
        float sine[slice];
        float cosine[slice];
        for (std::size_t k = 0; k < count; ++k) {
            phase[k] = spectrum_[start + k].imag();
        }
        math::sincos_array_float(std::span<const float>(phase, count), std::span<float>(sine, count),
                                 std::span<float>(cosine, count));
        for (std::size_t k = 0; k < count; ++k) {
            const Sample m = magnitude_[start + k];
            spectrum_[start + k] = Complex(m * cosine[k], m * sine[k]);
        }
    }

    // Impulse response, truncated to n/2 taps and faded out by the taper.
    if (const Status status = inverse_into_scratch(plan_, std::span<const Complex>(spectrum_),
                                                   std::span<Sample>(time_));
        status != Status::ok) {
        return status;
    }
    for (std::size_t j = 0; j < n / 2; ++j) {
        time_[j] *= taper[j];
    }
    for (std::size_t j = n / 2; j < n; ++j) {
        time_[j] = Sample(0);
    }

    // Straight into the output: the transform writes it only when it
    // succeeds, so a failure still leaves it untouched.
    return plan_.forward(time_, output);
}

template class MinimumPhasePlan<float, FastRealFftPlan<float>>;
template class MinimumPhasePlan<float, RealFftPlan<float>>;

}  // namespace veyra::spectral::transforms::v2
