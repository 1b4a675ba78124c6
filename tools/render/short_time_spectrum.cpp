/*
 * Turns a recording into a flat array of power spectra, one per channel and frame, together with
 * the two factors that scale them to physical levels. hopForLength picks a hop from the
 * recording's length, and analyse does the rest in one pass: it checks its arguments, sizes the
 * zeroed array, builds the window and its factors, then transforms frame after frame. The result
 * is only read afterwards.
 */
#include "tools/render/short_time_spectrum.h"

#include "spectral/transforms/fast_real_fft_plan.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

namespace veyra::render {

// At 48 kHz 2048 gives 23.4 Hz per bin, and at 96 kHz 4096 gives the same.
std::size_t ShortTimeSpectrum::sizeForRate(int sampleRate) { return sampleRate > 48000 ? 4096 : 2048; }

std::size_t hopForLength(std::size_t samples, std::size_t size, std::size_t maxFrames) {
    const std::size_t closest = std::max<std::size_t>(size / 16, 1);
    if (maxFrames == 0) return closest;
    // Dividing upwards keeps the frame count within the limit: 1,000,000 samples in 2814 frames
    // give a hop of 356, hence 2809 frames.
    return std::max(closest, (samples + maxFrames - 1) / maxFrames);
}

double ShortTimeSpectrum::frameStartSeconds(std::size_t frame) const {
    return static_cast<double>(frame * hop_) / sampleRate_;
}

ShortTimeSpectrum ShortTimeSpectrum::analyse(const AudioData& audio, std::size_t size, std::size_t hop) {
    if (size < 64 || (size & (size - 1)) != 0 || hop < 1 || hop > size || audio.sampleRate <= 0) {
        throw std::invalid_argument("short-time spectrum: bad size, hop or sample rate");
    }
    ShortTimeSpectrum s;
    s.size_ = size;
    s.hop_ = hop;
    s.channels_ = audio.channelCount();
    s.sampleRate_ = audio.sampleRate;
    const std::size_t samples = audio.frames();
    s.duration_ = static_cast<double>(samples) / audio.sampleRate;
    // A frame starts at every hop inside the recording: 1000 samples at hop 512 give frames at 0
    // and 512. Zero samples need their own case, as the unsigned subtraction would wrap.
    s.frames_ = samples == 0 ? 0 : (samples - 1) / hop + 1;
    s.power_.assign(static_cast<std::size_t>(s.channels_) * s.frames_ * s.bins(), 0.0f);

    // Periodic Hann: overlapping frames at a quarter hop sum to a constant.
    std::vector<float> window(size);
    double sum = 0;
    double squares = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / size);
        window[i] = static_cast<float>(w);
        sum += w;
        squares += w * w;
    }
    // A bin-centred sine of amplitude A peaks at |X| = A · sum / 2, so this factor gives A².
    s.sinePeak_ = 4.0 / (sum * sum);
    // Parseval's relation; the 2 stands for the mirrored negative frequencies that the half
    // spectrum leaves out.
    s.bandMeanSquare_ = 2.0 / (static_cast<double>(size) * squares);

    spectral::transforms::FastRealFftPlan<float> plan;
    if (plan.prepare(size) != spectral::transforms::Status::ok) {
        throw std::invalid_argument("short-time spectrum: no transform of that size");
    }
    std::vector<float> input(size);
    std::vector<std::complex<float>> output(s.bins());
    for (int c = 0; c < s.channels_; ++c) {
        const auto& x = audio.channels[static_cast<std::size_t>(c)];
        for (std::size_t j = 0; j < s.frames_; ++j) {
            const std::size_t start = j * hop;
            for (std::size_t i = 0; i < size; ++i) {
                const float v = start + i < samples ? x[start + i] : 0.0f;
                input[i] = std::isfinite(v) ? v * window[i] : 0.0f;
            }
            // Only huge finite samples can still fail (an overflow to
            // infinity): such a frame stays silent rather than poisoning the rest.
            if (plan.forward(input, output) != spectral::transforms::Status::ok) continue;
            float* power = s.power_.data() + (static_cast<std::size_t>(c) * s.frames_ + j) * s.bins();
            for (std::size_t k = 0; k < s.bins(); ++k) power[k] = std::norm(output[k]);
        }
    }
    return s;
}

}  // namespace veyra::render
