#include "params/state_stream.h"

#include <cstdint>

#include "params/state_block.h"
#include "pluginterfaces/base/ibstream.h"

namespace veyra::kest {

using Steinberg::int32;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;

bool encode_state(Steinberg::IBStream* stream, const RawState& values) noexcept {
    if (stream == nullptr) return false;
    StateBlock block{};
    if (!encode_state_bytes(values, block)) return false;

    std::size_t written = 0;
    while (written < kStateBlockSize) {
        const auto request = static_cast<int32>(kStateBlockSize - written);
        int32 count = 0;  // a stream that never reports a count has written nothing
        if (stream->write(block.data() + written, request, &count) != kResultOk) return false;
        if (count <= 0 || count > request) return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

bool decode_state(Steinberg::IBStream* stream, RawState& out) noexcept {
    if (stream == nullptr) return false;
    StateBlock block{};

    // kResultFalse is how many streams say "fewer bytes than asked"; only a
    // read that delivers nothing before the block is complete ends it.
    std::size_t received = 0;
    while (received < kStateBlockSize) {
        const auto request = static_cast<int32>(kStateBlockSize - received);
        int32 count = 0;
        const auto result = stream->read(block.data() + received, request, &count);
        if (result != kResultOk && result != kResultFalse) return false;
        if (count <= 0 || count > request) return false;
        received += static_cast<std::size_t>(count);
    }

    // Anything after the block means it is not our state.
    std::uint8_t extra = 0;
    int32 extra_count = 0;
    const auto result = stream->read(&extra, 1, &extra_count);
    if (result != kResultOk && result != kResultFalse) return false;
    if (extra_count != 0) return false;

    return decode_state_bytes(block, out);
}

}  // namespace veyra::kest
