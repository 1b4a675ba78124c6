#pragma once

#include "tools/render/audio_data.h"

#include <cstddef>
#include <vector>

// The material presets are measured on: deterministic stereo signals at
// 48 kHz whose resonances, bursts and key phrases are known by construction.
namespace veyra::preset_lab {

using render::AudioData;

inline constexpr int kLabRate = 48000;
// Every noise bed sits at this RMS level (dBFS): the detector's soft mode
// compresses levels, so how much it cuts depends on how loud the input is.
inline constexpr double kBedLevelDbfs = -24.0;
// Width of the steady resonances, in octaves: a bump whose height in dB
// falls as a Gaussian of log frequency with this deviation, so it is narrow
// (half its height 1/20 octave either side) and the bed a quarter of an
// octave away is untouched, unlike the long skirts of a two-pole resonance.
inline constexpr double kResonanceWidthOctaves = 1.0 / 24.0;

inline constexpr double kSteadyFrequencies[] = {300.0, 3000.0, 7000.0};
inline constexpr double kSteadyLevels[] = {12.0, 20.0, 30.0};

// Sample ranges [begin, end).
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Pink noise whose spectrum carries one resonance `levelDb` above the bed
// at `frequency`: the bed raised by levelDb · exp(-x^2 / (2 w^2)) dB, with
// x = log2(f / frequency) and w = kResonanceWidthOctaves.
AudioData steadyResonance(double frequency, double levelDb, double seconds);

// The power gain of that resonance at `hz`, in dB over the bed.
double resonanceGainDb(double frequency, double levelDb, double hz);

// A sustained vowel (harmonics of 180 Hz under three formants) with
// sibilant noise bursts (4.5 to 10 kHz) of 120 ms every 500 ms.
struct SibilantSignal {
    AudioData audio;
    std::vector<Span> bursts;  // the bursts' full-level parts
};
SibilantSignal sibilantVoice(double seconds);

// An A major triad of harmonic tones (16 partials at 1/n) on a faint bed.
AudioData tonalChord(double seconds);

// Guitars (a chord over band-limited noise) and a vocal key that sings for
// a second and rests for a second.
struct VocalKeySignals {
    AudioData guitars;
    AudioData vocal;
    std::vector<Span> singing;  // the vocal's full-level parts
    std::vector<Span> resting;  // silent parts of the vocal
};
VocalKeySignals guitarsUnderVocal(double seconds);

}  // namespace veyra::preset_lab
