/*
 * Each case renders one dry signal, takes spectrograms of the dry and the processed version with
 * equal settings, and compares power over the cells a predicate selects. Predicates look only at
 * the dry signal and its known layout, so a preset cannot change which cells are counted. Cell by
 * cell comparison relies on the renderer returning output aligned with its input. Dry signals are
 * made on first use and reused for later presets, while every case is rendered anew for each
 * state.
 */
#include "tools/preset_lab/preset_measurement.h"

#include "tools/preset_lab/spectrum_meter.h"
#include "tools/render/demo_signal.h"

#include <cmath>

namespace veyra::preset_lab {

namespace {

constexpr double kSteadySeconds = 3.0;
constexpr double kSibilantSeconds = 3.0;
constexpr double kChordSeconds = 3.0;
constexpr double kDemoSeconds = 6.0;
constexpr double kVocalSeconds = 5.5;
// Measuring starts here: the detector's history has filled by then.
constexpr std::size_t kSettled = kLabRate / 2;

// The whole analysis frame must lie in the span, so nothing outside it leaks into the figure.
// `lead` moves only the start: a 2048-sample frame fits the burst 29520 to 33840 when it starts
// between 29520 and 31792.
bool inside(const Spectrogram& s, std::size_t frame, const Span& span, std::size_t lead = 0) {
    const std::size_t start = s.frameStart(frame);
    return start >= span.begin + lead && start + s.fftSize() <= span.end;
}

bool inAny(const Spectrogram& s, std::size_t frame, const std::vector<Span>& spans, std::size_t lead = 0) {
    for (const auto& span : spans) {
        if (inside(s, frame, span, lead)) return true;
    }
    return false;
}

}  // namespace

// A plain mean of the dB figures, not of powers. The divisor is fixed by the 3 × 3 table.
double PresetFigures::steadyBedDb() const {
    double sum = 0;
    for (const auto& row : steady) {
        for (const auto& change : row) sum += change.bedDb;
    }
    return sum / 9.0;
}

Change PresetLab::steady(const PluginState& state, std::size_t frequencyIndex, std::size_t levelIndex) {
    const double f0 = kSteadyFrequencies[frequencyIndex];
    const double level = kSteadyLevels[levelIndex];
    // Looking up a new key inserts an empty signal, and having no channels marks it as not yet
    // made.
    auto& dry = steadySignals_[{frequencyIndex, levelIndex}];
    if (dry.channels.empty()) dry = steadyResonance(f0, level, kSteadySeconds);
    const auto wet = renderer_.render(state, dry);
    const Spectrogram before(dry, 8192, 2048);
    const Spectrogram after(wet, 8192, 2048);
    const auto settled = [&](std::size_t f) { return before.frameStart(f) >= kSettled; };
    Change change;
    // The core is where the bump keeps half its height in dB, which does not depend on the level:
    // for 3000 Hz, about 2900 to 3104 Hz.
    change.peakDb = powerChangeDb(before, after, [&](std::size_t f, std::size_t k) {
        return settled(f) && resonanceGainDb(f0, level, before.binFrequency(k)) >= level / 2;
    });
    // Half an octave is twelve times the bump's deviation, so no part of the resonance counts as
    // bed. For 3000 Hz, about 2121 to 4243 Hz is left out. Bin 0 gives an infinite distance, but
    // the 50 Hz limit rejects it.
    change.bedDb = powerChangeDb(before, after, [&](std::size_t f, std::size_t k) {
        const double hz = before.binFrequency(k);
        const double octaves = std::abs(std::log2(hz / f0));
        return settled(f) && hz >= 50.0 && hz <= 16000.0 && octaves > 0.5;
    });
    return change;
}

Change PresetLab::sibilance(const PluginState& state) {
    if (!sibilant_) sibilant_ = sibilantVoice(kSibilantSeconds);
    const auto wet = renderer_.render(state, sibilant_->audio);
    const Spectrogram before(sibilant_->audio, 2048, 512);
    const Spectrogram after(wet, 2048, 512);
    Change change;
    change.peakDb = powerChangeDb(before, after, [&](std::size_t f, std::size_t k) {
        const double hz = before.binFrequency(k);
        return hz >= 4500.0 && hz <= 10000.0 && inAny(before, f, sibilant_->bursts);
    });
    // Frames inside the bursts count here too: the hiss starts at 4 kHz, so a change below that
    // shows a cut spreading into the voice.
    change.bedDb = powerChangeDb(before, after, [&](std::size_t f, std::size_t k) {
        const double hz = before.binFrequency(k);
        return before.frameStart(f) >= kSettled && hz >= 60.0 && hz <= 4000.0;
    });
    return change;
}

double PresetLab::chord(const PluginState& state) {
    if (!chord_) chord_ = tonalChord(kChordSeconds);
    const auto wet = renderer_.render(state, *chord_);
    const Spectrogram before(*chord_, 8192, 2048);
    const Spectrogram after(wet, 8192, 2048);
    // There is no peak and bed split: the chord has no planted resonance, so the figure shows how
    // much the setting takes from plain tonal material.
    return powerChangeDb(before, after, [&](std::size_t f, std::size_t k) {
        const double hz = before.binFrequency(k);
        return before.frameStart(f) >= kSettled && hz >= 60.0 && hz <= 16000.0;
    });
}

DemoChange PresetLab::demo(const PluginState& state) {
    if (!demo_) demo_ = render::makeDemoSignal(kLabRate, kDemoSeconds);
    const auto wet = renderer_.render(state, *demo_);
    const Spectrogram before(*demo_, 4096, 1024);
    const Spectrogram after(wet, 4096, 1024);
    // Found in the dry demo only, with the frequency limits the bed uses below.
    const auto peaks = peakCells(before, 10.0, 100.0, 16000.0);
    const auto settled = [&](std::size_t f) { return before.frameStart(f) >= kSettled; };
    // The flags form one flat array, frame after frame, so a cell sits at frame × bins + bin.
    const auto peak = [&](std::size_t f, std::size_t k) { return peaks[f * before.bins() + k] != 0; };
    DemoChange change;
    for (std::size_t r = 0; r < std::size(kDemoResonanceRanges); ++r) {
        const auto [low, high] = kDemoResonanceRanges[r];
        change.resonanceDb[r] = powerChangeDb(before, after, [&](std::size_t f, std::size_t k) {
            const double hz = before.binFrequency(k);
            return settled(f) && peak(f, k) && hz >= low && hz <= high;
        });
    }
    // The resonances drift and their skirts are cut with them: the bed
    // starts a sixth of an octave beyond each range.
    const double sixth = std::pow(2.0, 1.0 / 6.0);
    // A sixth of an octave is a factor of about 1.122, which widens the first range from 340 to
    // 520 Hz to about 303 to 584 Hz.
    const auto nearResonance = [&](double hz) {
        for (const auto& [low, high] : kDemoResonanceRanges) {
            if (hz >= low / sixth && hz <= high * sixth) return true;
        }
        return false;
    };
    // Peaks outside the four ranges belong to neither figure; the bed leaves out peak cells
    // wherever they are.
    change.bedDb = powerChangeDb(before, after, [&](std::size_t f, std::size_t k) {
        const double hz = before.binFrequency(k);
        return settled(f) && !peak(f, k) && hz >= 100.0 && hz <= 16000.0 && !nearResonance(hz);
    });
    return change;
}

Change PresetLab::vocalKey(const PluginState& state) {
    if (!vocal_) vocal_ = guitarsUnderVocal(kVocalSeconds);
    // The vocal only drives the sidechain; both spectrograms are of the guitars.
    const auto wet = renderer_.render(state, vocal_->guitars, &vocal_->vocal);
    const Spectrogram before(vocal_->guitars, 2048, 512);
    const Spectrogram after(wet, 2048, 512);
    const auto band = [&](std::size_t k) {
        const double hz = before.binFrequency(k);
        return hz >= 300.0 && hz <= 4000.0;
    };
    // Leads give the detector its attack and release before a frame counts.
    const auto attack = static_cast<std::size_t>(0.1 * kLabRate);
    const auto release = static_cast<std::size_t>(0.25 * kLabRate);
    Change change;
    // The first sung range is 25440 to 70560, so with the 4800-sample lead its frames start at
    // 30240 or later.
    change.peakDb = powerChangeDb(before, after, [&](std::size_t f, std::size_t k) {
        return band(k) && inAny(before, f, vocal_->singing, attack);
    });
    // The first rest begins at 72000 and counts from 84000, a quarter of a second in, so the
    // recovery itself is not measured.
    change.bedDb = powerChangeDb(before, after, [&](std::size_t f, std::size_t k) {
        return band(k) && inAny(before, f, vocal_->resting, release);
    });
    return change;
}

// Twelve renders per state, thirteen when keyed. Without a key `vocalKey` stays empty, which tells
// a case that was not run from a change of 0 dB.
PresetFigures PresetLab::measure(const PluginState& state, bool keyed) {
    PresetFigures figures;
    for (std::size_t f = 0; f < 3; ++f) {
        for (std::size_t l = 0; l < 3; ++l) figures.steady[f][l] = steady(state, f, l);
    }
    figures.sibilance = sibilance(state);
    figures.chordDb = chord(state);
    figures.demo = demo(state);
    if (keyed) figures.vocalKey = vocalKey(state);
    return figures;
}

}  // namespace veyra::preset_lab
