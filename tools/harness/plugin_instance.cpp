/*
 * Drives one plug-in through creation, connection, bus setup, processing, state exchange and
 * teardown. create builds the component, finds or creates its controller, joins the two through
 * proxies so that their messages pass the router, and copies the component's state to the
 * controller. setupProcessing then allocates the audio buffers that input and output expose and
 * process hands to the plug-in. The flags kept by activateBus decide which buses get buffers in a
 * block. shutdown stops, disconnects and releases the parts in a fixed order, also from the
 * destructor.
 */
#include "tools/harness/plugin_instance.h"

#include "tools/harness/byte_stream.h"
#include "tools/harness/harness_error.h"
#include "tools/harness/host_message.h"
#include "tools/harness/utf16_text.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <cctype>

namespace veyra::harness {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Returns a new reference that the caller must release, or null when the object is null or lacks
// the interface.
template <typename Interface>
Interface* queryFrom(FUnknown* object) {
    if (object == nullptr) {
        return nullptr;
    }
    Interface* result = nullptr;
    if (object->queryInterface(Interface::iid, reinterpret_cast<void**>(&result)) != kResultOk) {
        return nullptr;
    }
    return result;
}

// The casts keep bytes above 127 from reaching std::tolower as negative values, which would be
// undefined behaviour.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// module has been moved from by the time frame_ is initialised, so the host comes from module_,
// which must be declared before frame_.
PluginInstance::PluginInstance(std::shared_ptr<PluginModule> module, const InstanceOptions& options)
    : module_(std::move(module)),
      options_(options),
      router_(options.delivery),
      handler_(new RecordingComponentHandler),
      frame_(module_->host()) {
    router_.setRecording(options.recordMessages);
}

// Throws HarnessError on failure. Component and controller pointers are stored in the instance as
// soon as they are obtained, so a later throw lets the destructor release them through shutdown.
std::unique_ptr<PluginInstance> PluginInstance::create(std::shared_ptr<PluginModule> module,
                                                       const InstanceOptions& options,
                                                       const ClassRecord* processorClass) {
    if (!module) {
        throw HarnessError("no module");
    }
    const ClassRecord& processorRecord =
        processorClass != nullptr ? *processorClass : module->findClass(kVstAudioEffectClass);
    std::unique_ptr<PluginInstance> instance(new PluginInstance(std::move(module), options));
    auto& self = *instance;
    auto& factory = self.module_->factory();
    FUnknown* host = &self.module_->host();

    TUID cid;
    std::copy(processorRecord.cid.begin(), processorRecord.cid.end(), reinterpret_cast<std::uint8_t*>(cid));
    void* object = nullptr;
    if (factory.createInstance(cid, IComponent::iid, &object) != kResultOk || object == nullptr) {
        throw HarnessError("the factory could not create \"" + processorRecord.name + "\"");
    }
    self.component_ = static_cast<IComponent*>(object);
    if (self.component_->initialize(host) != kResultOk) {
        // A component whose initialize failed still gets terminate, as hosts do.
        self.component_->terminate();
        self.component_->release();
        // Cleared so that shutdown does not terminate and release the component a second time.
        self.component_ = nullptr;
        throw HarnessError("initialize of the processor failed");
    }
    self.processor_ = queryFrom<IAudioProcessor>(self.component_);
    if (self.processor_ == nullptr) {
        throw HarnessError("the processor does not implement IAudioProcessor");
    }

    // A component that also implements the controller is one object seen through two interfaces.
    // controllerIsComponent_ then skips the second initialize, the connection, the state copy and
    // the extra terminate.
    self.controller_ = queryFrom<IEditController>(self.component_);
    if (self.controller_ != nullptr) {
        self.controllerIsComponent_ = true;
    } else {
        TUID controllerCid;
        if (self.component_->getControllerClassId(controllerCid) != kResultOk) {
            throw HarnessError("the processor names no controller class");
        }
        // Without this reset the old component pointer would pass the null check if the factory
        // reported success but wrote nothing.
        object = nullptr;
        if (factory.createInstance(controllerCid, IEditController::iid, &object) != kResultOk || object == nullptr) {
            throw HarnessError("the factory could not create the controller");
        }
        self.controller_ = static_cast<IEditController*>(object);
        if (self.controller_->initialize(host) != kResultOk) {
            self.controller_->terminate();
            self.controller_->release();
            self.controller_ = nullptr;
            throw HarnessError("initialize of the controller failed");
        }
    }

    if (!self.controllerIsComponent_ && options.connect) {
        self.processorPoint_ = queryFrom<IConnectionPoint>(self.component_);
        self.controllerPoint_ = queryFrom<IConnectionPoint>(self.controller_);
        if (self.processorPoint_ != nullptr && self.controllerPoint_ != nullptr) {
            self.toController_ =
                std::make_unique<ConnectionProxy>(self.controllerPoint_, MessageDirection::toController, self.router_);
            self.toProcessor_ =
                std::make_unique<ConnectionProxy>(self.processorPoint_, MessageDirection::toProcessor, self.router_);
            const auto a = self.processorPoint_->connect(self.toController_.get());
            const auto b = self.controllerPoint_->connect(self.toProcessor_.get());
            // Set before the results are checked, so that after a half-failed connect shutdown
            // still disconnects both sides and detaches the proxies.
            self.connected_ = true;
            if (a != kResultOk || b != kResultOk) {
                throw HarnessError("connecting processor and controller failed");
            }
        }
    }

    if (!self.controllerIsComponent_ && options.syncController) {
        ByteStream stream;
        if (self.component_->getState(&stream) == kResultOk) {
            // A fresh stream means the controller's reading does not depend on where the component
            // stopped writing. A failing getState is not an error; the copy is skipped.
            ByteStream replay(stream.bytes());
            self.controller_->setComponentState(&replay);
        }
    }
    self.controller_->setComponentHandler(self.handler_);

    for (BusDirection direction : {kInput, kOutput}) {
        auto& activeFlags = direction == kInput ? self.inputActive_ : self.outputActive_;
        const int32 count = self.component_->getBusCount(kAudio, direction);
        // The flags need their size before activateBus runs, because it records nothing for an
        // index outside them. A negative count becomes zero.
        activeFlags.assign(static_cast<std::size_t>(std::max(count, 0)), 0);
        for (int32 i = 0; i < count; ++i) {
            BusInfo info{};
            if (self.component_->getBusInfo(kAudio, direction, i, info) == kResultOk &&
                (info.flags & BusInfo::kDefaultActive) != 0) {
                self.activateBus(direction, i, true);
            }
        }
    }
    return instance;
}

PluginInstance::~PluginInstance() { shutdown(); }

void PluginInstance::shutdown() {
    // After a complete run both pointers are null, so calling shutdown and then destroying the
    // instance does the work once.
    if (component_ == nullptr && controller_ == nullptr) {
        return;
    }
    // Processing stops before deactivation, and a plug-in that was not started gets neither call.
    if (processing_ && processor_ != nullptr) {
        processor_->setProcessing(false);
        processing_ = false;
    }
    if (active_ && component_ != nullptr) {
        component_->setActive(false);
        active_ = false;
    }
    // Queued messages hold raw pointers to the connection points released below, so they are
    // dropped rather than delivered.
    router_.dropQueued();
    if (connected_) {
        processorPoint_->disconnect(toController_.get());
        controllerPoint_->disconnect(toProcessor_.get());
        toController_->detach();
        toProcessor_->detach();
        connected_ = false;
    }
    if (processorPoint_ != nullptr) {
        processorPoint_->release();
        processorPoint_ = nullptr;
    }
    if (controllerPoint_ != nullptr) {
        controllerPoint_->release();
        controllerPoint_ = nullptr;
    }
    if (controller_ != nullptr) {
        controller_->setComponentHandler(nullptr);
        // A shared object is terminated once, through component_ below; here just the extra
        // reference goes.
        if (!controllerIsComponent_) {
            controller_->terminate();
        }
        controller_->release();
        controller_ = nullptr;
    }
    if (processor_ != nullptr) {
        processor_->release();
        processor_ = nullptr;
    }
    if (component_ != nullptr) {
        component_->terminate();
        component_->release();
        component_ = nullptr;
    }
    // Releases messages queued during the disconnect calls, before the proxies were detached.
    router_.dropQueued();
    if (handler_ != nullptr) {
        handler_->release();
        handler_ = nullptr;
    }
}

// Sends through the controller's proxy, so observer, recording and delivery mode apply as they do
// to the plug-in's own messages.
tresult PluginInstance::sendToProcessor(const char* id, const std::map<std::string, AttributeValue>& attributes) {
    if (!connected_ || toProcessor_ == nullptr) {
        return kResultFalse;
    }
    // false makes the smart pointer adopt the reference the new message starts with; adding one
    // would leak the message.
    IPtr<HostMessage> message(new HostMessage, false);
    message->setMessageID(id);
    auto& list = message->attributeList();
    for (const auto& [name, value] : attributes) {
        if (const auto* integer = std::get_if<std::int64_t>(&value)) {
            list.setInt(name.c_str(), *integer);
        } else if (const auto* real = std::get_if<double>(&value)) {
            list.setFloat(name.c_str(), *real);
        } else if (const auto* text = std::get_if<std::u16string>(&value)) {
            list.setString(name.c_str(), reinterpret_cast<const TChar*>(text->c_str()));
        } else if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&value)) {
            list.setBinary(name.c_str(), bytes->data(), static_cast<uint32>(bytes->size()));
        }
    }
    // In queued mode the router has taken its own reference, so the message outlives this
    // function.
    return toProcessor_->notify(message);
}

