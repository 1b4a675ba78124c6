// veyra-make-presets DEFINITIONS FOLDER: writes one .vstpreset per preset
// defined in DEFINITIONS into FOLDER, replacing the .vstpreset files there.
// The state chunks are the plug-in's own 240-byte block, for the processor
// and for the controller alike (the controller saves the same block).
#include "params/state_block.h"
#include "presets/preset_definitions.h"
#include "presets/preset_file.h"
#include "presets/preset_locations.h"
#include "shell/entry/plugin_ids.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

namespace {

using namespace veyra;

presets::PresetContents contentsOf(const presets::PresetDefinition& preset) {
    kest::StateBlock block{};
    if (!kest::encode_state_bytes(preset.values, block)) {
        throw presets::PresetError(preset.name + ": the settings are not a valid state");
    }
    presets::PresetContents contents;
    kest::kProcessorUID.toTUID(reinterpret_cast<char*>(contents.classId.data()));
    contents.componentState.assign(block.begin(), block.end());
    contents.hasControllerState = true;
    contents.controllerState = contents.componentState;
    contents.meta.name = preset.name;
    contents.meta.plugInName = presets::kPluginName;
    contents.meta.plugInCategory = presets::kPluginCategory;
    contents.meta.instrument = preset.instrument;
    contents.meta.character = preset.character;
    return contents;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: veyra-make-presets DEFINITIONS FOLDER\n");
        return 2;
    }
    try {
        const auto definitions = presets::readPresetDefinitions(argv[1]);
        const std::filesystem::path folder(argv[2]);
        std::filesystem::create_directories(folder);
        // A renamed preset must not leave its old file behind.
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() == ".vstpreset") std::filesystem::remove(entry.path());
        }
        for (const auto& preset : definitions) {
            const auto bytes = presets::encodePreset(contentsOf(preset));
            const auto path = folder / presets::presetFileName(preset.name);
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            out.close();
            if (!out) {
                throw presets::PresetError("cannot write " + path.string());
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "veyra-make-presets: %s\n", error.what());
        return 1;
    }
    return 0;
}
