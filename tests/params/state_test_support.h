#pragma once

#include <cstddef>
#include <cstdint>

#include "params/parameter_catalogue.h"
#include "params/raw_state.h"
#include "params/state_block.h"

namespace veyra::kest::testing {

inline RawState factory_state() {
    RawState state{};
    for (std::size_t i = 0; i < kParameterCount; ++i) state[i] = factory_raw_state()[i];
    return state;
}

// A valid state that differs from the factory in every kind of slot, so a
// decoder that drops or shifts values is caught.
inline RawState varied_state() {
    RawState state = factory_state();
    state[param::kSelectedBand] = 3.0f;
    state[param::kDepth] = -0.0f;  // sign bit must survive
    state[param::kLowCutFreq] = 19999.986f;
    state[param::kLowCutSlope] = 3.0f;
    state[param::band_sens(2)] = -11.25f;
    state[param::kStereoLink] = 37.5f;
    state[param::kHostBypass] = 1.0f;
    return state;
}

inline void put_u32(StateBlock& block, std::size_t offset, std::uint32_t value) {
    for (std::size_t b = 0; b < 4; ++b) block[offset + b] = static_cast<std::uint8_t>(value >> (8 * b));
}

}  // namespace veyra::kest::testing