// Messages go first; any that run loop handlers send in queued mode stay until the next pump.
std::size_t PluginInstance::pumpRunLoop() {
    const auto delivered = router_.deliverQueued();
    return delivered + host().pumpRunLoop();
}

std::vector<BusRecord> PluginInstance::buses(MediaType type, BusDirection direction) const {
    std::vector<BusRecord> result;
    const int32 count = component_->getBusCount(type, direction);
    for (int32 i = 0; i < count; ++i) {
        BusInfo info{};
        // Skipping a failed entry shifts the later ones: if bus 1 of 3 fails, bus 2 sits at
        // position 1 of the result.
        if (component_->getBusInfo(type, direction, i, info) != kResultOk) {
            continue;
        }
        result.push_back({toUtf8(reinterpret_cast<const char16_t*>(info.name), 128), info.mediaType,
                          info.direction, info.channelCount, info.busType, info.flags});
    }
    return result;
}

tresult PluginInstance::activateBus(BusDirection direction, int32 index, bool active) {
    const tresult result = component_->activateBus(kAudio, direction, index, active);
    auto& flags = direction == kInput ? inputActive_ : outputActive_;
    // A refused change leaves the flag as it was, because process goes by this flag without asking
    // the plug-in.
    if (result == kResultOk && index >= 0 && static_cast<std::size_t>(index) < flags.size()) {
        flags[static_cast<std::size_t>(index)] = active ? 1 : 0;
    }
    return result;
}

