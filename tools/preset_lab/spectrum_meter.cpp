/*
 * Measures how processing changed a signal's spectrum. A Spectrogram is computed once in its
 * constructor and then only read; powerChangeDb compares two of them over chosen cells, and
 * peakCells marks the cells of one that stand out from their neighbours. Both address a cell by
 * frame and bin, so dry and wet must be built with the same transform size and hop for a cell to
 * mean the same time and frequency in each.
 */
#include "tools/preset_lab/spectrum_meter.h"

#include "spectral/transforms/real_fft_plan.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

namespace veyra::preset_lab {

Spectrogram::Spectrogram(const render::AudioData& audio, std::size_t fftSize, std::size_t hop)
    : fftSize_(fftSize), hop_(hop), bins_(fftSize / 2 + 1), rate_(audio.sampleRate) {
    if (hop == 0 || audio.sampleRate <= 0) {
        throw std::invalid_argument("spectrogram: no hop or no sample rate");
    }
    spectral::transforms::RealFftPlan<float> plan;
    if (plan.prepare(fftSize) != spectral::transforms::Status::ok) {
        throw std::invalid_argument("spectrogram: the transform size is not a power of two");
    }
    std::vector<float> window(fftSize);
    for (std::size_t i = 0; i < fftSize; ++i) {
        // Dividing by fftSize rather than fftSize - 1 gives the periodic Hann window: 0 at the
        // first sample, 1 at fftSize / 2.
        window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                                             static_cast<double>(fftSize)));
    }
    const std::size_t length = audio.frames();
    // Counts the frames that fit whole. With 10 samples, a size of 4 and a hop of 3, (10 - 4) / 3
    // + 1 = 3 frames start at 0, 3 and 6. Shorter audio has none.
    frames_ = length >= fftSize ? (length - fftSize) / hop + 1 : 0;
    power_.assign(frames_ * bins_, 0.0);
    std::vector<float> frame(fftSize);
    std::vector<std::complex<float>> spectrum(bins_);
    for (const auto& channel : audio.channels) {
        for (std::size_t f = 0; f < frames_; ++f) {
            for (std::size_t i = 0; i < fftSize; ++i) frame[i] = channel[f * hop + i] * window[i];
            plan.forward(frame, spectrum);
            double* out = power_.data() + f * bins_;
            // Adding powers rather than samples keeps channels of opposite phase from cancelling.
            for (std::size_t k = 0; k < bins_; ++k) out[k] += std::norm(std::complex<double>(spectrum[k]));
        }
    }
}

double powerChangeDb(const Spectrogram& dry, const Spectrogram& wet, const CellFilter& cells) {
    if (dry.frames() != wet.frames() || dry.bins() != wet.bins()) {
        throw std::invalid_argument("power change: spectrograms of different shapes");
    }
    // Powers are summed before the ratio is taken, so strong cells weigh more than weak ones: 100
    // before and 10 after give -10 dB. If either sum is 0 the result is 0.0, which keeps log10 and
    // the division away from zero.
    double before = 0;
    double after = 0;
    for (std::size_t f = 0; f < dry.frames(); ++f) {
        const auto d = dry.power(f);
        const auto w = wet.power(f);
        for (std::size_t k = 0; k < dry.bins(); ++k) {
            if (cells(f, k)) {
                before += d[k];
                after += w[k];
            }
        }
    }
    return before > 0 && after > 0 ? 10.0 * std::log10(after / before) : 0.0;
}

std::vector<char> peakCells(const Spectrogram& dry, double marginDb, double lowHz, double highHz) {
    const std::size_t bins = dry.bins();
    std::vector<char> cells(dry.frames() * bins, 0);
    std::vector<double> db(bins);
    // prefix[k] is the sum of db[0] to db[k - 1], so the mean over any range of bins costs one
    // subtraction instead of a loop.
    std::vector<double> prefix(bins + 1);
    const double third = std::pow(2.0, 1.0 / 3.0);
    for (std::size_t f = 0; f < dry.frames(); ++f) {
        const auto p = dry.power(f);
        prefix[0] = 0;
        for (std::size_t k = 0; k < bins; ++k) {
            // The small offset puts a silent bin at -300 dB instead of minus infinity, which would
            // spoil the prefix sums.
            db[k] = 10.0 * std::log10(p[k] + 1e-30);
            prefix[k + 1] = prefix[k] + db[k];
        }
        for (std::size_t k = 1; k < bins; ++k) {
            const double hz = dry.binFrequency(k);
            if (hz < lowHz || hz > highHz) continue;
            // The range widens with frequency: for k = 100 it runs from floor(79.4) = 79 to
            // ceil(126.0) = 126, 48 bins, with the bin itself among them.
            const auto lo = static_cast<std::size_t>(std::floor(static_cast<double>(k) / third));
            const auto hi = std::min(bins - 1, static_cast<std::size_t>(std::ceil(static_cast<double>(k) * third)));
            const double mean = (prefix[hi + 1] - prefix[lo]) / static_cast<double>(hi + 1 - lo);
            cells[f * bins + k] = db[k] >= mean + marginDb ? 1 : 0;
        }
    }
    return cells;
}

}  // namespace veyra::preset_lab
