#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pluginterfaces/vst/ivstmessage.h"
#include "vst3_layer/data_exchange/data_exchange_receiver_handler.h"

namespace Steinberg::Vst::testing {

// Stands in for the controller's connection point: records each message id
// and hands the message to a receiver handler. Lives on the test's stack.
class LoopbackPeer : public IConnectionPoint {
public:
    explicit LoopbackPeer(DataExchangeReceiverHandler* handler = nullptr) : handler_(handler) {}
    virtual ~LoopbackPeer() = default;

    void setHandler(DataExchangeReceiverHandler* handler) { handler_ = handler; }
    std::vector<std::string> messageIds() const;

    tresult PLUGIN_API connect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API disconnect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API notify(IMessage* message) override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    DataExchangeReceiverHandler* handler_;
    mutable std::mutex mutex_;
    std::vector<std::string> ids_;
};

}  // namespace Steinberg::Vst::testing