tresult PluginInstance::setBusArrangements(std::span<SpeakerArrangement> inputs,
                                           std::span<SpeakerArrangement> outputs) {
    // Storage is not touched here; new channel counts reach the buffers at the next successful
    // setupProcessing.
    return processor_->setBusArrangements(inputs.data(), static_cast<int32>(inputs.size()), outputs.data(),
                                          static_cast<int32>(outputs.size()));
}

SpeakerArrangement PluginInstance::busArrangement(BusDirection direction, int32 index) const {
    // Zero stands for failure as well as for an empty arrangement; allocateBuffers gives such a
    // bus no channels.
    SpeakerArrangement arrangement = 0;
    if (processor_->getBusArrangement(direction, index, arrangement) != kResultOk) {
        return 0;
    }
    return arrangement;
}

tresult PluginInstance::setupProcessing(const ProcessSetup& setup, int32 bufferCapacity) {
    ProcessSetup copy = setup;
    const tresult result = processor_->setupProcessing(copy);
    if (result == kResultOk) {
        setup_ = setup;
        // A bufferCapacity of 0 with maxSamplesPerBlock 512 gives 512 samples per channel; a
        // positive value replaces that and becomes the limit process checks.
        allocateBuffers(bufferCapacity > 0 ? bufferCapacity : setup.maxSamplesPerBlock);
    }
    return result;
}

// Rebuilds all buses from the component's current bus count and arrangements. Samples become zero,
// silence flags are reset, and spans taken earlier from input or output become invalid. A stereo
// bus at capacity 512 gets two vectors of 512 floats and two pointers to them.
void PluginInstance::allocateBuffers(int32 capacity) {
    capacity_ = std::max(capacity, 0);
    for (BusDirection direction : {kInput, kOutput}) {
        auto& storage = direction == kInput ? inputStorage_ : outputStorage_;
        auto& buses = direction == kInput ? inputBuses_ : outputBuses_;
        const int32 count = component_->getBusCount(kAudio, direction);
        storage.assign(static_cast<std::size_t>(std::max(count, 0)), {});
        buses.assign(storage.size(), AudioBusBuffers{});
        for (std::size_t i = 0; i < storage.size(); ++i) {
            auto& bus = storage[i];
            bus.arrangement = busArrangement(direction, static_cast<int32>(i));
            const auto channels = static_cast<std::size_t>(SpeakerArr::getChannelCount(bus.arrangement));
            bus.channels.assign(channels, std::vector<float>(static_cast<std::size_t>(capacity_), 0.0f));
            bus.pointers.resize(channels);
            for (std::size_t c = 0; c < channels; ++c) {
                bus.pointers[c] = bus.channels[c].data();
            }
        }
    }
}

