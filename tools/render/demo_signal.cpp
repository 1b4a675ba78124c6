#include "tools/render/demo_signal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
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

// The two channels drift out of step, so the stereo picture moves too.
double peakCentre(std::size_t k, int channel, double seconds) {
    const auto& peak = kPeaks[k];
    const double phase =
        2.0 * std::numbers::pi * peak.driftRate * seconds + channel * 0.7 + static_cast<double>(k);
    return peak.centre * (1.0 + peak.drift * std::sin(phase));
}

// The harsh tone: a bright buzz, on for 0.4 s of every 1.5 s.
constexpr double kToneHz = 2900.0;
bool toneOn(double seconds) { return std::fmod(seconds, 1.5) < 0.4; }

std::string hertz(double hz) {
    char text[32];
    if (hz >= 1000.0) {
        std::snprintf(text, sizeof text, "%g kHz", hz / 1000.0);
    } else {
        std::snprintf(text, sizeof text, "%g Hz", hz);
    }
    return text;
}

}  // namespace

std::string demoDescription() {
    std::string text = "resonances drifting around ";
    for (std::size_t k = 0; k < std::size(kPeaks); ++k) {
        text += hertz(kPeaks[k].centre) + (k + 2 < std::size(kPeaks) ? ", " : k + 1 < std::size(kPeaks) ? " and " : "");
    }
    return text + "; a harsh " + hertz(kToneHz) + " tone in bursts";
}

std::vector<ResonanceTrack> demoResonances() {
    std::vector<ResonanceTrack> tracks;
    for (std::size_t k = 0; k < std::size(kPeaks); ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "%s, drifting %d %%", hertz(kPeaks[k].centre).c_str(),
                      static_cast<int>(std::lround(kPeaks[k].drift * 100.0)));
        tracks.push_back({name, [k](int channel, double seconds) { return peakCentre(k, channel, seconds); }, 1});
    }
    // A sawtooth carries every harmonic; eight reach up to 23.2 kHz.
    tracks.push_back({"harsh tone " + hertz(kToneHz) + ", in bursts",
                      [](int, double seconds) { return toneOn(seconds) ? kToneHz : 0.0; }, 8});
    return tracks;
}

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
                sample += kPeaks[k].level * 12.0 * resonators[k].run(white, peakCentre(k, c, t), 0.9985, rate);
            }
            const double gate = toneOn(t) ? 1.0 : 0.0;
            const double tonePhase = std::fmod(kToneHz * t, 1.0);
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
