#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

#include "spectral/transforms/fast_real_fft_plan.h"
#include "spectral/transforms/real_fft_plan.h"
#include "spectral/transforms/status.h"

namespace veyra::spectral::transforms::v2 {

// Turns a magnitude response on the n/2+1 bins of an n-point transform into
// the spectrum of a causal minimum-phase FIR of at most n/2 taps, faded out by
// a taper, by the real cepstrum with causal folding:
//
//   c = IDFT(log(|H| + 1e-6))      real cepstrum
//   c[1..n/2-1] *= 2, c[n/2+1..] = 0  fold the anticausal half onto the causal one
//   phi = Im DFT(c)                 minimum phase of that magnitude
//   h = IDFT((|H| + 1e-6) e^(i phi)), h[j] *= taper[j], h[n/2..] = 0
//   output = DFT(h)
//
// The offset keeps the logarithm finite for zero gains and bounds any notch
// to about -120 dB. Filters of at most n/2 taps applied to frames of at most
// n/2 samples give a linear, not circular, convolution.
//
// With the fast FFT the per-bin and per-sample steps run inside the
// transforms' own passes, the same arithmetic with fewer trips through memory.
//
// `prepare` allocates; `process` is real-time safe and writes its output only
// after every step succeeded. Not re-entrant. Only float is provided, with
// the fast FFT (the plug-in's) or the reference one (for comparison in tests).
template <typename Sample, typename Fft = FastRealFftPlan<Sample>>
class MinimumPhasePlan {
public:
    using Complex = std::complex<Sample>;

    // Both sizes must be equal (else unsupported); n follows the FFT plan's
    // rules (else invalid_argument). A failure keeps the plan as it was.
    Status prepare(std::size_t n, std::size_t second_size);

    // magnitude: n/2+1 values; taper: n/2 values; output: n/2+1 bins.
    Status process(std::span<const Sample> magnitude, std::span<const Sample> taper,
                   std::span<Complex> output) noexcept;

    // n, or 0 while unprepared.
    std::size_t size() const noexcept { return size_; }

private:
    std::size_t size_ = 0;
    Fft plan_;
    std::vector<Sample> magnitude_;  // input magnitude + offset, n/2+1
    std::vector<Sample> time_;       // cepstrum, then impulse response, n
    std::vector<Complex> spectrum_;  // log spectrum, then filter spectrum, n/2+1
};

extern template class MinimumPhasePlan<float, FastRealFftPlan<float>>;
extern template class MinimumPhasePlan<float, RealFftPlan<float>>;

}  // namespace veyra::spectral::transforms::v2

namespace veyra::spectral::transforms {
using v2::MinimumPhasePlan;
}  // namespace veyra::spectral::transforms
