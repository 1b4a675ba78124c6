#pragma once

#include "tools/render/audio_data.h"

#include <cstddef>
#include <vector>

namespace veyra::render {

// Power spectra of Hann-windowed frames of every channel of a recording:
// frame j covers samples [j·hop, j·hop + size), zeros past the end, and
//
//   P[c][j][k] = |sum_i w[i] x_c[j·hop + i] e^(-2 pi i ik/size)|^2,
//
// k = 0..size/2. Two scalings turn P into physical levels: sinePeak() gives
// A^2 at the bin of a sine of amplitude A that sits on a bin centre (so
// 10 log10 reads dBFS against a full-scale sine's peak), bandMeanSquare()
// turns a sum of P over a band into the mean square of what the band holds
// (the sine's A^2/2, however its energy spreads over the bins).
class ShortTimeSpectrum {
public:
    // `size` a power of two from 64 up; `hop` from 1 to size. Non-finite
    // samples count as silence. Throws std::invalid_argument otherwise.
    static ShortTimeSpectrum analyse(const AudioData& audio, std::size_t size, std::size_t hop);

    // About 23 Hz per bin at every supported rate: narrow enough to part a
    // resonance from its neighbourhood, short enough (43 ms) to follow drift.
    static std::size_t sizeForRate(int sampleRate);

    std::size_t size() const { return size_; }
    std::size_t hop() const { return hop_; }
    std::size_t frames() const { return frames_; }
    std::size_t bins() const { return size_ / 2 + 1; }
    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    double binHz() const { return static_cast<double>(sampleRate_) / static_cast<double>(size_); }
    double frameStartSeconds(std::size_t frame) const;
    double frameSeconds() const { return static_cast<double>(size_) / sampleRate_; }
    double durationSeconds() const { return duration_; }

    const float* frame(int channel, std::size_t frame) const {
        return power_.data() + (static_cast<std::size_t>(channel) * frames_ + frame) * bins();
    }

    double sinePeak() const { return sinePeak_; }
    double bandMeanSquare() const { return bandMeanSquare_; }

private:
    std::size_t size_ = 0;
    std::size_t hop_ = 0;
    std::size_t frames_ = 0;
    int channels_ = 0;
    int sampleRate_ = 0;
    double duration_ = 0;
    double sinePeak_ = 0;
    double bandMeanSquare_ = 0;
    std::vector<float> power_;  // [channel][frame][bin]
};

// A hop that keeps a recording of `samples` within about `maxFrames` frames
// of `size`, never closer than a sixteenth of the transform (short
// recordings then still move smoothly across a picture).
std::size_t hopForLength(std::size_t samples, std::size_t size, std::size_t maxFrames);

}  // namespace veyra::render
