// Level changes measured where they happen and nowhere else.
#include "tools/preset_lab/lab_signals.h"
#include "tools/preset_lab/spectrum_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace veyra::preset_lab;

// Adds the same sine to every channel of a copy, so the bed passed in stays available for a second
// version with another amplitude.
AudioData withTone(const AudioData& bed, double hz, double amplitude) {
    AudioData out = bed;
    for (auto& channel : out.channels) {
        for (std::size_t i = 0; i < channel.size(); ++i) {
            channel[i] += static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kLabRate));
        }
    }
    return out;
}

TEST(SpectrumMeter, AKnownGainReadsAsItsDecibels) {
    const auto dry = steadyResonance(3000, 20, 1.0);
    auto wet = dry;
    for (auto& channel : wet.channels) {
        // Halving changes only a float's exponent, so the gain is practically exact: 20 log10(0.5)
        // is -6.0206 dB, and the tolerance can be tight.
        for (float& x : channel) x *= 0.5f;
    }
    const Spectrogram before(dry, 4096, 1024), after(wet, 4096, 1024);
    // The selector is asked with a frame and a bin; returning true for each puts the whole
    // spectrogram into the comparison.
    EXPECT_NEAR(powerChangeDb(before, after, [](std::size_t, std::size_t) { return true; }), -6.0206, 0.001);
}

// A tone cut by 12 dB over an untouched bed: the cut shows at the tone's
// bins, the bed an octave away reads no change.
TEST(SpectrumMeter, AToneCutShowsAtItsBinsOnly) {
    const auto bed = steadyResonance(1000, 0, 1.0);
    const auto dry = withTone(bed, 3000, 0.1);
    // The divisor is 20 because this is an amplitude: -12 dB is a factor of about 0.251, taking
    // 0.1 down to 0.0251.
    const auto wet = withTone(bed, 3000, 0.1 * std::pow(10.0, -12.0 / 20.0));
    const Spectrogram before(dry, 4096, 1024), after(wet, 4096, 1024);
    const auto near = [&](std::size_t, std::size_t k) { return std::abs(before.binFrequency(k) - 3000) < 20; };
    // More than an octave away means below 1500 Hz or above 6000 Hz. Bin 0 gives an infinite
    // distance and so counts as far.
    const auto far = [&](std::size_t, std::size_t k) { return std::abs(std::log2(before.binFrequency(k) / 3000)) > 1; };
    // The bed's own power in these bins is not cut, so the reading is only close to -12 dB, hence
    // the wider tolerance.
    EXPECT_NEAR(powerChangeDb(before, after, near), -12.0, 0.3);
    EXPECT_NEAR(powerChangeDb(before, after, far), 0.0, 0.01);
}

TEST(SpectrumMeter, PeakCellsAreTheToneAndAlmostNothingElse) {
    const auto dry = withTone(steadyResonance(1000, 0, 1.0), 3000, 0.02);
    const Spectrogram s(dry, 4096, 1024);
    const auto cells = peakCells(s, 10.0, 100.0, 16000.0);
    // A bin's index is its frequency times the window length over the sample rate, rounded to the
    // nearest bin.
    const auto toneBin = static_cast<std::size_t>(std::lround(3000.0 * 4096 / kLabRate));
    std::size_t stray = 0;
    for (std::size_t f = 0; f < s.frames(); ++f) {
        EXPECT_TRUE(cells[f * s.bins() + toneBin]) << "frame " << f;
        for (std::size_t k = 0; k < s.bins(); ++k) {
            // The window spreads the tone, so three bins on either side still belong to it. Adding
            // 3 to k, instead of taking it from toneBin, keeps the unsigned arithmetic from
            // wrapping.
            if (cells[f * s.bins() + k] && (k + 3 < toneBin || k > toneBin + 3)) ++stray;
        }
    }
    // Noise may raise a chance peak, so up to one cell in a thousand is tolerated.
    EXPECT_LT(stray, s.frames() * s.bins() / 1000);
}

TEST(SpectrumMeter, RefusesSpectrogramsOfDifferentShapes) {
    const auto audio = steadyResonance(1000, 0, 0.5);
    const Spectrogram a(audio, 4096, 1024), b(audio, 2048, 1024);
    // Windows of 4096 and 2048 give different bins, which cannot be paired. The 3000 below is
    // refused as a window length; it is no power of two.
    EXPECT_THROW(powerChangeDb(a, b, [](std::size_t, std::size_t) { return true; }), std::invalid_argument);
    EXPECT_THROW(Spectrogram(audio, 3000, 1024), std::invalid_argument);
}

}  // namespace
