#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "params/raw_state.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "shell/controller/controller.h"
#include "shell/processor/processor.h"
#include "tools/harness/component_handler.h"
#include "tools/harness/host_context.h"
#include "tools/harness/message_router.h"
#include "tools/harness/parameter_changes.h"

namespace veyra::kest::testing {

// A processor and a controller built from the shell library in this
// process, created, initialised, connected and handed state the way a host
// does it. Messages pass through the harness router (and are recorded), the
// controller reports to the harness's recording component handler, and the
// host's run loop is pumped by hand. The editor's side of the controller is
// reachable through bridge().
class ConnectedPair {
public:
    static constexpr Steinberg::int32 kBlock = 256;
    static constexpr double kSampleRate = 48000.0;

    // `hostRunLoop` false: a host without a Linux run loop, so the
    // processor sends its packets from a thread of its own.
    explicit ConnectedPair(bool hostRunLoop = true);
    ~ConnectedPair();
    ConnectedPair(const ConnectedPair&) = delete;
    ConnectedPair& operator=(const ConnectedPair&) = delete;

    Processor& processor() { return *processor_; }
    Controller& controller() { return *controller_; }
    EditorBridge& bridge() { return *controller_; }
    harness::MessageRouter& messages() { return router_; }
    harness::RecordingComponentHandler& componentHandler() { return *handler_; }
    harness::HostContext& host() { return *host_; }

    // Stereo in and out, 48 kHz, real time, active and processing.
    void startAudio();
    // One block of a steady tone with whatever automation is pending.
    Steinberg::tresult processBlock();
    // What a host does with the controller's performEdit calls: each one
    // becomes a point of the next block's automation.
    void forwardEditsToAutomation();
    // Fires the host's timers (the processor's packet drainer among them).
    void pumpRunLoop() { host_->pumpRunLoop(); }

    Steinberg::tresult sendToProcessor(const char* id, const std::map<std::string, harness::AttributeValue>& attributes);
    Steinberg::tresult sendToController(const char* id, const std::map<std::string, harness::AttributeValue>& attributes);

    std::vector<std::uint8_t> processorStateBytes();
    RawState processorState();
    RawState controllerState();

private:
    Steinberg::IPtr<harness::HostContext> host_;
    harness::MessageRouter router_;
    harness::RecordingComponentHandler* handler_;
    Processor* processor_ = nullptr;
    Controller* controller_ = nullptr;
    harness::ConnectionProxy toController_;
    harness::ConnectionProxy toProcessor_;
    std::size_t forwardedCalls_ = 0;
    bool active_ = false;

    std::vector<std::vector<float>> channels_;
    std::vector<float*> mainIn_, mainOut_;
    Steinberg::Vst::AudioBusBuffers inputs_[2]{};
    Steinberg::Vst::AudioBusBuffers output_{};
    harness::ParameterChanges automation_;
    std::uint64_t phase_ = 0;
};

}  // namespace veyra::kest::testing