// The span covers the full capacity, not the length of the next block. An unknown bus or channel
// gives an empty span.
std::span<float> PluginInstance::input(int32 bus, int32 channel) {
    if (bus < 0 || static_cast<std::size_t>(bus) >= inputStorage_.size()) {
        return {};
    }
    auto& channels = inputStorage_[static_cast<std::size_t>(bus)].channels;
    if (channel < 0 || static_cast<std::size_t>(channel) >= channels.size()) {
        return {};
    }
    return channels[static_cast<std::size_t>(channel)];
}

// process does not clear these samples, so a channel the plug-in leaves unwritten still shows
// earlier content here.
std::span<float> PluginInstance::output(int32 bus, int32 channel) {
    if (bus < 0 || static_cast<std::size_t>(bus) >= outputStorage_.size()) {
        return {};
    }
    auto& channels = outputStorage_[static_cast<std::size_t>(bus)].channels;
    if (channel < 0 || static_cast<std::size_t>(channel) >= channels.size()) {
        return {};
    }
    return channels[static_cast<std::size_t>(channel)];
}

// Counts allocated storage, so an inactive bus still reports its channels.
int32 PluginInstance::inputChannels(int32 bus) const {
    if (bus < 0 || static_cast<std::size_t>(bus) >= inputStorage_.size()) {
        return 0;
    }
    return static_cast<int32>(inputStorage_[static_cast<std::size_t>(bus)].channels.size());
}

int32 PluginInstance::outputChannels(int32 bus) const {
    if (bus < 0 || static_cast<std::size_t>(bus) >= outputStorage_.size()) {
        return 0;
    }
    return static_cast<int32>(outputStorage_[static_cast<std::size_t>(bus)].channels.size());
}

// One bit stands for each channel, so 3 marks both channels of a stereo bus silent. process does
// not reset the value before a block.
void PluginInstance::setInputSilenceFlags(int32 bus, uint64 flags) noexcept {
    if (bus >= 0 && static_cast<std::size_t>(bus) < inputBuses_.size()) {
        inputBuses_[static_cast<std::size_t>(bus)].silenceFlags = flags;
    }
}

uint64 PluginInstance::outputSilenceFlags(int32 bus) const noexcept {
    if (bus < 0 || static_cast<std::size_t>(bus) >= outputBuses_.size()) {
        return 0;
    }
    return outputBuses_[static_cast<std::size_t>(bus)].silenceFlags;
}

void PluginInstance::setProcessContext(std::optional<ProcessContext> context) { context_ = context; }

tresult PluginInstance::setActive(bool active) {
    const tresult result = component_->setActive(active);
    if (result == kResultOk) {
        active_ = active;
    }
    return result;
}

tresult PluginInstance::setProcessing(bool processing) {
    const tresult result = processor_->setProcessing(processing);
    // kNotImplemented is a valid answer: the call is optional for plug-ins.
    if (result == kResultOk || result == kNotImplemented) {
        processing_ = processing;
    }
    return result;
}

tresult PluginInstance::process(int32 numSamples) noexcept {
    // Zero samples is accepted, which lets parameter changes through without audio. A refused call
    // leaves the pending input changes in place for the next one.
    if (numSamples < 0 || numSamples > capacity_) {
        return kInvalidArgument;
    }
    for (std::size_t i = 0; i < inputBuses_.size(); ++i) {
        auto& bus = inputBuses_[i];
        auto& storage = inputStorage_[i];
        // An inactive bus keeps its place in the array with zero channels and a null buffer
        // pointer, so the indexes of later buses do not shift. The size test covers buses that
        // appeared after create sized the flags.
        const bool active = i < inputActive_.size() && inputActive_[i] != 0;
        bus.numChannels = active ? static_cast<int32>(storage.pointers.size()) : 0;
        bus.channelBuffers32 = active ? storage.pointers.data() : nullptr;
    }
    for (std::size_t i = 0; i < outputBuses_.size(); ++i) {
        auto& bus = outputBuses_[i];
        auto& storage = outputStorage_[i];
        const bool active = i < outputActive_.size() && outputActive_[i] != 0;
        bus.numChannels = active ? static_cast<int32>(storage.pointers.size()) : 0;
        bus.channelBuffers32 = active ? storage.pointers.data() : nullptr;
        // Cleared so that a flag from the previous block cannot mark fresh output as silent.
        bus.silenceFlags = 0;
    }
    // Cleared before the call, not after it, so the caller can read the plug-in's reports until
    // the next process.
    outputChanges_.clear();

    ProcessData data;
    data.processMode = setup_.processMode;
    data.symbolicSampleSize = kSample32;
    data.numSamples = numSamples;
    data.numInputs = static_cast<int32>(inputBuses_.size());
    data.numOutputs = static_cast<int32>(outputBuses_.size());
    data.inputs = inputBuses_.empty() ? nullptr : inputBuses_.data();
    data.outputs = outputBuses_.empty() ? nullptr : outputBuses_.data();
    data.inputParameterChanges = &inputChanges_;
    data.outputParameterChanges = &outputChanges_;
    data.inputEvents = nullptr;
    data.outputEvents = nullptr;
    data.processContext = context_ ? &*context_ : nullptr;

    const tresult result = processor_->process(data);

    // Consumed whatever the result, so the points are not sent twice.
    inputChanges_.clear();
    if (context_) {
        // Moves both sample positions on to the next block: 48000 becomes 48512 after 512 samples.
        // The other context fields are not advanced here.
        context_->projectTimeSamples += numSamples;
        context_->continousTimeSamples += numSamples;
    }
    return result;
}

