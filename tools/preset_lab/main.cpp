// veyra-preset-lab: renders every factory preset (and the factory state)
// through the plug-in bundle over the lab material and prints the measured
// table; --readme rewrites the table in the README.
#include "params/parameter_catalogue.h"
#include "params/state_block.h"
#include "presets/preset_definitions.h"
#include "presets/preset_file.h"
#include "tools/harness/harness_error.h"
#include "tools/preset_lab/preset_table.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace veyra;

constexpr const char* kUsage =
    "usage: veyra-preset-lab [options]\n"
    "options:\n"
    "  --plugin PATH        the .vst3 bundle or .so to measure (default: this build's)\n"
    "  --presets DIR        folder of the .vstpreset files (default: this build's factory presets)\n"
    "  --definitions FILE   preset definitions: order, names and purposes (default: presets/factory_presets.txt)\n"
    "  --from-definitions   measure the settings in the definitions file itself, not the preset files\n"
    "  --only NAME          measure only this preset (repeatable)\n"
    "  --readme FILE        replace the measured table in FILE\n";

// The default paths are macros set by the build. An empty `only` means every preset, and an empty
// `readme` means no file is rewritten.
struct Options {
    std::string plugin = VEYRA_LAB_PLUGIN;
    std::string presets = VEYRA_LAB_PRESETS;
    std::string definitions = VEYRA_LAB_DEFINITIONS;
    bool fromDefinitions = false;
    std::vector<std::string> only;
    std::string readme;
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves `i` on to the value, so the loop does not read it as an option; whatever follows
        // is taken, even if it starts with dashes. `--only A --only B` leaves {"A", "B"}, while
        // for the other options with a value the last one given wins.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--plugin") options.plugin = value();
        else if (arg == "--presets") options.presets = value();
        else if (arg == "--definitions") options.definitions = value();
        else if (arg == "--from-definitions") options.fromDefinitions = true;
        else if (arg == "--only") options.only.push_back(value());
        else if (arg == "--readme") options.readme = value();
        else throw std::runtime_error("unknown option " + arg);
    }
    return options;
}

// Throws when the encoder rejects the values, so no partly filled block reaches the plug-in.
std::vector<std::uint8_t> stateBytes(const kest::RawState& values) {
    kest::StateBlock block{};
    if (!kest::encode_state_bytes(values, block)) throw std::runtime_error("not a valid state");
    return {block.begin(), block.end()};
}

preset_lab::PluginState stateOf(const presets::PresetDefinition& preset, const Options& options,
                                harness::PluginModule& module) {
    // The definitions hold one set of values, so the same block serves as component and controller
    // chunk. A preset file supplies its own two chunks.
    if (options.fromDefinitions) {
        const auto bytes = stateBytes(preset.values);
        return {bytes, bytes};
    }
    const auto path = options.presets + "/" + presets::presetFileName(preset.name);
    const auto contents = presets::readPresetFile(path);
    // The class ID stored in the preset must be that of the module's audio effect class. The check
    // stops a file from another plug-in before its bytes are loaded as state.
    const auto& processor = module.findClass(kVstAudioEffectClass);
    if (contents.classId != processor.cid) {
        throw std::runtime_error(path + ": the preset is for another plug-in");
    }
    return {contents.componentState, contents.controllerState};
}

// Binary mode keeps line endings as they are on disk; `main` writes in binary too, so the text
// passes through both without conversion.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    // Help is recognised only as the first argument, and before any parsing or plug-in loading.
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    try {
        const auto options = parse(argc, argv);
        const auto definitions = presets::readPresetDefinitions(options.definitions);
        // The lab keeps a reference to the renderer, so the renderer must be declared first to
        // outlive it.
        preset_lab::BundleRenderer renderer(options.plugin);
        preset_lab::PresetLab lab(renderer);
        // Names must match the definitions exactly, including case.
        const auto wanted = [&](const std::string& name) {
            return options.only.empty() || std::find(options.only.begin(), options.only.end(), name) != options.only.end();
        };

        std::vector<preset_lab::TableRow> rows;
        // The factory state is measured only in a full run; naming presets with `--only` leaves it
        // out.
        if (options.only.empty()) {
            kest::RawState factory{};
            std::copy_n(kest::factory_raw_state(), kest::kParameterCount, factory.begin());
            std::fprintf(stderr, "measuring the factory state\n");
            const auto bytes = stateBytes(factory);
            // The `false` skips the vocal key case, so this row has no sidechain figures.
            rows.push_back({"(factory state)", "what the plug-in starts with", lab.measure({bytes, bytes}, false)});
        }
        // Rows follow the order of the definitions file, not the order of the `--only` options.
        for (const auto& preset : definitions) {
            if (!wanted(preset.name)) continue;
            std::fprintf(stderr, "measuring %s\n", preset.name.c_str());
            // Decides whether the vocal key case runs. It reads the definitions even when the
            // state comes from a preset file, so the two need to agree on the sidechain setting.
            const bool keyed = preset.values[kest::param::kSidechain] >= 0.5f;
            rows.push_back({preset.name, preset.purpose, lab.measure(stateOf(preset, options, renderer.module()), keyed)});
        }

        const auto table = preset_lab::formatPresetTable(rows);
        // The table alone goes to stdout while progress goes to stderr, so the output can be piped
        // or redirected.
        std::fputs(table.c_str(), stdout);
        if (!options.readme.empty()) {
            // The new text is complete in memory before the file is opened, because opening
            // truncates it. If reading or replacing throws, the file keeps its contents.
            const auto text = preset_lab::replacePresetTable(readText(options.readme), table);
            std::ofstream out(options.readme, std::ios::binary | std::ios::trunc);
            out << text;
            // Buffered data may fail to reach the disk only when flushed, so the stream is closed
            // before its state is tested.
            out.close();
            if (!out) throw std::runtime_error("cannot write " + options.readme);
            std::fprintf(stderr, "rewrote the preset table in %s\n", options.readme.c_str());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "veyra-preset-lab: %s\n", error.what());
        return 1;
    }
    return 0;
}
