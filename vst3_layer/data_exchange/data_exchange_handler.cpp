#include "vst3_layer/data_exchange/data_exchange_handler.h"

#include <utility>

#include "pluginterfaces/vst/ivsthostapplication.h"
#include "vst3_layer/data_exchange/data_exchange_messages.h"
#include "vst3_layer/data_exchange/factory_host_context.h"

namespace Steinberg::Vst {

namespace {

constexpr DataExchangeBlock kInvalidBlock{nullptr, 0, InvalidDataExchangeBlockID};

}  // namespace

DataExchangeHandler::DataExchangeHandler(IAudioProcessor* processor, ConfigCallback callback)
    : processor_(processor), configCallback_(std::move(callback)) {}

DataExchangeHandler::~DataExchangeHandler() { closeQueue(); }

void DataExchangeHandler::onConnect(IConnectionPoint* other, FUnknown* hostContext) {
    try {
        if (queue_ && other != peer_.get()) closeQueue();
        peer_ = other;
        hostContext_ = hostContext;
    } catch (...) {
    }
}

void DataExchangeHandler::onDisconnect(IConnectionPoint* other) {
    if (!other || other != peer_.get()) return;
    closeQueue();
    peer_ = nullptr;
    hostContext_ = nullptr;
}

void DataExchangeHandler::onActivate(const ProcessSetup& setup, bool /*forceUseMessageHandling*/) {
    closeQueue();
    try {
        if (!peer_ || !configCallback_) return;
        // Without a message the peer would never hear of the queue.
        if (!newMessage(DataExchangeMessage::kQueueOpened)) return;

        Config config{0, 0, kDefaultAlignment, 0};
        if (!configCallback_(config, setup)) return;
        if (!DataExchangeQueue::validLayout(config.blockSize, config.numBlocks, config.alignment))
            return;

        queue_ = std::make_unique<DataExchangeQueue>(config.blockSize, config.numBlocks,
                                                     config.alignment);
        userContextID_ = config.userContextID;
        if (!sendQueueOpened()) {
            queue_.reset();
            return;
        }
        if (!startDrainer()) {
            sendQueueClosed();
            queue_.reset();
            return;
        }
        currentBlock_ = kNoBlock;
        liveQueue_.store(queue_.get(), std::memory_order_release);
    } catch (...) {
        // A throwing callback or host, or no memory: no queue.
        stopDrainer();
        queue_.reset();
    }
}

void DataExchangeHandler::onDeactivate() { closeQueue(); }

void DataExchangeHandler::closeQueue() noexcept {
    if (!queue_) return;
    liveQueue_.store(nullptr, std::memory_order_release);
    stopDrainer();
    // The audio thread has stopped: whatever it handed on still goes out,
    // ahead of the close.
    drainSentBlocks();
    sendQueueClosed();
    currentBlock_ = kNoBlock;
    queue_.reset();
}

bool DataExchangeHandler::startDrainer() noexcept {
    // The factory's context first: hosts give their run loop there, and the
    // component's context may be a narrower object.
    const IPtr<FUnknown> factoryContext = acquireFactoryHostContext();
    if (timer_.start({factoryContext.get(), hostContext_.get()}, kDrainIntervalMs, &drainFromTimer,
                     this))
        return true;
    return sender_.start(std::chrono::milliseconds(kDrainIntervalMs), &drainFromTimer, this);
}

void DataExchangeHandler::stopDrainer() noexcept {
    timer_.stop();
    sender_.stop();
}

void DataExchangeHandler::drainFromTimer(void* self) {
    static_cast<DataExchangeHandler*>(self)->drainSentBlocks();
}

void DataExchangeHandler::drainSentBlocks() noexcept {
    DataExchangeQueue* queue = queue_.get();
    if (!queue) return;
    uint32 index = 0;
    while (queue->sentBlocks().pop(index)) {
        sendBlock(index);
        // Sent or not, the block is free again: a lost display block is
        // replaced by the next one.
        queue->freeBlocks().push(index);
    }
}

// --- audio thread ---

bool DataExchangeHandler::enable(bool state) noexcept {
    return enabled_.exchange(state, std::memory_order_relaxed);
}

DataExchangeBlock DataExchangeHandler::getCurrentOrNewBlock() noexcept {
    DataExchangeQueue* queue = liveQueue_.load(std::memory_order_acquire);
    if (!queue || !enabled_.load(std::memory_order_relaxed)) return kInvalidBlock;
    if (currentBlock_ == kNoBlock) {
        uint32 index = 0;
        if (!queue->freeBlocks().pop(index)) return kInvalidBlock;
        currentBlock_ = index;
    }
    return {queue->blockData(currentBlock_), queue->blockSize(), currentBlock_};
}

bool DataExchangeHandler::sendCurrentBlock() noexcept {
    DataExchangeQueue* queue = liveQueue_.load(std::memory_order_acquire);
    if (!queue || currentBlock_ == kNoBlock || !enabled_.load(std::memory_order_relaxed))
        return false;
    if (!queue->sentBlocks().push(currentBlock_)) return false;
    currentBlock_ = kNoBlock;
    return true;
}

bool DataExchangeHandler::discardCurrentBlock() noexcept {
    // The block stays with the audio thread rather than going back to the
    // free ring: that ring has the drainer as its only producer.
    return liveQueue_.load(std::memory_order_acquire) && currentBlock_ != kNoBlock;
}

// --- messages (main thread or the sender thread) ---

IPtr<IMessage> DataExchangeHandler::newMessage(const char* id) const {
    FUnknownPtr<IHostApplication> host(hostContext_.get());
    if (!host) {
        const IPtr<FUnknown> factoryContext = acquireFactoryHostContext();
        host = FUnknownPtr<IHostApplication>(factoryContext.get());
    }
    if (!host) return nullptr;
    IPtr<IMessage> message = owned(allocateMessage(host));
    if (message) message->setMessageID(id);
    return message;
}

bool DataExchangeHandler::sendQueueOpened() const noexcept {
    try {
        IPtr<IMessage> message = newMessage(DataExchangeMessage::kQueueOpened);
        if (!message || !message->getAttributes()) return false;
        message->getAttributes()->setInt(DataExchangeMessage::kUserContextID, userContextID_);
        message->getAttributes()->setInt(DataExchangeMessage::kBlockSize, queue_->blockSize());
        // The peer's result is not held against the queue: host proxies
        // differ in what they return for a delivered message.
        peer_->notify(message);
        return true;
    } catch (...) {
        return false;
    }
}

void DataExchangeHandler::sendQueueClosed() const noexcept {
    try {
        IPtr<IMessage> message = newMessage(DataExchangeMessage::kQueueClosed);
        if (!message || !message->getAttributes() || !peer_) return;
        message->getAttributes()->setInt(DataExchangeMessage::kUserContextID, userContextID_);
        peer_->notify(message);
    } catch (...) {
    }
}

void DataExchangeHandler::sendBlock(uint32 index) const noexcept {
    try {
        IPtr<IMessage> message = newMessage(DataExchangeMessage::kBlock);
        if (!message || !message->getAttributes() || !peer_) return;
        IAttributeList* attributes = message->getAttributes();
        attributes->setInt(DataExchangeMessage::kUserContextID, userContextID_);
        attributes->setBinary(DataExchangeMessage::kData, queue_->blockData(index),
                              queue_->blockSize());
        peer_->notify(message);
    } catch (...) {
    }
}

}  // namespace Steinberg::Vst
