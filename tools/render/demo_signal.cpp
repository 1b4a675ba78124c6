#include "tools/render/demo_signal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace veyra::render {

namespace {

// xorshift64*: reproducible white noise in -1..1 on every platform.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : state_(seed) {}
    double next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        const std::uint64_t bits = state_ * 0x2545F4914F6CDD1DULL;
        return static_cast<double>(bits >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }

private:
    std::uint64_t state_;
};

// Two-pole resonator y = x + 2r cos(w) y1 - r^2 y2, gain-normalised at its
// centre by (1 - r); r close to 1 gives the narrow peaks a suppressor is for.
struct Resonator {
    double y1 = 0, y2 = 0;
    double run(double x, double frequency, double r, double rate) {
        const double w = 2.0 * std::numbers::pi * frequency / rate;
        const double y = (1.0 - r) * x + 2.0 * r * std::cos(w) * y1 - r * r * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

struct Peak {
    double centre;      // Hz
    double drift;       // relative swing of the centre
    double driftRate;   // Hz of the swing
    double level;
};

constexpr Peak kPeaks[] = {
    {420.0, 0.12, 0.11, 2.0},
    {1250.0, 0.20, 0.07, 3.0},
    {3100.0, 0.15, 0.17, 2.5},
    {6800.0, 0.10, 0.05, 1.5},
};

}  // namespace

AudioData makeDemoSignal(int sampleRate, double seconds) {
    const auto frames = static_cast<std::size_t>(std::max(0.0, seconds) * sampleRate);
    const double rate = sampleRate;
    AudioData audio;
    audio.sampleRate = sampleRate;
    audio.channels.assign(2, std::vector<float>(frames, 0.0f));

    for (int c = 0; c < 2; ++c) {
        Noise noise(0x5EEDULL + static_cast<std::uint64_t>(c) * 7919);
        Resonator resonators[std::size(kPeaks)];
        double pink = 0;
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / rate;
            const double white = noise.next();
            pink = 0.97 * pink + 0.03 * white;  // a darker bed under the peaks
            double sample = 0.35 * white + 1.5 * pink;
            for (std::size_t k = 0; k < std::size(kPeaks); ++k) {
                const auto& peak = kPeaks[k];
                const double phase = 2.0 * std::numbers::pi * peak.driftRate * t + c * 0.7 + static_cast<double>(k);
                const double centre = peak.centre * (1.0 + peak.drift * std::sin(phase));
                sample += peak.level * 12.0 * resonators[k].run(white, centre, 0.9985, rate);
            }
            // The harsh tone: a bright 2.9 kHz buzz, on for 0.4 s of every 1.5 s.
            const double gate = std::fmod(t, 1.5) < 0.4 ? 1.0 : 0.0;
            const double tonePhase = std::fmod(2900.0 * t, 1.0);
            sample += gate * 0.25 * (2.0 * tonePhase - 1.0);
            audio.channels[static_cast<std::size_t>(c)][i] = static_cast<float>(sample);
        }
    }

    float peak = 0;
    for (const auto& channel : audio.channels) {
        for (float x : channel) {
            peak = std::max(peak, std::fabs(x));
        }
    }
    if (peak > 0) {
        const float scale = 0.707f / peak;
        for (auto& channel : audio.channels) {
            for (float& x : channel) {
                x *= scale;
            }
        }
    }
    return audio;
}

}  // namespace veyra::render
