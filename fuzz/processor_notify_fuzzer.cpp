// Messages with arbitrary ids and attribute lists into the processor's
// notify, each followed by a block of audio. An accepted edit shows in the
// saved state at once; whatever arrives, the state stays valid and the
// audio finite and bounded.
#include <bit>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "params/state_block.h"
#include "shell/protocol/message_ids.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veyra::fuzz;
    using namespace veyra::kest;
    using namespace Steinberg;
    FuzzedDataProvider in(data, size);
    for (int count = in.ConsumeIntegralInRange<int>(1, 4); count > 0 && in.remaining_bytes() > 0; --count) {
        const auto message = fuzzedMessage(in);
        const tresult result = processor().notify(message);
        const char* id = message->getMessageID();
        if (result == kResultOk && id && std::strcmp(id, kRawEditMessage) == 0) {
            int64 index = 0;
            int64 bits = 0;
            require(message->attributeList().getInt(kAttrIndex, index) == kResultOk);
            require(message->attributeList().getInt(kAttrRawBits, bits) == kResultOk);
            RawState saved{};
            require(decode_state_bytes(processorState(), saved));
            require(std::bit_cast<std::uint32_t>(saved[static_cast<std::size_t>(index)]) ==
                    static_cast<std::uint32_t>(bits));
        }
        playBlock(in);
    }
    RawState saved{};
    require(decode_state_bytes(processorState(), saved));
    return 0;
}
