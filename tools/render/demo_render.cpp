/*
 * Renders a generated test signal twice and shows what the processing did to it. runDemo writes
 * the dry signal, renders it with the user's settings and then with the showcase preset, measures
 * each output against the same dry audio and paints the three as one picture. formatDemoSummary
 * turns the resulting DemoReport into text. The passes keep a fixed order, first the user's and
 * then the showcase, and the panels rely on it.
 */
#include "tools/render/demo_render.h"

#include "presets/preset_locations.h"
#include "tools/render/demo_signal.h"
#include "tools/render/editor_snapshot.h"
#include "tools/render/preset_loading.h"
#include "tools/render/render_error.h"
#include "tools/render/spectrogram.h"
#include "tools/render/temporary_file.h"
#include "tools/render/wav_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace veyra::render {

namespace {

// The factory preset the demo shows off: from the presets' measured table,
// the one whose cuts of the demo's resonances are deep while the noise bed
// stays within a fraction of a dB.
constexpr const char* kShowcasePreset = "Clear Resonances";

std::string inFolder(const RenderOptions& options, const char* name) {
    return (std::filesystem::path(options.demoFolder) / name).string();
}

// Finds out before the renders that the pictures can be written.
void checkWritable(const std::string& path) {
    // The error_code overload answers false when the path cannot be looked up, instead of
    // throwing.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw RenderError("cannot write " + path + ": it is a folder");
    TemporaryFile probe(path);
}

std::string decibels(double db) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", db);
    // A change that rounds to nothing reads 0.0, never -0.0.
    return std::string(text) == "-0.0" ? "0.0" : text;
}

// "resonances -7.3 to -15.4 dB, noise bed -0.1 dB" for a panel's title line.
std::string panelNote(const ResonanceMeasurement& m) {
    // `least` is the highest change and `most` the lowest, so for cuts of -9.0, -7.3 and -15.4 dB
    // they end as -7.3 and -15.4.
    double least = 0;
    double most = 0;
    bool any = false;
    for (const auto& r : m.resonances) {
        // No frame was measured for this resonance, so it has no change to report.
        if (r.frames == 0) continue;
        // The first measured value replaces the initial 0; taking the maximum with that 0 would
        // show 0.0 as the least change whenever all are cuts.
        least = any ? std::max(least, r.changeDb()) : r.changeDb();
        most = any ? std::min(most, r.changeDb()) : r.changeDb();
        any = true;
    }
    std::string note = any ? "resonances " + decibels(least) + " to " + decibels(most) + " dB, " : "";
    return note + "noise bed " + decibels(m.bedChangeDb()) + " dB";
}

}  // namespace

// Folders are listed in order of preference, with the build's own preset folder, if one was
// compiled in and exists, ahead of the others.
std::string showcasePresetPath() {
    // A program built in the tree prefers the presets built with it, as it
    // prefers the plug-in built with it; else the folders hosts look in.
    std::vector<std::string> folders;
#ifdef VEYRA_FACTORY_PRESET_DIR
    std::error_code ec;
    if (std::filesystem::is_directory(VEYRA_FACTORY_PRESET_DIR, ec)) folders.push_back(VEYRA_FACTORY_PRESET_DIR);
#endif
    for (auto& folder : presets::presetFolders()) folders.push_back(std::move(folder));
    return resolvePresetPath(kShowcasePreset, folders);
}

DemoReport runDemo(const RenderOptions& options, bool showProgress, double seconds) {
    // The preset is read and both picture paths are checked before the renders, so a bad path
    // fails at once and not after the slow work.
    const LoadedPreset showcase = readPreset(showcasePresetPath());
    const std::string dryPath = inFolder(options, kDemoDryName);
    const std::string spectrogramPath =
        options.spectrogram.empty() ? inFolder(options, kDemoSpectrogramName) : options.spectrogram;
    const std::string editorPath = options.snapshot.empty() ? inFolder(options, kDemoEditorName) : options.snapshot;
    checkWritable(spectrogramPath);
    checkWritable(editorPath);

    DemoReport report;
    report.seconds = seconds;
    report.sampleRate = kDemoRate;
    report.showcasePreset = showcase.path;
    const AudioData dry = makeDemoSignal(kDemoRate, seconds);
    writeFloatWav(dryPath, dry);
    report.written.push_back(dryPath);

    // The first pass keeps whatever the user asked for; the showcase starts
    // from the factory state, so only the preset's own settings differ.
    RenderOptions first = options;
    first.input = dryPath;
    first.output = inFolder(options, kDemoFactoryName);
    // Neither picture belongs to the first pass: the editor path is given to the second, and the
    // spectrogram is painted here once both outputs exist.
    first.snapshot.clear();
    first.spectrogram.clear();
    // Copied after the changes above, so both passes read the same dry file and share options such
    // as the plug-in.
    RenderOptions second = first;
    second.output = inFolder(options, kDemoShowcaseName);
    second.presets = {showcase.path};
    // Without these clears the user's settings and state would mix with the preset, and the second
    // pass would be given the same stateOut and presetOut paths as the first.
    second.settings.clear();
    second.stateIn.clear();
    second.stateOut.clear();
    second.presetOut.clear();
    second.snapshot = editorPath;

    // Decides the first pass's label alone; the render itself gets the options either way.
    const bool ownSettings = !options.settings.empty() || !options.stateIn.empty() || !options.presets.empty();
    std::vector<AudioData> processed;
    for (const RenderOptions* pass : {&first, &second}) {
        DemoPass done;
        done.label = pass == &second ? "showcase: " + showcase.name()
                                     : (ownSettings ? "your settings" : "factory settings");
        done.report = runRender(*pass, showProgress);
        // Read back from disk, so the measurement and the picture describe the file the user gets.
        processed.push_back(readAudioFile(pass->output));
        done.measurement = measureResonances(dry, processed.back(), demoResonances());
        report.written.insert(report.written.end(), done.report.written.begin(), done.report.written.end());
        report.passes.push_back(std::move(done));
    }

    // Expects a label that is not empty. The cast matters because toupper is undefined for
    // negative char values.
    const auto title = [](std::string label) {
        label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
        return label;
    };
    // The panels point at `dry` and into `processed`. The vector must not grow from here on, as
    // that could move its elements.
    const std::vector<SpectrogramPanel> panels = {
        {"Dry", &dry, demoDescription()},
        {title(report.passes[0].label), &processed[0], panelNote(report.passes[0].measurement)},
        {title(report.passes[1].label) + " preset", &processed[1], panelNote(report.passes[1].measurement)},
    };
    SpectrogramOptions look;
    look.heading = "Veyra Lumetta(e): the demo material before and after, " + decibels(seconds) + " s";
    look.fontFolder = bundleFontFolder(options.plugin);
    SpectrogramPicture::paint(panels, look).write(spectrogramPath);
    report.written.push_back(spectrogramPath);
    return report;
}

