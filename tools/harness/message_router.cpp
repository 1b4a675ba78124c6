/*
 * Carries messages from one connection point to the other, showing each to an observer and
 * optionally keeping a copy. ConnectionProxy::notify hands a message to route, which either calls
 * the receiver at once or queues it until deliverQueued. One mutex guards the recording and the
 * queue, while the observer and the receivers are called without it.
 */
#include "tools/harness/message_router.h"

#include "tools/harness/host_message.h"

namespace veyra::harness {

using namespace Steinberg;

// Null means either that no attribute has this name or that it holds another type. The pointer
// refers into this record.
const std::vector<std::uint8_t>* RecordedMessage::binary(const std::string& name) const {
    const auto it = attributes.find(name);
    if (it == attributes.end()) {
        return nullptr;
    }
    return std::get_if<std::vector<std::uint8_t>>(&it->second);
}

const std::int64_t* RecordedMessage::integer(const std::string& name) const {
    const auto it = attributes.find(name);
    if (it == attributes.end()) {
        return nullptr;
    }
    return std::get_if<std::int64_t>(&it->second);
}

MessageRouter::~MessageRouter() { dropQueued(); }

tresult MessageRouter::route(MessageDirection direction, Vst::IConnectionPoint* target, Vst::IMessage* message) {
    if (message == nullptr) {
        return kInvalidArgument;
    }
    // A detached proxy passes null here, so its message is neither observed nor recorded.
    if (target == nullptr) {
        return kResultFalse;
    }
    if (observer_) {
        observer_(direction, *message);
    }
    {
        std::lock_guard lock(mutex_);
        if (recording_) {
            RecordedMessage copy{direction, message->getMessageID() ? message->getMessageID() : "", {}};
            if (auto* own = HostMessage::fromInterface(message)) {
                copy.attributes = own->attributeList().values();
            }
            recorded_.push_back(std::move(copy));
        }
        if (delivery_ == MessageDelivery::queued) {
            // The sender may release its reference once route returns, so the queue takes its own;
            // deliverQueued or dropQueued gives it back.
            message->addRef();
            queue_.push_back({target, message});
            return kResultOk;
        }
    }
    // Runs after the lock is gone, so a receiver that answers from inside notify can enter route
    // again without deadlocking.
    return target->notify(message);
}

std::size_t MessageRouter::deliverQueued() {
    std::vector<Pending> batch;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties the queue under the lock; messages queued while the batch is delivered
        // wait for the next call.
        batch.swap(queue_);
    }
    for (auto& pending : batch) {
        pending.target->notify(pending.message);
        pending.message->release();
    }
    return batch.size();
}

void MessageRouter::dropQueued() {
    std::vector<Pending> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
    }
    for (auto& pending : batch) {
        pending.message->release();
    }
}

void MessageRouter::setRecording(bool on) {
    std::lock_guard lock(mutex_);
    recording_ = on;
}

std::vector<RecordedMessage> MessageRouter::recorded() const {
    std::lock_guard lock(mutex_);
    return recorded_;
}

std::size_t MessageRouter::recordedCount(const std::string& id) const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& message : recorded_) {
        count += message.id == id ? 1 : 0;
    }
    return count;
}

void MessageRouter::clearRecorded() {
    std::lock_guard lock(mutex_);
    recorded_.clear();
}

tresult PLUGIN_API ConnectionProxy::notify(Vst::IMessage* message) { return router_.route(direction_, target_, message); }

tresult PLUGIN_API ConnectionProxy::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Vst::IConnectionPoint::iid)) {
        *obj = static_cast<Vst::IConnectionPoint*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

}  // namespace veyra::harness
