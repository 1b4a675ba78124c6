#pragma once

#include "tools/preset_lab/bundle_renderer.h"
#include "tools/preset_lab/lab_signals.h"

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <utility>

// What a setting does to the lab material, as level changes in dB from the
// dry signal to the processed one (negative: quieter).
namespace veyra::preset_lab {

// `peakDb`: the part a preset is meant to cut; `bedDb`: the part it should
// leave alone. What each means depends on the case (see PresetFigures).
struct Change {
    double peakDb = 0;
    double bedDb = 0;
};

// The built-in demo's four resonances drift around 420, 1250, 3100 and
// 6800 Hz (the harsh tone's 2.9 kHz fundamental falls in the third range).
inline constexpr std::pair<double, double> kDemoResonanceRanges[] = {
    {340.0, 520.0}, {950.0, 1550.0}, {2550.0, 3650.0}, {6000.0, 7600.0}};

// Per demo resonance: the cells of the demo's spectrogram in its range that
// stand 10 dB or more over their third-octave neighbourhood. The bed: the
// other cells from 100 Hz to 16 kHz, a sixth of an octave or more from
// every range.
struct DemoChange {
    std::array<double, 4> resonanceDb{};
    double bedDb = 0;
};

struct PresetFigures {
    // [frequency][level] over kSteadyFrequencies × kSteadyLevels: the
    // resonance's core (where it stands at least half its level over the
    // bed), and the pink bed more than half an octave away (50 Hz..16 kHz).
    std::array<std::array<Change, 3>, 3> steady{};
    // The sibilant band (4.5..10 kHz) inside the bursts; the voice below 4 kHz.
    Change sibilance;
    // The whole chord, 60 Hz..16 kHz.
    double chordDb = 0;
    DemoChange demo;
    // Only for presets keyed by the sidechain: the guitars' 300 Hz..4 kHz
    // while the vocal key sings, and while it rests.
    std::optional<Change> vocalKey;

    // The mean of the nine steady cases' bed changes.
    double steadyBedDb() const;
};

// Renders the lab material through a bundle and measures. The signals are
// made once and kept.
class PresetLab {
public:
    explicit PresetLab(BundleRenderer& renderer) : renderer_(renderer) {}

    Change steady(const PluginState& state, std::size_t frequencyIndex, std::size_t levelIndex);
    Change sibilance(const PluginState& state);
    double chord(const PluginState& state);
    DemoChange demo(const PluginState& state);
    Change vocalKey(const PluginState& state);

    // Every case; the vocal key only when `keyed`.
    PresetFigures measure(const PluginState& state, bool keyed);

private:
    BundleRenderer& renderer_;
    std::map<std::pair<std::size_t, std::size_t>, AudioData> steadySignals_;
    std::optional<SibilantSignal> sibilant_;
    std::optional<AudioData> chord_;
    std::optional<AudioData> demo_;
    std::optional<VocalKeySignals> vocal_;
};

}  // namespace veyra::preset_lab
