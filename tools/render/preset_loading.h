#pragma once

#include "presets/preset_file.h"
#include "tools/harness/plugin_instance.h"

#include <string>
#include <vector>

// Presets for the renderer: found by path or by name, checked against the
// loaded module, applied as hosts apply a preset, and saved back.
namespace veyra::render {

// A path when `argument` names an existing file or ends in ".vstpreset";
// otherwise a preset name, looked up in `folders` by file name and then by
// the name in the meta information (both ignoring ASCII case). Throws
// RenderError when no such preset exists.
std::string resolvePresetPath(const std::string& argument, const std::vector<std::string>& folders);

struct LoadedPreset {
    std::string path;
    presets::PresetContents contents;
    // The meta-info name, else the file name without ".vstpreset".
    std::string name() const;
};

// Reads the file; throws RenderError "PATH: reason".
LoadedPreset readPreset(const std::string& path);

// Throws RenderError "PATH: reason" unless the preset names the module's
// processor class: a preset of one of this module's other classes has the
// wrong class id, any other is a preset of another plug-in.
void checkPresetClass(const LoadedPreset& preset, const harness::PluginModule& module);

// The component chunk to the processor and to the controller, then the
// controller chunk, as a host loads a preset. Throws RenderError naming the file.
void applyPreset(harness::PluginInstance& instance, const LoadedPreset& preset);

// The instance's current state as a preset file named `name`; throws
// RenderError when the plug-in gives no state.
std::vector<std::uint8_t> savePreset(harness::PluginInstance& instance, const std::string& name);

}  // namespace veyra::render
