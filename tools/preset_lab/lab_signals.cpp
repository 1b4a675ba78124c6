/*
 * Builds the test signals from two sources, noise shaped in the frequency domain and sums of
 * harmonics, each brought to a set level by its RMS and, for bursts and phrases, switched by a
 * raised-cosine gate. Seeds are fixed, so a repeated call gives the same signal, and they differ
 * between the two channels. The same code that places bursts and phrases records their sample
 * ranges, which lets a measurement pick its frames without detecting anything.
 */
#include "tools/preset_lab/lab_signals.h"

#include "spectral/transforms/real_fft_plan.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>

namespace veyra::preset_lab {

namespace {

using Amplitude = std::function<double(double hz)>;

std::size_t frameCount(double seconds) { return static_cast<std::size_t>(std::max(0.0, seconds) * kLabRate); }

double dbToAmplitude(double db) { return std::pow(10.0, db / 20.0); }

// Returns 0 for an empty signal, which `scaleTo` takes as a sign to leave the samples alone.
double rms(const std::vector<float>& x) {
    double sum = 0;
    for (const float v : x) sum += static_cast<double>(v) * v;
    return x.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(x.size()));
}

// `reference` is the RMS that is to land on `dbfs`, and need not be that of `x`. For -20 dBFS and
// a reference of 0.05 the gain is 0.1 / 0.05 = 2. A zero reference would divide by zero, so
// silence stays as it is.
void scaleTo(std::vector<float>& x, double dbfs, double reference) {
    if (reference <= 0) return;
    const auto gain = static_cast<float>(dbToAmplitude(dbfs) / reference);
    for (float& v : x) v *= gain;
}

// White noise shaped in one long transform (circular, which a steady bed
// does not mind): bin k is multiplied by amplitude(k · rate / n).
std::vector<float> shapedNoise(std::uint64_t seed, std::size_t frames, const Amplitude& amplitude) {
    // The transform length is the first power of two that holds the signal: 144000 frames (3 s)
    // take 262144, and the surplus is cut off at the end.
    std::size_t n = 2;
    while (n < frames) n *= 2;
    std::mt19937_64 random(seed);
    std::vector<float> white(n);
    // The top 53 bits times 2^-52 give [0, 2), shifted to [-1, 1). Done by hand because the
    // standard fixes the engine's output but not that of its distributions, which would change the
    // signal between libraries.
    for (float& v : white) v = static_cast<float>(static_cast<double>(random() >> 11) * 0x1p-52 - 1.0);
    spectral::transforms::RealFftPlan<float> plan;
    plan.prepare(n);
    std::vector<std::complex<float>> bins(n / 2 + 1);
    plan.forward(white, bins);
    for (std::size_t k = 0; k < bins.size(); ++k) {
        bins[k] *= static_cast<float>(amplitude(static_cast<double>(k) * kLabRate / static_cast<double>(n)));
    }
    // Clears the constant offset and the Nyquist bin, whatever the amplitude function returns
    // there.
    bins.front() = 0;
    bins.back() = 0;
    // Callers rescale by an RMS taken from a transform of the same length, so the scale of the
    // forward and inverse pair drops out.
    plan.inverse(bins, white);
    white.resize(frames);
    return white;
}

// Amplitude falls as 1/sqrt(f), so power falls as 1/f and each octave within the limits carries
// the same power. The lower limit also keeps 0 Hz out of the division.
double pink(double hz) { return hz < 20.0 || hz > 20000.0 ? 0.0 : 1.0 / std::sqrt(hz); }

// A power ratio, not an amplitude: at the centre x is 0 and 12 dB gives 10^1.2, about 15.8. The
// guard keeps bin 0 away from the logarithm.
double resonancePowerGain(double frequency, double levelDb, double hz) {
    if (hz <= 0) return 1.0;
    const double x = std::log2(hz / frequency) / kResonanceWidthOctaves;
    return std::pow(10.0, levelDb * std::exp(-0.5 * x * x) / 10.0);
}

// Rises and falls over `ramp` samples with a raised cosine, flat between.
double gate(std::size_t i, const Span& span, std::size_t ramp) {
    if (i < span.begin || i >= span.end) return 0.0;
    const auto in = static_cast<double>(i - span.begin);
    const auto out = static_cast<double>(span.end - 1 - i);
    // The distance to the nearer edge, capped at the ramp, runs from 0 to 1. With a ramp of 720
    // the gain is 0 on the first sample, 0.5 at 360 and 1 from 720 on; using `end - 1` makes the
    // fall mirror the rise. `ramp` must not be 0.
    const double edge = std::min({in, out, static_cast<double>(ramp)}) / static_cast<double>(ramp);
    return 0.5 - 0.5 * std::cos(std::numbers::pi * edge);
}

// Harmonics of f0 up to 10 kHz, each weighted by `envelope`, random phases.
std::vector<float> harmonicTone(double f0, int partials, const Amplitude& envelope, std::size_t frames,
                                std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<double> sum(frames, 0.0);
    // The frequency limit can end the series before `partials` does: at 180 Hz the last harmonic
    // is 55 (9900 Hz), not 60.
    for (int n = 1; n <= partials && n * f0 < 10000.0; ++n) {
        const double phase = static_cast<double>(random() >> 11) * 0x1p-53 * 2.0 * std::numbers::pi;
        const double w = 2.0 * std::numbers::pi * n * f0 / kLabRate;
        const double a = envelope(n * f0);
        for (std::size_t i = 0; i < frames; ++i) sum[i] += a * std::sin(w * static_cast<double>(i) + phase);
    }
    return {sum.begin(), sum.end()};
}

// A sung "ah": falling 6 dB per octave with formants at 700, 1200 and 2600 Hz.
double vowelEnvelope(double f0, double hz) {
    double formants = 1.0;
    for (const double f : {700.0, 1200.0, 2600.0}) {
        // Each formant adds 3 at its centre and half of that f / 8 away, so the 700 Hz one is down
        // to 1.5 at 612.5 and 787.5 Hz.
        const double d = (hz - f) / (f / 8.0);
        formants += 3.0 / (1.0 + d * d);
    }
    return formants * f0 / hz;
}

}  // namespace

