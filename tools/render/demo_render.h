#pragma once

#include "tools/render/render_options.h"
#include "tools/render/renderer.h"
#include "tools/render/resonance_measurement.h"

#include <string>
#include <vector>

namespace veyra::render {

inline constexpr const char* kDemoDryName = "veyra-demo-dry.wav";
inline constexpr const char* kDemoFactoryName = "veyra-demo-factory.wav";
inline constexpr const char* kDemoShowcaseName = "veyra-demo-showcase.wav";
inline constexpr const char* kDemoSpectrogramName = "veyra-demo-spectrogram.png";

inline constexpr double kDemoSeconds = 6.0;
inline constexpr int kDemoRate = 48000;

// One render of the demo material and what it did to each resonance.
struct DemoPass {
    std::string label;  // "factory settings", "showcase: <preset>"
    RenderReport report;
    ResonanceMeasurement measurement;
};

struct DemoReport {
    double seconds = 0;
    int sampleRate = 0;
    // The factory settings (or the user's --set, --state and --preset), then
    // the showcase.
    std::vector<DemoPass> passes;
    std::string showcasePreset;  // the preset file loaded
    std::vector<std::string> written;
};

// The showcase's factory preset file: this build's own when the program runs
// from the build tree, else the one installed where hosts look. Throws
// RenderError when there is none.
std::string showcasePresetPath();

// Renders the built-in demo material twice into `options.demoFolder`: as
// `options` asks (the factory settings unless --set, --state or --preset is
// given), then at the showcase preset, which also paints the editor. Writes the dry
// and both processed files, the editor's picture and the stacked
// spectrogram, and measures every resonance of the material before and
// after. `seconds` shortens the material (tests). Throws RenderError.
DemoReport runDemo(const RenderOptions& options, bool showProgress, double seconds = kDemoSeconds);

// The per-resonance table, the noise bed, then every file written.
std::string formatDemoSummary(const DemoReport& report);

}  // namespace veyra::render
