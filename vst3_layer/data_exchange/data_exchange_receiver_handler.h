#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "vst3_layer/data_exchange/data_exchange_types.h"
#include "vst3_layer/data_exchange/idata_exchange_receiver.h"
#include "vst3_layer/data_exchange/run_loop_timer.h"

namespace Steinberg::Vst {

// Controller side of the message transport: turns the processor's
// "DataExchangeQueueOpened", "DataExchange" and "DataExchangeQueueClosed"
// messages into calls of an IDataExchangeReceiver, always on the main thread.
//
// The main thread is the one that constructs the handler, or the last one to
// call setMainThread or attach. A message that arrives on any other thread is
// copied into a bounded queue and delivered later on the main thread: by a
// timer on the host's Linux run loop (started by attach when the host offers
// one) and by every pump call. When the queue is full the oldest block is
// dropped (the newest display data matters); open and close events keep their
// order relative to the blocks around them.
//
// A block is delivered only for a queue that is open and only if its size is
// 1..the queue's block size; malformed messages of the three kinds are
// consumed and ignored.
//
// The receiver is not reference-counted by the handler (the controller that
// owns the handler is normally the receiver); it must outlive the handler.
// Destroy the handler, and call attach/detach, on the main thread.
class DataExchangeReceiverHandler {
public:
    static constexpr std::size_t kMaxQueuedBlocks = 16;
    static constexpr std::size_t kMaxQueuedEvents = 64;
    static constexpr uint32 kDeliveryIntervalMs = 15;

    explicit DataExchangeReceiverHandler(IDataExchangeReceiver* receiver);
    ~DataExchangeReceiverHandler();
    DataExchangeReceiverHandler(const DataExchangeReceiverHandler&) = delete;
    DataExchangeReceiverHandler& operator=(const DataExchangeReceiverHandler&) = delete;

    void setMainThread() noexcept;
    // Makes the calling thread the main thread and starts the delivery timer
    // on the run loop of `hostContext` (or else of the factory's context) if
    // one is offered.
    void attach(FUnknown* hostContext) noexcept;
    // Stops the delivery timer; queued messages wait for pump.
    void detach() noexcept;

    // Any thread. True when `message` is one of the three data-exchange
    // messages (then it has been handled or queued), false for any other.
    bool onMessage(IMessage* message) noexcept;

    // Main thread: delivers every queued message in arrival order. Does
    // nothing on another thread.
    void pump() noexcept;

private:
    enum class EventKind { opened, block, closed };
    struct Event {
        EventKind kind = EventKind::opened;
        DataExchangeUserContextID userContextID = 0;
        uint32 blockSize = 0;
        std::vector<std::uint8_t> data;
    };
    struct OpenQueue {
        DataExchangeUserContextID userContextID;
        uint32 blockSize;
    };

    static void pumpFromTimer(void* self);
    bool onMainThread() const noexcept;
    void enqueue(Event&& event);
    void deliver(Event& event);
    void deliverOpened(DataExchangeUserContextID id, uint32 blockSize);
    void deliverBlock(DataExchangeUserContextID id, void* data, uint32 size);
    void deliverClosed(DataExchangeUserContextID id);
    OpenQueue* findOpenQueue(DataExchangeUserContextID id) noexcept;

    IDataExchangeReceiver* receiver_;
    std::atomic<std::thread::id> mainThread_;

    std::mutex pendingMutex_;
    std::deque<Event> pending_;      // guarded by pendingMutex_
    std::size_t pendingBlocks_ = 0;  // guarded by pendingMutex_

    // Main thread only.
    std::vector<OpenQueue> openQueues_;
    std::vector<std::uint8_t> scratch_;
    DataExchangeBlockID nextBlockID_ = 0;
    bool delivering_ = false;
    RunLoopTimer timer_;
};

}  // namespace Steinberg::Vst
