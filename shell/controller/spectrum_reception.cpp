// Reception of the processor's display packets (main thread).

#include <cmath>
#include <cstring>

#include "params/parameter_catalogue.h"
#include "shell/controller/controller.h"
#include "shell/protocol/message_ids.h"
#include "shell/protocol/spectrum_packet_rules.h"
#include "vst3_layer/boundary/guarded_call.h"

namespace veyra::kest {

using namespace Steinberg;
using namespace Steinberg::Vst;

void PLUGIN_API Controller::queueOpened(DataExchangeUserContextID userContextID, uint32 blockSize,
                                        TBool& dispatchOnBackgroundThread) {
    // Keeps delivery on the main thread: onDataExchangeBlocksReceived drops blocks that come in on
    // a background thread.
    dispatchOnBackgroundThread = false;
    // A block smaller than a packet could never hold one, so such a queue is refused as a whole.
    queueAccepted = blockSize >= kSpectrumPacketSize && userContextID == kSpectrumUserContext;
}

void PLUGIN_API Controller::queueClosed(DataExchangeUserContextID userContextID) {
    if (userContextID != kSpectrumUserContext) return;
    queueAccepted = false;
    guardedVoid([&] {
        std::lock_guard<std::mutex> lock(packetMutex);
        packetValid = false;
    });
}

void PLUGIN_API Controller::onDataExchangeBlocksReceived(DataExchangeUserContextID userContextID, uint32 numBlocks,
                                                         DataExchangeBlock* blocks, TBool onBackgroundThread) {
    // More than 64 blocks in one call are refused outright, not cut down to the first 64.
    if (numBlocks < 1 || numBlocks > 64 || !blocks || onBackgroundThread) return;
    if (userContextID != kSpectrumUserContext || !queueAccepted) return;
    for (uint32 i = 0; i < numBlocks; ++i) {
        const DataExchangeBlock& block = blocks[i];
        // One short or empty block is skipped without losing those after it.
        if (!block.data || block.size < kSpectrumPacketSize) continue;
        SpectrumPacket packet;
        // The block is untyped memory, so the bytes are copied into a real packet before a field
        // is read.
        std::memcpy(&packet, block.data, kSpectrumPacketSize);
        guardedVoid([&] { receivePacket(packet); });
    }
}

bool Controller::receivePacket(const SpectrumPacket& packet) {
    if (!spectrumPacketAcceptable(packet)) return false;
    // Raw values go first: if the model refuses them, the function returns before the display part
    // is stored.
    if (packet.flags & SpectrumPacket::kRawValid) {
        RawState values{};
        std::memcpy(values.data(), packet.raw, sizeof(packet.raw));
        if (!model.replaceRaw(values)) return false;
        synchronizeSdk();
    }
    // A packet with raw values alone leaves the previous snapshot in place.
    if (packet.flags & (SpectrumPacket::kDisplayValid | SpectrumPacket::kPeakValid)) {
        std::lock_guard<std::mutex> lock(packetMutex);
        latestPacket = packet;
        packetValid = true;
    }
    return true;
}

}  // namespace veyra::kest
