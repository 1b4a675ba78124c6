#pragma once

#include "params/raw_state.h"

namespace Steinberg {
class IBStream;
}

// The state block through the host's stream. Main thread only.
namespace veyra::kest {

// False for a null stream, an invalid state or a failing write; a failing
// stream may already hold a prefix of the block.
bool encode_state(Steinberg::IBStream* stream, const RawState& values) noexcept;

// Reads exactly one block and requires the stream to end there; `out` is
// written only on success.
bool decode_state(Steinberg::IBStream* stream, RawState& out) noexcept;

}  // namespace veyra::kest
