#pragma once

#include <cstdint>

namespace veyra::kest {

// Host flag values, passed to the host unchanged.
inline constexpr std::int32_t kParameterFlagAutomatable = 1;
inline constexpr std::int32_t kParameterFlagIsBypass = 65536;

struct ParameterDescriptor {
    std::uint32_t id;         // 1000 + catalogue index
    const char* name;         // shown to hosts
    const char* unit;         // "Hz", "dB", "%" or ""
    std::int32_t step_count;  // host step count, 0 = continuous
    std::int32_t flags;
    float min;
    float max;
    float step;  // 0 = continuous, 1 = integer offsets from min
    float default_raw;
    float default_normalized;  // stored, never computed at run time
};

}  // namespace veyra::kest
