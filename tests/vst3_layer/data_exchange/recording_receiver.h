/*
 * Gives tests a receiver whose callbacks become plain value records, which can be read while
 * further callbacks arrive on another thread.
 */
#pragma once

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "vst3_layer/data_exchange/idata_exchange_receiver.h"

namespace Steinberg::Vst::testing {

// Records every call it receives, with the calling thread. Lives on the
// test's stack.
class RecordingReceiver : public IDataExchangeReceiver {
public:
    enum class Kind { opened, block, closed };
    // The callbacks fill this by position in a braced list, so reordering the fields means
    // changing each of those lists too.
    struct Call {
        Kind kind;
        DataExchangeUserContextID userContextID;
        uint32 blockSize;               // opened: the queue's; block: the block's
        std::vector<std::uint8_t> bytes;  // block only
        // For opened this is the dispatch flag as passed in, for block the flag that came with the
        // batch, and for closed it is false.
        bool onBackgroundThread;
        std::thread::id thread;
    };

    virtual ~RecordingReceiver() = default;

    std::vector<Call> calls() const;
    std::size_t blockCount() const;

    void PLUGIN_API queueOpened(DataExchangeUserContextID userContextID, uint32 blockSize,
                                TBool& dispatchOnBackgroundThread) override;
    void PLUGIN_API queueClosed(DataExchangeUserContextID userContextID) override;
    void PLUGIN_API onDataExchangeBlocksReceived(DataExchangeUserContextID userContextID,
                                                 uint32 numBlocks, DataExchangeBlock* blocks,
                                                 TBool onBackgroundThread) override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    // The count is constant, so holders do not keep the object alive: it must outlive them.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

}  // namespace Steinberg::Vst::testing
