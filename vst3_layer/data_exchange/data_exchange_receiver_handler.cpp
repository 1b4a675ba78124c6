/*
 * Sorts incoming messages by id, checks their attributes and turns them into receiver calls on the
 * main thread. A message arriving there is delivered at once, after pump has emptied the queue;
 * one from another thread, or one arriving while pump is delivering, is copied into pending_ for
 * later. Both paths meet in the same deliver functions, which use openQueues_ to decide whether a
 * block or a close is passed on. pendingMutex_ guards only the queue and its block count; the open
 * list and delivering_ rely on main-thread use alone.
 */
#include "vst3_layer/data_exchange/data_exchange_receiver_handler.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "vst3_layer/data_exchange/data_exchange_messages.h"
#include "vst3_layer/data_exchange/factory_host_context.h"

namespace Steinberg::Vst {

namespace {

// Rejects values outside 32 bits instead of truncating them: 4294967296 would otherwise be read as
// 0, a valid-looking id.
std::optional<uint32> readUInt32(IAttributeList& attributes, const char* name) {
    int64 value = 0;
    if (attributes.getInt(name, value) != kResultOk) return std::nullopt;
    if (value < 0 || value > std::numeric_limits<uint32>::max()) return std::nullopt;
    return static_cast<uint32>(value);
}

}  // namespace

DataExchangeReceiverHandler::DataExchangeReceiverHandler(IDataExchangeReceiver* receiver)
    : receiver_(receiver), mainThread_(std::this_thread::get_id()) {}

DataExchangeReceiverHandler::~DataExchangeReceiverHandler() { detach(); }

void DataExchangeReceiverHandler::setMainThread() noexcept {
    mainThread_.store(std::this_thread::get_id());
}

void DataExchangeReceiverHandler::attach(FUnknown* hostContext) noexcept {
    setMainThread();
    // The local reference keeps the factory's context alive for the whole start call, even if the
    // slot is replaced meanwhile.
    const IPtr<FUnknown> factoryContext = acquireFactoryHostContext();
    timer_.start({hostContext, factoryContext.get()}, kDeliveryIntervalMs, &pumpFromTimer, this);
}

void DataExchangeReceiverHandler::detach() noexcept { timer_.stop(); }

void DataExchangeReceiverHandler::pumpFromTimer(void* self) {
    static_cast<DataExchangeReceiverHandler*>(self)->pump();
}

bool DataExchangeReceiverHandler::onMainThread() const noexcept {
    return mainThread_.load() == std::this_thread::get_id();
}

bool DataExchangeReceiverHandler::onMessage(IMessage* message) noexcept {
    if (!message) return false;
    try {
        const char* id = message->getMessageID();
        if (!id) return false;
        EventKind kind;
        if (std::strcmp(id, DataExchangeMessage::kQueueOpened) == 0)
            kind = EventKind::opened;
        else if (std::strcmp(id, DataExchangeMessage::kBlock) == 0)
            kind = EventKind::block;
        else if (std::strcmp(id, DataExchangeMessage::kQueueClosed) == 0)
            kind = EventKind::closed;
        else
            return false;

        IAttributeList* attributes = message->getAttributes();
        // From here on the id is known to be ours, so malformed content still returns true and the
        // message is not offered elsewhere.
        if (!attributes) return true;
        const std::optional<uint32> userContextID =
            readUInt32(*attributes, DataExchangeMessage::kUserContextID);
        if (!userContextID) return true;

        Event event{kind, *userContextID, 0, {}};
        const void* data = nullptr;
        uint32 dataSize = 0;
        if (kind == EventKind::opened) {
            const std::optional<uint32> blockSize =
                readUInt32(*attributes, DataExchangeMessage::kBlockSize);
            if (!blockSize || *blockSize == 0) return true;
            event.blockSize = *blockSize;
        } else if (kind == EventKind::block) {
            if (attributes->getBinary(DataExchangeMessage::kData, data, dataSize) != kResultOk ||
                !data || dataSize == 0)
                return true;
        }

        // The thread test must come first: delivering_ is a plain bool that other threads may not
        // read.
        if (onMainThread() && !delivering_) {
            // Older queued events go out first, so this message cannot overtake, say, the open
            // event of its own queue.
            pump();
            if (kind == EventKind::block) {
                // The receiver gets a writable block; the host's message
                // storage is not ours to hand out for writing.
                scratch_.assign(static_cast<const std::uint8_t*>(data),
                                static_cast<const std::uint8_t*>(data) + dataSize);
                deliverBlock(event.userContextID, scratch_.data(), dataSize);
            } else {
                deliver(event);
            }
            return true;
        }
        // The copy is made before enqueue takes the lock, because the message's data is not kept
        // past this call.
        if (kind == EventKind::block)
            event.data.assign(static_cast<const std::uint8_t*>(data),
                              static_cast<const std::uint8_t*>(data) + dataSize);
        enqueue(std::move(event));
        return true;
    } catch (...) {
        // Out of memory while copying: the message is lost, but it was ours.
        return true;
    }
}

void DataExchangeReceiverHandler::enqueue(Event&& event) {
    std::lock_guard lock(pendingMutex_);
    const auto dropAt = [this](std::deque<Event>::iterator at) {
        if (at->kind == EventKind::block) --pendingBlocks_;
        pending_.erase(at);
    };
    // A 17th block pushes out the oldest of the 16 waiting. The search cannot fail, since a count
    // of 16 means a block is queued.
    if (event.kind == EventKind::block && pendingBlocks_ >= kMaxQueuedBlocks) {
        dropAt(std::find_if(pending_.begin(), pending_.end(),
                            [](const Event& queued) { return queued.kind == EventKind::block; }));
    }
    // With at most 16 blocks waiting, 64 events include at least 48 opens and closes, so the
    // oldest event goes whatever its kind.
    if (pending_.size() >= kMaxQueuedEvents) dropAt(pending_.begin());
    if (event.kind == EventKind::block) ++pendingBlocks_;
    pending_.push_back(std::move(event));
}

void DataExchangeReceiverHandler::pump() noexcept {
    if (!onMainThread() || delivering_) return;
    delivering_ = true;
    // One event at a time, so that messages queued by the receiver's own
    // calls still come after the ones already waiting.
    for (;;) {
        Event event;
        {
            // Held only while one event is taken out. Delivering under the lock would deadlock as
            // soon as the receiver's call led back to enqueue on this thread.
            std::lock_guard lock(pendingMutex_);
            if (pending_.empty()) break;
            event = std::move(pending_.front());
            pending_.pop_front();
            if (event.kind == EventKind::block) --pendingBlocks_;
        }
        deliver(event);
    }
    delivering_ = false;
}

void DataExchangeReceiverHandler::deliver(Event& event) {
    switch (event.kind) {
    case EventKind::opened: deliverOpened(event.userContextID, event.blockSize); break;
    case EventKind::block:
        deliverBlock(event.userContextID, event.data.data(),
                     static_cast<uint32>(event.data.size()));
        break;
    case EventKind::closed: deliverClosed(event.userContextID); break;
    }
}

DataExchangeReceiverHandler::OpenQueue* DataExchangeReceiverHandler::findOpenQueue(
    DataExchangeUserContextID id) noexcept {
    for (OpenQueue& queue : openQueues_)
        if (queue.userContextID == id) return &queue;
    return nullptr;
}

void DataExchangeReceiverHandler::deliverOpened(DataExchangeUserContextID id, uint32 blockSize) {
    try {
        // A repeated open for a known id replaces the block size instead of adding a second entry,
        // yet the receiver is still notified. If the list cannot grow, the exception skips that
        // notification too.
        if (OpenQueue* queue = findOpenQueue(id))
            queue->blockSize = blockSize;
        else
            openQueues_.push_back({id, blockSize});
        TBool dispatchOnBackgroundThread = false;
        if (receiver_) receiver_->queueOpened(id, blockSize, dispatchOnBackgroundThread);
    } catch (...) {
    }
}

void DataExchangeReceiverHandler::deliverBlock(DataExchangeUserContextID id, void* data,
                                               uint32 size) {
    const OpenQueue* queue = findOpenQueue(id);
    // With a block size of 256, sizes 1 to 256 pass and 257 is dropped. Dropped blocks use up no
    // block id.
    if (!queue || size == 0 || size > queue->blockSize || !receiver_) return;
    DataExchangeBlock block{data, size, nextBlockID_};
    // Ids wrap from 0xfffffffe straight to 0, so the invalid id is never handed out.
    if (++nextBlockID_ == InvalidDataExchangeBlockID) nextBlockID_ = 0;
    try {
        // An exception is swallowed here because escaping into the noexcept pump would terminate
        // the process.
        receiver_->onDataExchangeBlocksReceived(id, 1, &block, false);
    } catch (...) {
    }
}

void DataExchangeReceiverHandler::deliverClosed(DataExchangeUserContextID id) {
    const OpenQueue* queue = findOpenQueue(id);
    // A close without a matching open, including a second close, is not forwarded.
    if (!queue) return;
    // Removed before the receiver is called, so a block delivered from within queueClosed already
    // finds the queue gone.
    openQueues_.erase(openQueues_.begin() + (queue - openQueues_.data()));
    try {
        if (receiver_) receiver_->queueClosed(id);
    } catch (...) {
    }
}

}  // namespace Steinberg::Vst
