// The controller's message handler and its display-packet receiver with
// arbitrary messages, queue events and blocks. Whatever arrives, the host
// parameters stay within 0..1, the saved state stays valid, and a packet
// the editor can read passes the packet rules.
#include <vector>

#include "fuzz/fuzz_support.h"
#include "params/state_block.h"
#include "shell/protocol/message_ids.h"
#include "shell/protocol/spectrum_packet_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veyra::fuzz;
    using namespace veyra::kest;
    using namespace Steinberg;
    using namespace Steinberg::Vst;
    FuzzedDataProvider in(data, size);
    // The controller lives for the whole run, so what one input leaves in it carries over to the
    // next, and the closing checks judge that accumulated state.
    Controller& c = controller();
    const auto context = [&] { return in.ConsumeBool() ? kSpectrumUserContext : in.ConsumeIntegral<std::uint32_t>(); };
    // Up to six calls per input let opening, delivery and closing of a queue come in any order;
    // the loop ends early once the bytes run out.
    for (int count = in.ConsumeIntegralInRange<int>(1, 6); count > 0 && in.remaining_bytes() > 0; --count) {
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            c.notify(fuzzedMessage(in));
            break;
        case 1: {
            const std::uint32_t sizes[] = {static_cast<std::uint32_t>(kSpectrumPacketSize), 27927, 28000, 0};
            TBool background = in.ConsumeBool();
            c.queueOpened(context(), in.ConsumeBool() ? sizes[in.ConsumeIntegralInRange<int>(0, 3)]
                                                      : in.ConsumeIntegral<std::uint32_t>(),
                          background);
            break;
        }
        case 2: {
            // The blocks hold bare pointers into storage, which must outlive the receive call.
            // When storage grows, its inner vectors are moved and keep their heap buffers, so
            // pointers taken earlier stay valid.
            std::vector<std::vector<std::uint8_t>> storage;
            std::vector<DataExchangeBlock> blocks;
            for (int k = in.ConsumeIntegralInRange<int>(0, 3); k > 0; --k) {
                storage.push_back(fuzzedPacket(in));
                auto& bytes = storage.back();
                // An emptied packet goes in as a null pointer with size 0. k counts down, so three
                // blocks carry the ids 3, 2 and 1.
                blocks.push_back({bytes.empty() ? nullptr : bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                                  static_cast<DataExchangeBlockID>(k)});
            }
            c.onDataExchangeBlocksReceived(context(), static_cast<std::uint32_t>(blocks.size()),
                                           blocks.empty() ? nullptr : blocks.data(), in.ConsumeIntegralInRange<int>(0, 7) == 0);
            break;
        }
        default:
            c.queueClosed(context());
            break;
        }
    }
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        const double v = c.getParamNormalized(static_cast<ParamID>(1000 + i));
        // Both comparisons must hold, so a NaN fails here too.
        require(v >= 0.0 && v <= 1.0);
    }
    RawState saved{};
    require(decode_state_bytes(controllerState(), saved));
    SpectrumPacket packet{};
    // Having no snapshot to read is acceptable; only one that is handed out gets checked.
    if (c.readSpectrumSnapshot(packet)) require(spectrumPacketAcceptable(packet));
    return 0;
}
