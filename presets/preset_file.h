#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// VST 3 preset files (.vstpreset): a header naming the processor's class id,
// the component state, optionally the controller state and a meta-info XML,
// and a chunk list at the end. Written and read through the SDK's
// PresetFile, with every chunk checked to lie inside the file before any of
// it is handed on: preset files come from anywhere.
namespace veyra::presets {

// One line, without the file name; callers put the file in front.
class PresetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The processor's class id as a factory lists it (TUID byte order).
using ClassId = std::array<std::uint8_t, 16>;

// The meta-info attributes this system writes and reads; empty when absent.
struct PresetMeta {
    std::string name;            // "Name"
    std::string plugInName;      // "PlugInName"
    std::string plugInCategory;  // "PlugInCategory"
    std::string instrument;      // "MusicalInstrument", e.g. "Vocal|Lead Vocal"
    std::string character;       // "MusicalCharacter", e.g. "Smooth"
};

struct PresetContents {
    ClassId classId{};
    std::vector<std::uint8_t> componentState;
    bool hasControllerState = false;
    std::vector<std::uint8_t> controllerState;
    PresetMeta meta;
};

// Larger files are refused unread: no preset of ours comes near it.
inline constexpr std::size_t kPresetFileLimit = 16u << 20;

// The whole file image. Throws PresetError if the SDK writer fails.
std::vector<std::uint8_t> encodePreset(const PresetContents& contents);

// Throws PresetError: not a preset, damaged, no class id or no component state.
PresetContents decodePreset(std::span<const std::uint8_t> bytes);

// decodePreset of a file; the error names the file ("PATH: reason").
PresetContents readPresetFile(const std::string& path);

// The class id as the file's header spells it: 32 hexadecimal digits.
std::string formatClassId(const ClassId& id);

std::string metaInfoXml(const PresetMeta& meta);
// Reads the attributes above out of any preset's meta-info XML; tolerant of
// attributes and elements it does not know.
PresetMeta parseMetaInfoXml(std::string_view xml);

}  // namespace veyra::presets