double resonanceGainDb(double frequency, double levelDb, double hz) {
    return 10.0 * std::log10(resonancePowerGain(frequency, levelDb, hz));
}

AudioData steadyResonance(double frequency, double levelDb, double seconds) {
    const std::size_t frames = frameCount(seconds);
    AudioData audio;
    audio.sampleRate = kLabRate;
    for (std::uint64_t c = 0; c < 2; ++c) {
        // Bed and channel share a seed, so they are the same noise and differ only by the
        // resonance.
        const std::uint64_t seed = 0x9E3779B97F4A7C15ULL + c;
        // The bed alone sets the scale, so the resonance adds to a fixed bed.
        const auto bed = shapedNoise(seed, frames, pink);
        // `shapedNoise` multiplies amplitudes, hence the square root of the power gain.
        auto channel = shapedNoise(seed, frames, [&](double hz) {
            return pink(hz) * std::sqrt(resonancePowerGain(frequency, levelDb, hz));
        });
        scaleTo(channel, kBedLevelDbfs, rms(bed));
        audio.channels.push_back(std::move(channel));
    }
    return audio;
}

SibilantSignal sibilantVoice(double seconds) {
    const std::size_t frames = frameCount(seconds);
    const auto ramp = static_cast<std::size_t>(0.015 * kLabRate);
    const auto length = static_cast<std::size_t>(0.120 * kLabRate);
    const auto period = static_cast<std::size_t>(0.500 * kLabRate);
    SibilantSignal signal;
    std::vector<Span> shapes;
    // The first burst waits until 0.6 s, and one that would run past the end is left out. Three
    // seconds hold five, starting at 0.6, 1.1, 1.6, 2.1 and 2.6 s.
    for (std::size_t start = static_cast<std::size_t>(0.6 * kLabRate); start + length <= frames; start += period) {
        shapes.push_back({start, start + length});
        // The reported range leaves out both ramps: the burst at 28800 to 34560 is listed as 29520
        // to 33840.
        signal.bursts.push_back({start + ramp, start + length - ramp});
    }
    // Raised-cosine edges from 4 to 5 kHz and from 10 to 12 kHz; the gain is 0.5 at 4.5 kHz.
    const auto sibilantBand = [](double hz) {
        if (hz < 4000.0 || hz > 12000.0) return 0.0;
        if (hz < 5000.0) return 0.5 - 0.5 * std::cos(std::numbers::pi * (hz - 4000.0) / 1000.0);
        if (hz > 10000.0) return 0.5 + 0.5 * std::cos(std::numbers::pi * (hz - 10000.0) / 2000.0);
        return 1.0;
    };
    signal.audio.sampleRate = kLabRate;
    for (std::uint64_t c = 0; c < 2; ++c) {
        auto voice = harmonicTone(180.0, 60, [](double hz) { return vowelEnvelope(180.0, hz); }, frames, 17 + c);
        scaleTo(voice, -20.0, rms(voice));
        auto hiss = shapedNoise(0x51B11A47ULL + c, frames, sibilantBand);
        // The level is set before gating, so -16 dBFS is the hiss inside a burst, 4 dB over the
        // vowel, and not an average that includes the gaps.
        scaleTo(hiss, -16.0, rms(hiss));
        for (std::size_t i = 0; i < frames; ++i) {
            double g = 0;
            // Bursts do not overlap (120 ms in every 500), so at most one term is nonzero and the
            // sum stays within 1.
            for (const auto& shape : shapes) g += gate(i, shape, ramp);
            voice[i] += static_cast<float>(g) * hiss[i];
        }
        signal.audio.channels.push_back(std::move(voice));
    }
    return signal;
}

