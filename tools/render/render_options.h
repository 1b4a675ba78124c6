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
    // Both empty: render the built-in demo into `demoFolder`.
    std::string input;
    std::string output;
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

    bool demo() const { return input.empty(); }
};

struct ParsedOptions {
    std::optional<RenderOptions> options;
    std::string error;  // set when options is empty
};

constexpr int kMaxBlockSize = 65536;

// `arguments` excludes the program name; `defaultPlugin` applies unless
// --plugin is given.
ParsedOptions parseRenderOptions(const std::vector<std::string_view>& arguments, std::string defaultPlugin);

const char* renderUsage();

}  // namespace veyra::render
