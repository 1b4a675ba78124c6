#pragma once

#include "params/raw_state.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Factory presets as readable text: blocks that start at "[Name]", followed
// by "key = value" lines. The keys "for", "instrument" and "character"
// describe the preset; every other key is a parameter title (any case) and
// its value the text the plug-in itself reads ("2k5", "-3 dB", "hard"),
// applied in order on top of the factory state. '#' starts a comment line.
namespace veyra::presets {

struct PresetSetting {
    std::size_t index = 0;  // catalogue index
    std::string text;       // as written
};

struct PresetDefinition {
    std::string name;
    std::string purpose;     // "for": what it is for, one line
    std::string instrument;  // "instrument": the meta-info MusicalInstrument
    std::string character;   // "character": the meta-info MusicalCharacter
    std::vector<PresetSetting> settings;
    kest::RawState values{};
};

// Throws PresetError("SOURCE:LINE: reason") on anything it cannot use.
std::vector<PresetDefinition> parsePresetDefinitions(std::string_view text, const std::string& source);
std::vector<PresetDefinition> readPresetDefinitions(const std::string& path);

// The catalogue index of a parameter title, ignoring ASCII case.
std::optional<std::size_t> parameterIndex(std::string_view title);

// Parses `text` for the parameter `title` through the plug-in's own value
// parser and stores it; throws PresetError naming what was refused.
void applySetting(kest::RawState& values, std::string_view title, std::string_view text);

// "<name>.vstpreset", with the characters that file systems refuse
// (\ * ? / : < > |) replaced by '_'.
std::string presetFileName(std::string_view name);

}  // namespace veyra::presets
