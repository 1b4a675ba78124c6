#pragma once

#include "tools/render/audio_data.h"

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

// Short-time power spectra and level changes between a dry signal and its
// processed version (same length, latency already removed).
namespace veyra::preset_lab {

// Hann-windowed power spectra every `hop` samples, the channels' powers
// summed. Frame f covers samples [f·hop, f·hop + fftSize).
class Spectrogram {
public:
    Spectrogram(const render::AudioData& audio, std::size_t fftSize, std::size_t hop);

    std::size_t frames() const { return frames_; }
    std::size_t bins() const { return bins_; }
    std::size_t fftSize() const { return fftSize_; }
    std::size_t frameStart(std::size_t frame) const { return frame * hop_; }
    double binFrequency(std::size_t bin) const { return static_cast<double>(bin) * rate_ / static_cast<double>(fftSize_); }
    std::span<const double> power(std::size_t frame) const { return {power_.data() + frame * bins_, bins_}; }

private:
    std::size_t fftSize_;
    std::size_t hop_;
    std::size_t bins_;
    std::size_t frames_ = 0;
    double rate_;
    std::vector<double> power_;
};

using FrameFilter = std::function<bool(std::size_t frame)>;
using CellFilter = std::function<bool(std::size_t frame, std::size_t bin)>;

// 10·log10 of the processed power over the dry power, summed over the cells
// that `cells` selects (0 when the dry power there is 0).
double powerChangeDb(const Spectrogram& dry, const Spectrogram& wet, const CellFilter& cells);

// Cells of `dry` that stand `marginDb` or more above the mean level (in dB)
// of their frame's bins within a third of an octave either side, between
// `lowHz` and `highHz`: where a spectrum has its peaks.
std::vector<char> peakCells(const Spectrogram& dry, double marginDb, double lowHz, double highHz);

}  // namespace veyra::preset_lab
