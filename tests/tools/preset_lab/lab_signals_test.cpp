// The lab material is what the table's headings say it is.
#include "tools/preset_lab/lab_signals.h"
#include "tools/preset_lab/spectrum_meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace veyra::preset_lab;

// Mean square over all channels of a half-open span, in decibels. The span must not be empty and
// must lie within every channel, as nothing is checked here. The 1e-30 keeps the logarithm finite:
// pure silence reads -300 dB.
double rmsDbfs(const AudioData& audio, const Span& span) {
    double sum = 0;
    for (const auto& channel : audio.channels) {
        for (std::size_t i = span.begin; i < span.end; ++i) sum += static_cast<double>(channel[i]) * channel[i];
    }
    return 10.0 * std::log10(sum / static_cast<double>(audio.channels.size() * (span.end - span.begin)) + 1e-30);
}

// Long-term power per bin, times frequency: flat for pink noise.
std::vector<double> pinkFlattened(const Spectrogram& s) {
    std::vector<double> out(s.bins(), 0.0);
    for (std::size_t f = 0; f < s.frames(); ++f) {
        for (std::size_t k = 0; k < s.bins(); ++k) out[k] += s.power(f)[k] * s.binFrequency(k);
    }
    return out;
}

// The analysis window smears a narrow bump, but keeps its power: the power
// within a quarter octave, over the bed, is what the bump's shape adds.
TEST(LabSignals, SteadyResonanceAddsItsShapeToThePinkBed) {
    const struct {
        double hz, db;
    } cases[] = {{300, 12}, {300, 30}, {3000, 20}, {7000, 12}, {7000, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz +" << c.db << " dB");
        const auto audio = steadyResonance(c.hz, c.db, 2.0);
        const Spectrogram s(audio, 8192, 4096);
        const auto flat = pinkFlattened(s);
        std::vector<double> bed;
        double measured = 0, expected = 0;
        // Bin 0 is skipped because its frequency is zero and the logarithm below would be
        // infinite.
        for (std::size_t k = 1; k < s.bins(); ++k) {
            const double hz = s.binFrequency(k);
            const double octaves = std::abs(std::log2(hz / c.hz));
            // The bed is sampled more than half an octave from the bump. Bins between a quarter
            // and half an octave away count for neither side, so the bump's smeared edge cannot
            // raise the bed's level.
            if (hz > 50 && hz < 16000 && octaves > 0.5) bed.push_back(flat[k]);
            if (octaves < 0.25) {
                measured += flat[k];
                // Decibels become a power factor before summing, since powers add and decibels do
                // not: a bin with 20 dB of gain contributes 100, one with none contributes 1.
                expected += std::pow(10.0, resonanceGainDb(c.hz, c.db, hz) / 10.0);
            }
        }
        std::sort(bed.begin(), bed.end());
        // The median is little moved by a few outlying bins, where a mean would follow them.
        const double level = bed[bed.size() / 2];
        // level times expected is the power the flat bed would have after the bump's gain, so a
        // perfect match gives a ratio of 1 and reads 0 dB.
        EXPECT_NEAR(10.0 * std::log10(measured / (level * expected)), 0.0, 0.5);
        EXPECT_NEAR(resonanceGainDb(c.hz, c.db, c.hz), c.db, 1e-9);
        // A quarter octave away the shape has all but ended, which is why that range is wide
        // enough to hold the bump's power.
        EXPECT_LT(resonanceGainDb(c.hz, c.db, c.hz * std::pow(2.0, 0.25)), 0.01);
    }
    // The bed alone sits at its stated level.
    const auto bare = steadyResonance(1000, 0, 1.0);
    EXPECT_NEAR(rmsDbfs(bare, {0, bare.frames()}), kBedLevelDbfs, 0.05);
}

TEST(LabSignals, SibilantBurstsAndVocalPhrasesAreWhereTheySayTheyAre) {
    const auto voice = sibilantVoice(3.0);
    ASSERT_GE(voice.bursts.size(), 4u);
    const Spectrogram s(voice.audio, 2048, 512);
    double inBurst = 0, between = 0;
    std::size_t nIn = 0, nBetween = 0;
    for (std::size_t f = 0; f < s.frames(); ++f) {
        double band = 0;
        for (std::size_t k = 0; k < s.bins(); ++k) {
            if (s.binFrequency(k) >= 5000 && s.binFrequency(k) <= 9000) band += s.power(f)[k];
        }
        const std::size_t start = s.frameStart(f);
        // A frame counts as burst only if its whole 2048-sample window lies inside one. For a
        // burst from 10000 to 14000, a frame starting at 11000 ends at 13048 and counts.
        const bool burst = std::any_of(voice.bursts.begin(), voice.bursts.end(),
                                       [&](const Span& b) { return start >= b.begin && start + 2048 <= b.end; });
        // A clear frame keeps 1000 samples away from every burst: for a burst from 10000 to 14000
        // it starts at 6952 or earlier, or at 15000 or later. Frames that straddle an edge are in
        // neither group.
        const bool clear = std::none_of(voice.bursts.begin(), voice.bursts.end(), [&](const Span& b) {
            return start + 2048 + 1000 > b.begin && start < b.end + 1000;
        });
        if (burst) inBurst += band, ++nIn;
        if (clear && start > 48000) between += band, ++nBetween;
    }
    // Both counts are divisors below, so an empty group has to stop the test here.
    ASSERT_GT(nIn, 0u);
    ASSERT_GT(nBetween, 0u);
    EXPECT_GT(10.0 * std::log10((inBurst / nIn) / (between / nBetween)), 15.0);

    const auto keyed = guitarsUnderVocal(5.5);
    ASSERT_EQ(keyed.singing.size(), 3u);
    EXPECT_NEAR(rmsDbfs(keyed.vocal, keyed.singing[0]), -18.0, 0.5);
    // Real silence reads -300 dB through the 1e-30 floor, so this bound accepts nothing but
    // practically empty samples.
    EXPECT_LT(rmsDbfs(keyed.vocal, keyed.resting[0]), -200.0);
    // The guitars have to go on sounding while the vocal rests.
    EXPECT_GT(rmsDbfs(keyed.guitars, keyed.resting[0]), -30.0);
}

}  // namespace
