#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "vst3_layer/data_exchange/data_exchange_queue.h"
#include "vst3_layer/data_exchange/data_exchange_types.h"
#include "vst3_layer/data_exchange/periodic_worker.h"
#include "vst3_layer/data_exchange/run_loop_timer.h"

namespace Steinberg::Vst {

// Processor side of a data-exchange queue, carried to the controller by host
// messages:
//
//   onActivate   allocates the blocks and sends "DataExchangeQueueOpened";
//   audio thread fills blocks (getCurrentOrNewBlock) and hands them on
//                (sendCurrentBlock) through lock-free rings only;
//   drainer      a ~15 ms timer on the host's Linux run loop, or a thread of
//                our own where the host has none, sends each handed-on block
//                as a "DataExchange" message and returns it to the free ring;
//   onDeactivate stops the drainer, sends what is still pending and then
//                "DataExchangeQueueClosed", and frees the blocks.
//
// Threads: construction, onConnect, onDisconnect, onActivate, onDeactivate
// and destruction on the main thread; enable, getCurrentOrNewBlock,
// sendCurrentBlock and discardCurrentBlock on the audio thread only, never at
// the same time as onActivate/onDeactivate (the host does not process while
// it switches activation). The audio-thread calls never allocate, lock or
// block. Nothing throws out of any method.
class DataExchangeHandler {
public:
    struct Config {
        uint32 blockSize;
        uint32 numBlocks;
        uint32 alignment;
        DataExchangeUserContextID userContextID;
    };
    // Called on activation with a zero block size and block count, the
    // default alignment and user context id 0. Returns false to open no queue.
    using ConfigCallback = std::function<bool(Config& config, const ProcessSetup& setup)>;

    static constexpr uint32 kDefaultAlignment = 32;
    static constexpr uint32 kDrainIntervalMs = 15;

    DataExchangeHandler(IAudioProcessor* processor, ConfigCallback callback);
    ~DataExchangeHandler();
    DataExchangeHandler(const DataExchangeHandler&) = delete;
    DataExchangeHandler& operator=(const DataExchangeHandler&) = delete;

    // `other` is the peer that receives the messages; `hostContext` the
    // context given to initialize (messages are created through its
    // IHostApplication). A queue open towards a previous peer is closed first.
    void onConnect(IConnectionPoint* other, FUnknown* hostContext);
    // Closes an open queue (telling the peer) and forgets the peer, if `other`
    // is the connected peer.
    void onDisconnect(IConnectionPoint* other);
    // Only message transport exists here, so `forceUseMessageHandling` changes
    // nothing. Opens no queue without a peer, without a way to create
    // messages, or when the callback refuses or gives an unusable layout.
    void onActivate(const ProcessSetup& setup, bool forceUseMessageHandling = false);
    void onDeactivate();

    bool isQueueOpen() const noexcept { return queue_ != nullptr; }

    // Audio thread. While disabled no block is handed out or sent. Enabled
    // from construction; the state survives activation changes. Returns the
    // previous state.
    bool enable(bool state) noexcept;
    // Audio thread. The block being filled, or a new one from the free ring;
    // the invalid block {nullptr, 0, InvalidDataExchangeBlockID} when there is
    // no queue, the handler is disabled or every block is in flight.
    DataExchangeBlock getCurrentOrNewBlock() noexcept;
    // Audio thread. Hands the current block to the drainer; false when there
    // is none or the handler is disabled.
    bool sendCurrentBlock() noexcept;
    // Audio thread. Gives up the contents of the current block, which is
    // reused by the next getCurrentOrNewBlock; false when there is none.
    bool discardCurrentBlock() noexcept;

private:
    static constexpr uint32 kNoBlock = InvalidDataExchangeBlockID;

    static void drainFromTimer(void* self);
    void drainSentBlocks() noexcept;
    bool startDrainer() noexcept;
    void stopDrainer() noexcept;
    void closeQueue() noexcept;

    IPtr<IMessage> newMessage(const char* id) const;
    bool sendQueueOpened() const noexcept;
    void sendQueueClosed() const noexcept;
    void sendBlock(uint32 index) const noexcept;

    // Unused by the message transport; a host-side queue would be asked of it.
    [[maybe_unused]] IAudioProcessor* processor_;
    ConfigCallback configCallback_;
    IPtr<IConnectionPoint> peer_;
    IPtr<FUnknown> hostContext_;

    // Owned and replaced on the main thread; the audio thread sees it only
    // through liveQueue_, published with release after it is fully set up.
    std::unique_ptr<DataExchangeQueue> queue_;
    std::atomic<DataExchangeQueue*> liveQueue_{nullptr};
    DataExchangeUserContextID userContextID_ = 0;

    std::atomic<bool> enabled_{true};
    uint32 currentBlock_ = kNoBlock;  // audio thread

    RunLoopTimer timer_;
    PeriodicWorker sender_;
};

}  // namespace Steinberg::Vst
