// The demo's figures come from this measurement, so it is checked against
// signals whose every component has a known level and a known applied gain.
#include "tools/render/resonance_measurement.h"
#include "tools/render/short_time_spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>

namespace {

using namespace veyra::render;

constexpr int kRate = 48000;
// Low enough that even an 18 dB cut leaves each peak well over the bed in
// its band: the measurement reads the band, bed included.
constexpr double kBedRms = 0.01;

double dbOf(double amplitude) { return 20.0 * std::log10(amplitude); }

// A sine wandering along a known path: phase is the running sum of frequency.
std::vector<double> glide(const ResonanceTrack& track, int channel, std::size_t frames, int partials,
                          double amplitude) {
    std::vector<double> out(frames, 0.0);
    double phase = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double hz = track.frequency(channel, static_cast<double>(i) / kRate);
        phase += 2.0 * std::numbers::pi * hz / kRate;
        if (hz <= 0) continue;
        for (int h = 1; h <= partials; ++h) out[i] += amplitude / h * std::sin(h * phase);
    }
    return out;
}

struct Component {
    ResonanceTrack track;
    double amplitude;  // of the first partial
};

// Stereo: uniform white noise of RMS `bedRms` plus the components, each
// scaled by its own gain (dB) and the bed by `bedGainDb`.
AudioData mix(const std::vector<Component>& components, const std::vector<double>& gainsDb, double bedRms,
              double bedGainDb, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    AudioData audio;
    audio.sampleRate = kRate;
    for (int c = 0; c < 2; ++c) {
        std::vector<double> sum(frames, 0.0);
        std::uint64_t state = 0x9E3779B97F4A7C15ULL + static_cast<std::uint64_t>(c);
        const double bed = bedRms * std::sqrt(3.0) * std::pow(10.0, bedGainDb / 20.0);
        for (auto& x : sum) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            x = bed * (static_cast<double>(state >> 11) / 4503599627370496.0 - 1.0);
        }
        for (std::size_t k = 0; k < components.size(); ++k) {
            const double gain = std::pow(10.0, gainsDb[k] / 20.0);
            const auto part = glide(components[k].track, c, frames, components[k].track.partials,
                                    components[k].amplitude * gain);
            for (std::size_t i = 0; i < frames; ++i) sum[i] += part[i];
        }
        audio.channels.emplace_back(sum.begin(), sum.end());
    }
    return audio;
}

ResonanceTrack drifting(const char* name, double centre, double swing, double rate) {
    return {name, [=](int channel, double t) {
                return centre * (1.0 + swing * std::sin(2.0 * std::numbers::pi * rate * t + channel * 0.9));
            }};
}

// Like the demo: peaks that drift, one crossing a tone that comes in bursts
// and carries harmonics.
std::vector<Component> components() {
    ResonanceTrack tone{"tone", [](int, double t) { return std::fmod(t, 1.0) < 0.5 ? 2000.0 : 0.0; }, 3};
    return {
        {drifting("500 Hz", 500, 0.12, 0.4), 0.2},
        {drifting("1.9 kHz crossing the tone", 1900, 0.10, 0.7), 0.1},
        {drifting("5 kHz", 5000, 0.15, 0.3), 0.05},
        {drifting("9 kHz", 9000, 0.08, 0.2), 0.1},
        {tone, 0.08},
    };
}

TEST(ResonanceMeasurement, RecoversKnownLevelsAndAppliedGains) {
    struct Case {
        const char* name;
        std::vector<double> gainsDb;  // one per component
        double bedGainDb;
    };
    const Case cases[] = {
        {"cuts of every depth, bed untouched", {-12, -6, -3, -18, -9}, 0},
        {"a boost and nothing, bed lowered", {3, 0, -1, 0, 2}, -1.5},
    };
    const auto parts = components();
    std::vector<ResonanceTrack> tracks;
    for (const auto& part : parts) tracks.push_back(part.track);
    const std::vector<double> none(parts.size(), 0.0);
    const AudioData before = mix(parts, none, kBedRms, 0.0, 3.0);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioData after = mix(parts, c.gainsDb, kBedRms, c.bedGainDb, 3.0);
        const auto m = measureResonances(before, after, tracks);
        ASSERT_EQ(m.resonances.size(), parts.size());
        for (std::size_t k = 0; k < parts.size(); ++k) {
            SCOPED_TRACE(parts[k].track.name);
            EXPECT_EQ(m.resonances[k].name, parts[k].track.name);
            EXPECT_GT(m.resonances[k].frames, 100u);
            EXPECT_NEAR(m.resonances[k].beforeDb, dbOf(parts[k].amplitude), 0.1);
            EXPECT_NEAR(m.resonances[k].changeDb(), c.gainsDb[k], 0.1);
        }
        EXPECT_NEAR(m.bedChangeDb(), c.bedGainDb, 0.05);
        // White noise over 20 Hz..20 kHz of a 24 kHz band, less what the
        // guards around the components leave out.
        const double fullBand = dbOf(kBedRms) + 3.0103 + 10.0 * std::log10(19980.0 / 24000.0);
        EXPECT_LT(m.bedBeforeDb, fullBand);
        EXPECT_GT(m.bedBeforeDb, fullBand - 2.0);
    }
}