std::string formatDemoSummary(const DemoReport& report) {
    std::string text;
    // Shared by the lambdas below and overwritten at each use. snprintf cuts text at 511
    // characters, so file paths are appended to `text` directly.
    char line[512];
    std::snprintf(line, sizeof line, "demo: %.2f s of stereo noise at %d Hz with %s\n", report.seconds,
                  report.sampleRate, demoDescription().c_str());
    text += line;
    for (const auto& pass : report.passes) {
        std::snprintf(line, sizeof line, "  %-30s rendered in %.2f s (%.1fx real time)%s\n", (pass.label + ":").c_str(),
                      pass.report.elapsedSeconds, pass.report.speed(), pass.report.offline ? ", offline" : "");
        text += line;
    }
    // What follows reads the first pass through front(), which an empty list does not have.
    if (report.passes.empty()) return text;
    if (!report.showcasePreset.empty()) text += "  showcase preset file: " + report.showcasePreset + "\n";
    const auto& first = report.passes.front().report;
    // 480 samples at 48000 Hz give 10.0 ms; a rate of 0 prints 0.0 instead of dividing by it.
    std::snprintf(line, sizeof line, "  latency: %u samples (%.1f ms), removed; tail flushed\n\n", first.latency,
                  first.sampleRate > 0 ? 1000.0 * first.latency / first.sampleRate : 0.0);
    text += line;

    // A column pair (level after, change) under each pass's label.
    std::vector<int> widths;
    // The minimum of 16 leaves room for a pair of figures, normally 6 + 2 + 6 = 14 characters; a
    // longer label widens its column.
    for (const auto& pass : report.passes) widths.push_back(std::max<int>(16, static_cast<int>(pass.label.size())));
    const auto emit = [&](std::string row) {
        // Drops the padding of the last column. A row of nothing but spaces finds npos, which + 1
        // wraps to 0, so the whole row is erased.
        row.erase(row.find_last_not_of(' ') + 1);
        text += row + "\n";
    };
    // Builds one row: a name, the dry level, then column(i) for each pass i, padded to that pass's
    // width.
    const auto cells = [&](const std::string& name, const std::string& dry, const auto& column) {
        std::snprintf(line, sizeof line, "%-34s %6s", name.c_str(), dry.c_str());
        // Copied out because the loop reuses `line` for each column.
        std::string row = line;
        for (std::size_t i = 0; i < report.passes.size(); ++i) {
            std::snprintf(line, sizeof line, "   %-*s", widths[i], column(i).c_str());
            row += line;
        }
        emit(row);
    };
    const auto pair = [](const std::string& a, const std::string& b) {
        char both[64];
        std::snprintf(both, sizeof both, "%6s  %6s", a.c_str(), b.c_str());
        return std::string(both);
    };
    cells("level in dBFS", "dry", [&](std::size_t i) { return report.passes[i].label; });
    cells("", "", [&](std::size_t) { return pair("after", "change"); });
    // Names and dry levels come from the first pass. The others are read with the same index,
    // which holds because runDemo measures each pass against the same dry signal and resonance
    // list.
    const auto& resonances = report.passes.front().measurement.resonances;
    for (std::size_t r = 0; r < resonances.size(); ++r) {
        if (resonances[r].frames == 0) {
            emit("  " + resonances[r].name + ": never clear of the other components, not measured");
            continue;
        }
        cells("  " + resonances[r].name, decibels(resonances[r].beforeDb), [&](std::size_t i) {
            const auto& level = report.passes[i].measurement.resonances[r];
            return pair(decibels(level.afterDb), decibels(level.changeDb()));
        });
    }
    cells("  noise bed, broadband", decibels(report.passes.front().measurement.bedBeforeDb), [&](std::size_t i) {
        const auto& m = report.passes[i].measurement;
        return pair(decibels(m.bedAfterDb), decibels(m.bedChangeDb()));
    });
    text += "\n";
    for (const auto& path : report.written) text += "wrote " + path + "\n";
    return text;
}

}  // namespace veyra::render
