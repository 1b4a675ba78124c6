#pragma once

#include <string>
#include <vector>

// Where Linux hosts look for this plug-in's presets: the user's folder first,
// then the two shared ones (<root>/presets/<vendor>/<plug-in name>/).
namespace veyra::presets {

inline constexpr const char* kVendorFolder = "Veyra";
inline constexpr const char* kPluginFolder = "Veyra Lumetta(e)";
inline constexpr const char* kPluginName = "Veyra Lumetta(e)";
inline constexpr const char* kPluginCategory = "Fx|Dynamics";

// $HOME/.vst3/presets/..., /usr/share/vst3/presets/...,
// /usr/local/share/vst3/presets/... (the first only when HOME is set).
std::vector<std::string> presetFolders();

}  // namespace veyra::presets
