#pragma once

#include <cstdint>

namespace veyra::kest {

// How the detector measures levels: soft compares log-compressed levels,
// hard linear ones. Stored in the engine's records with the numbers of the
// Mode parameter.
enum class DetectionMode : std::uint32_t { soft = 0, hard = 1 };

constexpr bool valid_detection_mode(DetectionMode mode) noexcept {
    return mode == DetectionMode::soft || mode == DetectionMode::hard;
}

}  // namespace veyra::kest
