/*
 * Measures how much power a signal carries in a frequency band. average_power turns samples into a
 * mean power per bin, and band_power adds up the bins of that result that lie between two
 * frequencies, so signals or bands can be compared as ratios.
 */
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <span>
#include <stdexcept>
#include <vector>

#include "spectral/transforms/real_fft_plan.h"

namespace veyra::kest::testing {

// Power spectrum averaged over Hann-windowed frames of `size` samples with
// half overlap, one value per bin; the absolute scale cancels in ratios.
inline std::vector<double> average_power(std::span<const float> x, std::size_t size) {
    spectral::transforms::RealFftPlan<float> plan;
    if (plan.prepare(size) != spectral::transforms::Status::ok) {
        throw std::runtime_error("analysis size refused");
    }
    std::vector<float> frame(size);
    std::vector<std::complex<float>> bins(size / 2 + 1);
    std::vector<double> power(size / 2 + 1, 0.0);
    std::size_t frames = 0;
    // The mean needs at least one whole frame, so x must hold at least `size` samples. For 4096
    // samples and size 1024 the frames start at 0, 512 and so on to 3072, seven in all.
    for (std::size_t at = 0; at + size <= x.size(); at += size / 2) {
        for (std::size_t j = 0; j < size; ++j) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * j / size);
            frame[j] = static_cast<float>(w * x[at + j]);
        }
        if (plan.forward(frame, bins) != spectral::transforms::Status::ok) {
            throw std::runtime_error("analysis failed");
        }
        for (std::size_t k = 0; k < bins.size(); ++k) {
            power[k] += std::norm(bins[k]);
        }
        ++frames;
    }
    for (double& p : power) {
        p /= static_cast<double>(frames);
    }
    return power;
}

// Summed power between two frequencies (inclusive) of an averaged spectrum.
inline double band_power(const std::vector<double>& power, double sample_rate, double low_hz,
                         double high_hz) {
    // The transform length is recovered from the bin count: 513 bins at 48000 Hz give 48000 / 1024
    // = 46.875 Hz per bin.
    const double bin_hz = sample_rate / (2.0 * static_cast<double>(power.size() - 1));
    double sum = 0.0;
    for (std::size_t k = 0; k < power.size(); ++k) {
        const double f = static_cast<double>(k) * bin_hz;
        if (f >= low_hz && f <= high_hz) {
            sum += power[k];
        }
    }
    return sum;
}

}  // namespace veyra::kest::testing