AudioData tonalChord(double seconds) {
    const std::size_t frames = frameCount(seconds);
    AudioData audio;
    audio.sampleRate = kLabRate;
    for (std::uint64_t c = 0; c < 2; ++c) {
        std::vector<float> chord(frames, 0.0f);
        // Counts up per note, so the three notes of a channel start from different phases.
        std::uint64_t seed = 101 + c;
        for (const double root : {220.0, 277.18, 329.63}) {
            const auto note = harmonicTone(root, 16, [root](double hz) { return root / hz; }, frames, seed++);
            for (std::size_t i = 0; i < frames; ++i) chord[i] += note[i];
        }
        scaleTo(chord, -20.0, rms(chord));
        auto floor = shapedNoise(0xC40ADULL + c, frames, pink);
        scaleTo(floor, -70.0, rms(floor));
        for (std::size_t i = 0; i < frames; ++i) chord[i] += floor[i];
        audio.channels.push_back(std::move(chord));
    }
    return audio;
}

VocalKeySignals guitarsUnderVocal(double seconds) {
    const std::size_t frames = frameCount(seconds);
    const auto ramp = static_cast<std::size_t>(0.030 * kLabRate);
    VocalKeySignals signals;
    std::vector<Span> phrases;
    // Phrases start every two seconds from 0.5 s, and only whole ones are kept: 5.5 s hold three,
    // at 0.5, 2.5 and 4.5 s.
    for (std::size_t start = kLabRate / 2; start + kLabRate <= frames; start += 2 * kLabRate) {
        phrases.push_back({start, start + kLabRate});
        signals.singing.push_back({start + ramp, start + kLabRate - ramp});
        // A rest is clipped to the signal. When a phrase ends exactly there, as the third does in
        // 5.5 s, its rest is empty and no frame fits in it. The opening half second belongs to
        // neither list.
        signals.resting.push_back({start + kLabRate, std::min(frames, start + 2 * kLabRate)});
    }
    const auto guitarBand = [](double hz) { return hz < 80.0 || hz > 8000.0 ? 0.0 : pink(hz); };
    signals.guitars.sampleRate = kLabRate;
    signals.vocal.sampleRate = kLabRate;
    const auto chord = tonalChord(seconds);
    for (std::uint64_t c = 0; c < 2; ++c) {
        auto strum = shapedNoise(0x6017A25ULL + c, frames, guitarBand);
        scaleTo(strum, kBedLevelDbfs, rms(strum));
        // Halving takes the chord from -20 to about -26 dBFS, a little under the noise.
        for (std::size_t i = 0; i < frames; ++i) strum[i] += 0.5f * chord.channels[c][i];
        signals.guitars.channels.push_back(std::move(strum));

        auto voice = harmonicTone(220.0, 60, [](double hz) { return vowelEnvelope(220.0, hz); }, frames, 29 + c);
        // Scaled before the gate, so -18 dBFS is the level while singing.
        scaleTo(voice, -18.0, rms(voice));
        for (std::size_t i = 0; i < frames; ++i) {
            double g = 0;
            for (const auto& phrase : phrases) g += gate(i, phrase, ramp);
            voice[i] *= static_cast<float>(g);
        }
        signals.vocal.channels.push_back(std::move(voice));
    }
    return signals;
}

}  // namespace veyra::preset_lab
