/*
 * Turns the receiver callbacks into entries of one mutex-guarded list, so a test can check the
 * order of opens, blocks and closes even when they come from different threads. Readers take the
 * same lock and get copies or counts, never references into the list.
 */
#include "recording_receiver.h"

#include <algorithm>

namespace Steinberg::Vst::testing {

std::vector<RecordingReceiver::Call> RecordingReceiver::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::size_t RecordingReceiver::blockCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(
        calls_.begin(), calls_.end(), [](const Call& call) { return call.kind == Kind::block; }));
}

void PLUGIN_API RecordingReceiver::queueOpened(DataExchangeUserContextID userContextID,
                                               uint32 blockSize,
                                               TBool& dispatchOnBackgroundThread) {
    std::lock_guard lock(mutex_);
    // The dispatch flag is noted as it came in and not written, so the caller's initial choice
    // stands.
    calls_.push_back({Kind::opened, userContextID, blockSize, {}, dispatchOnBackgroundThread != 0,
                      std::this_thread::get_id()});
}

void PLUGIN_API RecordingReceiver::queueClosed(DataExchangeUserContextID userContextID) {
    std::lock_guard lock(mutex_);
    calls_.push_back({Kind::closed, userContextID, 0, {}, false, std::this_thread::get_id()});
}

void PLUGIN_API RecordingReceiver::onDataExchangeBlocksReceived(
    DataExchangeUserContextID userContextID, uint32 numBlocks, DataExchangeBlock* blocks,
    TBool onBackgroundThread) {
    // One lock spans the batch, which keeps its blocks next to each other in the list. A batch of
    // three adds three entries, an empty one adds none.
    std::lock_guard lock(mutex_);
    for (uint32 i = 0; i < numBlocks; ++i) {
        const auto* bytes = static_cast<const std::uint8_t*>(blocks[i].data);
        // The bytes are copied, so the entry does not depend on the block's memory after the
        // callback returns.
        calls_.push_back({Kind::block, userContextID, blocks[i].size,
                          std::vector<std::uint8_t>(bytes, bytes + blocks[i].size),
                          onBackgroundThread != 0, std::this_thread::get_id()});
    }
}

tresult PLUGIN_API RecordingReceiver::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, IDataExchangeReceiver::iid)) {
        *obj = static_cast<IDataExchangeReceiver*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

}  // namespace Steinberg::Vst::testing
