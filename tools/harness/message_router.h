#pragma once

#include "tools/harness/attribute_list.h"

#include <pluginterfaces/vst/ivstmessage.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace veyra::harness {

enum class MessageDirection { toController, toProcessor };

// Direct: a message reaches the receiver inside the sender's sendMessage,
// on the sender's thread. Queued: it waits until deliverQueued() (the
// harness calls it from pumpRunLoop), as on a host that delivers on its
// main thread.
enum class MessageDelivery { direct, queued };

struct RecordedMessage {
    MessageDirection direction;
    std::string id;
    // Empty when the message was not allocated by this host (its attributes
    // cannot be enumerated).
    std::map<std::string, AttributeValue> attributes;

    const std::vector<std::uint8_t>* binary(const std::string& name) const;
    const std::int64_t* integer(const std::string& name) const;
};

// Called for every message on the thread that sent it, before delivery;
// set it before processing starts.
using MessageObserver = std::function<void(MessageDirection, Steinberg::Vst::IMessage&)>;

// Carries messages between the two connection points and optionally keeps
// a copy of each. Thread-safe: the processor may send from the audio thread.
class MessageRouter {
public:
    explicit MessageRouter(MessageDelivery delivery = MessageDelivery::direct) : delivery_(delivery) {}
    ~MessageRouter();
    MessageRouter(const MessageRouter&) = delete;
    MessageRouter& operator=(const MessageRouter&) = delete;

    Steinberg::tresult route(MessageDirection direction, Steinberg::Vst::IConnectionPoint* target,
                             Steinberg::Vst::IMessage* message);
    // Returns how many queued messages were delivered.
    std::size_t deliverQueued();
    // Releases undelivered messages (before the receivers go away).
    void dropQueued();

    void setObserver(MessageObserver observer) { observer_ = std::move(observer); }
    void setRecording(bool on);
    std::vector<RecordedMessage> recorded() const;
    std::size_t recordedCount(const std::string& id) const;
    void clearRecorded();
    MessageDelivery delivery() const { return delivery_; }

private:
    struct Pending {
        Steinberg::Vst::IConnectionPoint* target;
        Steinberg::Vst::IMessage* message;
    };

    MessageDelivery delivery_;
    MessageObserver observer_;
    mutable std::mutex mutex_;
    bool recording_ = false;
    std::vector<RecordedMessage> recorded_;
    std::vector<Pending> queue_;
};

// Stands in for one side when connecting the other: the processor connects
// to the controller's proxy and vice versa, so the host sees every message.
class ConnectionProxy final : public Steinberg::Vst::IConnectionPoint {
public:
    ConnectionProxy(Steinberg::Vst::IConnectionPoint* target, MessageDirection direction, MessageRouter& router)
        : target_(target), direction_(direction), router_(router) {}

    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint*) override {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    // Owned by PluginInstance, which outlives every connection it made.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    // After the host disconnected the pair, late messages are refused.
    void detach() { target_ = nullptr; }

private:
    Steinberg::Vst::IConnectionPoint* target_;
    MessageDirection direction_;
    MessageRouter& router_;
};

}  // namespace veyra::harness
