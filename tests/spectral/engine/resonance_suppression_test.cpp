// Does the core do its job on music-like material? Pink-ish noise at
// -20 dBFS carries three steady sines that stand 21 dB above the local noise
// floor (as seen by a 2048-point Hann analysis); after the detector has
// settled, the level in each sine's region and in the noise between them is
// compared before and after the core, at the factory settings.
//
// Figures at the time of writing (sines at 0.7 / 2.3 / 5.1 kHz; noise bands):
//   soft, depth 3: sines -1.5 -2.1 -3.4 dB; noise -0.04 -0.16 -0.12 dB
//   soft, depth 9: sines -1.8 -2.6 -4.5 dB
//   hard, depth 3: sines -3.9 -5.6 -8.2 dB; noise -0.07 -0.24 -0.31 dB
//   hard, depth 9: sines -10.3 -12.9 -16.5 dB
//   noise alone:   broadband -0.15 dB
// Soft mode works on log levels, so its cut grows slowly with Depth and
// saturates; hard mode scales linearly. The margins below leave room for
// other noise seeds and compilers but fail if the detector stops singling
// out the peaks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numbers>
#include <random>
#include <vector>

#include "support/band_levels.h"
#include "support/core_runner.h"
#include "support/factory_engine.h"

namespace veyra::kest::composite {
namespace {

using testing::Channels;
using testing::CoreControls;
using testing::EngineQuality;
using testing::FactoryEngine;

constexpr double rate = 48000.0;
constexpr std::size_t samples = 57600;        // 1.2 s
constexpr std::size_t settled = 19200;        // the attack has long settled after 0.4 s
constexpr std::size_t latency = 2048;
constexpr double sine_hz[] = {700.0, 2300.0, 5100.0};
constexpr double sine_region_hz = 40.0;       // either side of each sine
// Noise well away from every sine.
constexpr double noise_bands[][2] = {{1100.0, 1900.0}, {3000.0, 4400.0}, {6500.0, 9000.0}};

// White noise through a three-pole approximation of a -3 dB/octave slope,
// scaled to an RMS level of -20 dBFS.
std::vector<float> pinkish_noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> white(0.0f, 1.0f);
    std::vector<float> out(n);
    float b0 = 0.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    for (float& s : out) {
        const float w = white(rng);
        b0 = 0.99765f * b0 + w * 0.0990460f;
        b1 = 0.96300f * b1 + w * 0.2965164f;
        b2 = 0.57000f * b2 + w * 1.0526913f;
        s = b0 + b1 + b2 + w * 0.1848f;
    }
    double power = 0.0;
    for (float s : out) {
        power += static_cast<double>(s) * s;
    }
    const float scale = static_cast<float>(0.1 / std::sqrt(power / static_cast<double>(n)));
    for (float& s : out) {
        s *= scale;
    }
    return out;
}

// Noise plus sines whose peak bin in a 2048-point Hann analysis is
// `above_db` over the mean noise bin power around them.
std::vector<float> noise_with_sines(double above_db) {
    std::vector<float> x = pinkish_noise(samples, 11);
    const std::vector<double> noise = testing::average_power(x, 2048);
    const double bin_hz = rate / 2048.0;
    for (double f : sine_hz) {
        const double local = testing::band_power(noise, rate, f - 300.0, f + 300.0) /
                             (600.0 / bin_hz);
        // A sine of amplitude A peaks at |X| = A * 2048 / 4 under a Hann window.
        const double amplitude = std::sqrt(local * std::pow(10.0, above_db / 10.0)) * 4.0 / 2048.0;
        for (std::size_t t = 0; t < samples; ++t) {
            x[t] += static_cast<float>(amplitude *
                                       std::sin(2.0 * std::numbers::pi * f * t / rate + f));
        }
    }
    return x;
}

struct Measured {
    double sine_change_db[3];
    double noise_change_db[3];
    double broadband_change_db;
};

Measured run(const std::vector<float>& input, const CoreControls& controls) {
    FactoryEngine engine(EngineQuality{rate, 0, 1, 1, 512}, controls);
    PreparedAudioCore core;
    if (core.prepare(engine.configuration(), engine.assets.assets()) != Status::ok) {
        throw std::runtime_error("prepare failed");
    }
    const Channels in{input};
    Channels out;
    if (testing::run_core(core, in, in, out, 512) != Status::ok) {
        throw std::runtime_error("process failed");
    }
    const std::span<const float> before(input.data() + settled, samples - settled - latency);
    const std::span<const float> after(out[0].data() + settled + latency, before.size());
    const auto p_in = testing::average_power(before, 4096);
    const auto p_out = testing::average_power(after, 4096);
    auto change = [&](double low, double high) {
        return 10.0 * std::log10(testing::band_power(p_out, rate, low, high) /
                                 testing::band_power(p_in, rate, low, high));
    };
    Measured m{};
    for (int i = 0; i < 3; ++i) {
        m.sine_change_db[i] = change(sine_hz[i] - sine_region_hz, sine_hz[i] + sine_region_hz);
        m.noise_change_db[i] = change(noise_bands[i][0], noise_bands[i][1]);
    }
    m.broadband_change_db = change(100.0, 15000.0);
    return m;
}

void report(const char* name, const Measured& m) {
    std::cout << name << ": sines";
    for (double d : m.sine_change_db) {
        std::cout << ' ' << d;
    }
    std::cout << " dB; noise between";
    for (double d : m.noise_change_db) {
        std::cout << ' ' << d;
    }
    std::cout << " dB; broadband " << m.broadband_change_db << " dB\n";
}

double least_noise_cut(const Measured& m) {
    return std::min({m.noise_change_db[0], m.noise_change_db[1], m.noise_change_db[2]});
}

TEST(ResonanceSuppression, SoftModeCutsTheSinesAndSparesTheNoise) {
    const std::vector<float> input = noise_with_sines(21.0);
    const Measured m = run(input, CoreControls{});
    report("soft, depth 3", m);
    for (int i = 0; i < 3; ++i) {
        EXPECT_LT(m.sine_change_db[i], least_noise_cut(m) - 1.0) << sine_hz[i] << " Hz";
        EXPECT_GT(m.noise_change_db[i], -1.0) << "noise band " << i;
    }

    CoreControls deeper;
    deeper.depth = 9.0f;
    const Measured d = run(input, deeper);
    report("soft, depth 9", d);
    for (int i = 0; i < 3; ++i) {
        EXPECT_LT(d.sine_change_db[i], m.sine_change_db[i] - 0.1) << sine_hz[i] << " Hz";
    }
}

TEST(ResonanceSuppression, HardModeCutsTheSinesAndSparesTheNoise) {
    const std::vector<float> input = noise_with_sines(21.0);
    CoreControls hard;
    hard.hard_mode = 1;
    const Measured m = run(input, hard);
    report("hard, depth 3", m);
    for (int i = 0; i < 3; ++i) {
        EXPECT_LT(m.sine_change_db[i], least_noise_cut(m) - 3.0) << sine_hz[i] << " Hz";
        EXPECT_GT(m.noise_change_db[i], -1.0) << "noise band " << i;
    }

    hard.depth = 9.0f;
    const Measured d = run(input, hard);
    report("hard, depth 9", d);
    for (int i = 0; i < 3; ++i) {
        EXPECT_LT(d.sine_change_db[i], m.sine_change_db[i] - 4.0) << sine_hz[i] << " Hz";
    }
}

TEST(ResonanceSuppression, NoiseWithoutPeaksIsBarelyChanged) {
    const Measured m = run(pinkish_noise(samples, 12), CoreControls{});
    report("noise only", m);
    EXPECT_GT(m.broadband_change_db, -0.5);
    EXPECT_LT(m.broadband_change_db, 0.1);
}

}  // namespace
}  // namespace veyra::kest::composite
