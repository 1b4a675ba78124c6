#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veyra::render {

struct ParameterSetting {
    std::string name;
    std::string text;
};

struct RenderOptions {
    // Both empty and no `outDir`: render the built-in demo into `demoFolder`.
    std::string input;
    std::string output;
    // A batch: every one of `inputs` rendered into `outDir`, by `jobs`
    // worker processes (0: one per processor).
    std::string outDir;
    std::vector<std::string> inputs;
    int jobs = 0;
    // .vstpreset paths or preset names; several only in a batch.
    std::vector<std::string> presets;
    std::string presetOut;
    std::string demoFolder = ".";
    std::vector<ParameterSetting> settings;
    std::string sidechain;
    bool offline = false;
    int blockSize = 512;
    std::string stateIn;
    std::string stateOut;
    std::string plugin;
    // The editor's picture after the render (the demo always writes one).
    std::string snapshot;
    int snapshotScale = 1;
    // Spectrograms of the input above the output (the demo always writes one).
    std::string spectrogram;
    bool quiet = false;
    bool help = false;

    bool demo() const { return input.empty() && outDir.empty(); }
    bool batch() const { return !outDir.empty(); }
};

struct ParsedOptions {
    std::optional<RenderOptions> options;
    std::string error;  // set when options is empty
};

constexpr int kMaxBlockSize = 65536;
constexpr int kMaxJobs = 256;

// `arguments` excludes the program name; `defaultPlugin` applies unless
// --plugin is given.
ParsedOptions parseRenderOptions(const std::vector<std::string_view>& arguments, std::string defaultPlugin);

const char* renderUsage();

}  // namespace veyra::render
