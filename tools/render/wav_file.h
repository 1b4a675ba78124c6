#pragma once

#include "tools/render/audio_data.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace veyra::render {

// Any file libsndfile reads, as float. Throws RenderError naming the file.
AudioData readAudioFile(const std::string& path);

// 32-bit float WAV. Written to a temporary file in the same folder and
// renamed over `path` only when complete, so a failed render never leaves
// a partial file that looks finished. Throws RenderError.
void writeFloatWav(const std::string& path, const AudioData& audio);

// The same all-or-nothing rule for raw bytes (saved states).
void writeBytesAtomically(const std::string& path, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> readBytes(const std::string& path, std::size_t limit);

}  // namespace veyra::render