TEST(ResonanceMeasurement, SkipsFramesWhereAnotherComponentComesNear) {
    // Two peaks on one frequency can never be told apart: neither is measured.
    const auto same = [](int, double) { return 1000.0; };
    const std::vector<ResonanceTrack> tracks = {{"a", same}, {"b", same}};
    AudioData audio;
    audio.sampleRate = kRate;
    audio.channels.assign(1, std::vector<float>(kRate, 0.01f));
    const auto m = measureResonances(audio, audio, tracks);
    EXPECT_EQ(m.resonances[0].frames, 0u);
    EXPECT_EQ(m.resonances[1].frames, 0u);
}

TEST(ResonanceMeasurement, RefusesRecordingsThatDoNotLineUp) {
    AudioData a;
    a.sampleRate = kRate;
    a.channels.assign(2, std::vector<float>(4800, 0.0f));
    AudioData shorter = a;
    shorter.channels[0].resize(4000);
    shorter.channels[1].resize(4000);
    AudioData mono = a;
    mono.channels.pop_back();
    AudioData otherRate = a;
    otherRate.sampleRate = 44100;
    for (const AudioData* b : {&shorter, &mono, &otherRate}) {
        EXPECT_THROW(measureResonances(a, *b, {}), std::invalid_argument);
    }
    // Silence reads as the floor, not as -inf or NaN.
    const auto silent = measureResonances(a, a, {drifting("x", 1000, 0.1, 1.0)});
    EXPECT_EQ(silent.resonances[0].beforeDb, -200.0);
    EXPECT_EQ(silent.bedAfterDb, -200.0);
}

// The two scalings every level above rests on.
TEST(ShortTimeSpectrum, ScalesToSinePeakAndBandMeanSquare) {
    struct Case {
        const char* name;
        double hz;
        double amplitude;
    };
    const Case cases[] = {
        {"on a bin centre", 43 * 23.4375, 0.1},
        {"between two bins", 43.5 * 23.4375, 0.5},
        {"high up", 800 * 23.4375, 0.01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioData audio;
        audio.sampleRate = kRate;
        audio.channels.emplace_back(kRate / 4);
        for (std::size_t i = 0; i < audio.channels[0].size(); ++i) {
            audio.channels[0][i] = static_cast<float>(c.amplitude * std::sin(2.0 * std::numbers::pi * c.hz * i / kRate));
        }
        const auto s = ShortTimeSpectrum::analyse(audio, 2048, 512);
        ASSERT_EQ(s.bins(), 1025u);
        EXPECT_DOUBLE_EQ(s.binHz(), 23.4375);
        const float* frame = s.frame(0, s.frames() / 2);
        double band = 0;
        double peak = 0;
        for (std::size_t k = 0; k < s.bins(); ++k) {
            band += frame[k];
            peak = std::max(peak, static_cast<double>(frame[k]));
        }
        EXPECT_NEAR(10.0 * std::log10(s.bandMeanSquare() * band), dbOf(c.amplitude) - 3.0103, 0.01);
        const bool onBin = std::fmod(c.hz / s.binHz(), 1.0) == 0.0;
        if (onBin) {
            EXPECT_NEAR(10.0 * std::log10(s.sinePeak() * peak), dbOf(c.amplitude), 0.01);
        }
    }
    AudioData bad;
    bad.sampleRate = kRate;
    bad.channels.emplace_back(100, std::nanf(""));
    EXPECT_THROW(ShortTimeSpectrum::analyse(bad, 1000, 250), std::invalid_argument);
    EXPECT_THROW(ShortTimeSpectrum::analyse(bad, 1024, 0), std::invalid_argument);
    // Non-finite samples are silence.
    const auto quiet = ShortTimeSpectrum::analyse(bad, 64, 16);
    for (std::size_t k = 0; k < quiet.bins(); ++k) EXPECT_EQ(quiet.frame(0, 0)[k], 0.0f);
}

}  // namespace
