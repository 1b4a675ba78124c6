#pragma once

#include "tools/harness/component_handler.h"
#include "tools/harness/message_router.h"
#include "tools/harness/parameter_changes.h"
#include "tools/harness/plug_frame.h"
#include "tools/harness/plugin_module.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veyra::harness {

struct InstanceOptions {
    MessageDelivery delivery = MessageDelivery::direct;
    bool recordMessages = false;
    // Connect the processor's and the controller's connection points.
    bool connect = true;
    // Hand the processor's state to the controller after creation
    // (setComponentState), as hosts do when they load a plug-in.
    bool syncController = true;
};

struct BusRecord {
    std::string name;
    Steinberg::Vst::MediaType mediaType = 0;
    Steinberg::Vst::BusDirection direction = 0;
    Steinberg::int32 channelCount = 0;
    Steinberg::Vst::BusType busType = 0;
    Steinberg::uint32 flags = 0;
};

struct ParameterRecord {
    Steinberg::Vst::ParamID id = 0;
    std::string title;
    std::string shortTitle;
    std::string units;
    Steinberg::int32 stepCount = 0;
    double defaultNormalizedValue = 0;
    Steinberg::int32 unitId = 0;
    Steinberg::int32 flags = 0;
};

// One processor and its controller, created, connected and driven the way a
// host does it. Set-up calls belong to one (main) thread and throw
// HarnessError where a host would give up; process() may run on any other
// thread, allocates nothing and never throws.
class PluginInstance {
public:
    // Creates the first "Audio Module Class" of the module, or `processorClass`.
    static std::unique_ptr<PluginInstance> create(std::shared_ptr<PluginModule> module,
                                                  const InstanceOptions& options = {},
                                                  const ClassRecord* processorClass = nullptr);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    // Stops processing, deactivates, disconnects, terminates and releases in
    // host order. Idempotent; the destructor calls it.
    void shutdown();

    Steinberg::Vst::IComponent* component() const { return component_; }
    Steinberg::Vst::IAudioProcessor* processor() const { return processor_; }
    Steinberg::Vst::IEditController* controller() const { return controller_; }
    PluginModule& module() { return *module_; }
    HostContext& host() { return module_->host(); }
    MessageRouter& messages() { return router_; }
    RecordingComponentHandler& componentHandler() { return *handler_; }
    PlugFrame& plugFrame() { return frame_; }
    // Sends a host-made message to the processor, as if from the controller
    // (it passes the router like any other). Main thread.
    Steinberg::tresult sendToProcessor(const char* id, const std::map<std::string, AttributeValue>& attributes);
    // Fires the run loop's timers and delivers queued messages (main thread).
    std::size_t pumpRunLoop();

    // --- buses and set-up
    std::vector<BusRecord> buses(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection direction) const;
    Steinberg::tresult activateBus(Steinberg::Vst::BusDirection direction, Steinberg::int32 index, bool active);
    Steinberg::tresult setBusArrangements(std::span<Steinberg::Vst::SpeakerArrangement> inputs,
                                          std::span<Steinberg::Vst::SpeakerArrangement> outputs);
    Steinberg::Vst::SpeakerArrangement busArrangement(Steinberg::Vst::BusDirection direction,
                                                      Steinberg::int32 index) const;
    Steinberg::uint32 latencySamples() const { return processor_->getLatencySamples(); }
    Steinberg::uint32 tailSamples() const { return processor_->getTailSamples(); }
    // On success also sizes the host's buffers for the buses' current
    // arrangements: `bufferCapacity` samples per channel (0: the setup's
    // maximum block size), so blocks longer than the maximum can be tried.
    Steinberg::tresult setupProcessing(const Steinberg::Vst::ProcessSetup& setup, Steinberg::int32 bufferCapacity = 0);
    Steinberg::tresult setActive(bool active);
    Steinberg::tresult setProcessing(bool processing);
    bool isActive() const { return active_; }
    bool isProcessing() const { return processing_; }

