/*
 * Builds the list of preset folders by joining one vendor and plug-in tail to each VST 3 root,
 * without checking that the folders exist.
 */
#include "presets/preset_locations.h"

#include <cstdlib>

namespace veyra::presets {

std::vector<std::string> presetFolders() {
    const std::string tail = std::string("/presets/") + kVendorFolder + "/" + kPluginFolder;
    std::vector<std::string> folders;
    // An empty HOME counts as unset; otherwise the entry would wrongly start at "/.vst3".
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        folders.push_back(std::string(home) + "/.vst3" + tail);
    }
    folders.push_back("/usr/share/vst3" + tail);
    folders.push_back("/usr/local/share/vst3" + tail);
    return folders;
}

}  // namespace veyra::presets