std::optional<std::vector<std::uint8_t>> PluginInstance::processorState() {
    ByteStream stream;
    if (component_->getState(&stream) != kResultOk) {
        return std::nullopt;
    }
    return stream.bytes();
}

// Does not update the controller; pass the same bytes to setControllerComponentState to bring it
// in line.
tresult PluginInstance::setProcessorState(std::span<const std::uint8_t> bytes) {
    ByteStream stream(bytes);
    return component_->setState(&stream);
}

std::optional<std::vector<std::uint8_t>> PluginInstance::controllerState() {
    ByteStream stream;
    if (controller_->getState(&stream) != kResultOk) {
        return std::nullopt;
    }
    return stream.bytes();
}

tresult PluginInstance::setControllerState(std::span<const std::uint8_t> bytes) {
    ByteStream stream(bytes);
    return controller_->setState(&stream);
}

tresult PluginInstance::setControllerComponentState(std::span<const std::uint8_t> bytes) {
    ByteStream stream(bytes);
    return controller_->setComponentState(&stream);
}

std::optional<ParameterRecord> PluginInstance::parameterInfo(int32 index) const {
    ParameterInfo info{};
    if (controller_->getParameterInfo(index, info) != kResultOk) {
        return std::nullopt;
    }
    return ParameterRecord{info.id,
                           toUtf8(reinterpret_cast<const char16_t*>(info.title), 128),
                           toUtf8(reinterpret_cast<const char16_t*>(info.shortTitle), 128),
                           toUtf8(reinterpret_cast<const char16_t*>(info.units), 128),
                           info.stepCount,
                           info.defaultNormalizedValue,
                           info.unitId,
                           info.flags};
}

// Unreadable indexes are left out, so a position in the result need not equal the parameter index.
std::vector<ParameterRecord> PluginInstance::parameters() const {
    std::vector<ParameterRecord> result;
    const int32 count = parameterCount();
    for (int32 i = 0; i < count; ++i) {
        if (auto record = parameterInfo(i)) {
            result.push_back(std::move(*record));
        }
    }
    return result;
}

// Rereads all parameters on each call and takes the first match, so with equal titles the lower
// index wins.
std::optional<ParameterRecord> PluginInstance::findParameter(std::string_view title) const {
    for (auto& record : parameters()) {
        if (equalIgnoringCase(record.title, title)) {
            return record;
        }
    }
    return std::nullopt;
}

std::optional<std::string> PluginInstance::paramStringByValue(ParamID id, double normalized) const {
    String128 text{};
    if (controller_->getParamStringByValue(id, normalized, text) != kResultOk) {
        return std::nullopt;
    }
    return toUtf8(reinterpret_cast<const char16_t*>(text), 128);
}

std::optional<double> PluginInstance::paramValueByString(ParamID id, std::string_view text) const {
    auto wide = toUtf16(text);
    double value = 0;
    if (controller_->getParamValueByString(id, reinterpret_cast<TChar*>(wide.data()), value) != kResultOk) {
        return std::nullopt;
    }
    return value;
}

IPtr<IPlugView> PluginInstance::createView(const char* name) {
    // createView hands over a reference, so the smart pointer adopts it without adding one.
    return IPtr<IPlugView>(controller_->createView(name), false);
}

}  // namespace veyra::harness