    // --- audio (valid after a successful setupProcessing)
    std::span<float> input(Steinberg::int32 bus, Steinberg::int32 channel);
    std::span<float> output(Steinberg::int32 bus, Steinberg::int32 channel);
    Steinberg::int32 inputChannels(Steinberg::int32 bus) const;
    Steinberg::int32 outputChannels(Steinberg::int32 bus) const;
    // Channels of an inactive bus are passed as a bus with no channels.
    void setInputSilenceFlags(Steinberg::int32 bus, Steinberg::uint64 flags) noexcept;
    Steinberg::uint64 outputSilenceFlags(Steinberg::int32 bus) const noexcept;
    // Host automation for the next process call; cleared after it.
    ParameterChanges& inputChanges() { return inputChanges_; }
    // What the plug-in reported during the last process call.
    ParameterChanges& outputChanges() { return outputChanges_; }
    // Passed with every following block and advanced by each block's length;
    // nullopt passes none.
    void setProcessContext(std::optional<Steinberg::Vst::ProcessContext> context);
    const std::optional<Steinberg::Vst::ProcessContext>& processContext() const { return context_; }
    // Processes numSamples from the input buffers into the output buffers.
    Steinberg::tresult process(Steinberg::int32 numSamples) noexcept;

    // --- state (nullopt: the plug-in refused)
    std::optional<std::vector<std::uint8_t>> processorState();
    Steinberg::tresult setProcessorState(std::span<const std::uint8_t> bytes);
    std::optional<std::vector<std::uint8_t>> controllerState();
    Steinberg::tresult setControllerState(std::span<const std::uint8_t> bytes);
    Steinberg::tresult setControllerComponentState(std::span<const std::uint8_t> bytes);

    // --- controller
    Steinberg::int32 parameterCount() const { return controller_->getParameterCount(); }
    std::optional<ParameterRecord> parameterInfo(Steinberg::int32 index) const;
    std::vector<ParameterRecord> parameters() const;
    // Title match ignoring ASCII case, as a user would type it.
    std::optional<ParameterRecord> findParameter(std::string_view title) const;
    std::optional<std::string> paramStringByValue(Steinberg::Vst::ParamID id, double normalized) const;
    std::optional<double> paramValueByString(Steinberg::Vst::ParamID id, std::string_view text) const;
    double paramNormalized(Steinberg::Vst::ParamID id) const { return controller_->getParamNormalized(id); }
    Steinberg::tresult setParamNormalized(Steinberg::Vst::ParamID id, double value) {
        return controller_->setParamNormalized(id, value);
    }
    Steinberg::IPtr<Steinberg::IPlugView> createView(const char* name);

private:
    struct BusStorage {
        Steinberg::Vst::SpeakerArrangement arrangement = 0;
        std::vector<std::vector<float>> channels;
        std::vector<float*> pointers;
    };

    PluginInstance(std::shared_ptr<PluginModule> module, const InstanceOptions& options);
    void allocateBuffers(Steinberg::int32 capacity);

    std::shared_ptr<PluginModule> module_;
    InstanceOptions options_;
    Steinberg::Vst::IComponent* component_ = nullptr;
    Steinberg::Vst::IAudioProcessor* processor_ = nullptr;
    Steinberg::Vst::IEditController* controller_ = nullptr;
    Steinberg::Vst::IConnectionPoint* processorPoint_ = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint_ = nullptr;
    bool controllerIsComponent_ = false;
    bool connected_ = false;
    bool active_ = false;
    bool processing_ = false;

    MessageRouter router_;
    std::unique_ptr<ConnectionProxy> toController_;
    std::unique_ptr<ConnectionProxy> toProcessor_;
    RecordingComponentHandler* handler_;
    PlugFrame frame_;

    Steinberg::Vst::ProcessSetup setup_{};
    Steinberg::int32 capacity_ = 0;
    // Activation per audio bus (char, not bool: read from the audio thread).
    std::vector<char> inputActive_;
    std::vector<char> outputActive_;
    std::vector<BusStorage> inputStorage_;
    std::vector<BusStorage> outputStorage_;
    std::vector<Steinberg::Vst::AudioBusBuffers> inputBuses_;
    std::vector<Steinberg::Vst::AudioBusBuffers> outputBuses_;
    ParameterChanges inputChanges_;
    ParameterChanges outputChanges_;
    std::optional<Steinberg::Vst::ProcessContext> context_;
};

}  // namespace veyra::harness
