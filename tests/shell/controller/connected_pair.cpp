/*
 * Joins a processor and a controller through two relay connection points that share one router,
 * and plays the host for both. The constructor brings the pair up to the point where the
 * controller has received the processor's state; startAudio() must follow before processBlock() is
 * used. Edits recorded by the component handler reach the processor only when
 * forwardEditsToAutomation() is called, and then with the next block. State is read back by saving
 * it to a stream and decoding that. Host steps that are refused during setup or state reading
 * throw.
 */
#include "connected_pair.h"

#include <cmath>
#include <stdexcept>

#include "params/state_stream.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "tools/harness/byte_stream.h"
#include "tools/harness/host_message.h"

namespace veyra::kest::testing {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

IPtr<harness::HostMessage> makeMessage(const char* id, const std::map<std::string, harness::AttributeValue>& attributes) {
    // The false makes the smart pointer take over the reference that new created instead of adding
    // a second one, so the message is freed with its last holder.
    IPtr<harness::HostMessage> message(new harness::HostMessage, false);
    message->setMessageID(id);
    auto& list = message->attributeList();
    for (const auto& [name, value] : attributes) {
        // The type held by the variant picks the setter; a value of none of these three types adds
        // no attribute.
        if (const auto* integer = std::get_if<std::int64_t>(&value)) {
            list.setInt(name.c_str(), *integer);
        } else if (const auto* real = std::get_if<double>(&value)) {
            list.setFloat(name.c_str(), *real);
        } else if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&value)) {
            list.setBinary(name.c_str(), bytes->data(), static_cast<uint32>(bytes->size()));
        }
    }
    return message;
}

}  // namespace

ConnectedPair::ConnectedPair(bool hostRunLoop)
    : host_(new harness::HostContext(harness::HostContextOptions{"Veyra Harness", hostRunLoop}), false),
      handler_(new harness::RecordingComponentHandler),
      processor_(new Processor),
      controller_(new Controller),
      toController_(static_cast<IConnectionPoint*>(controller_), harness::MessageDirection::toController, router_),
      toProcessor_(static_cast<IConnectionPoint*>(processor_), harness::MessageDirection::toProcessor, router_) {
    // Comes before initialize and connect, so that messages sent during those steps already pass
    // through a recording router.
    router_.setRecording(true);
    require(processor_->initialize(host_) == kResultOk, "processor initialize");
    require(controller_->initialize(host_) == kResultOk, "controller initialize");
    // Each side is given the relay that leads to the other one: what the processor sends enters
    // toController_, and the reverse.
    require(processor_->connect(&toController_) == kResultOk, "processor connect");
    require(controller_->connect(&toProcessor_) == kResultOk, "controller connect");
    harness::ByteStream saved;
    require(processor_->getState(&saved) == kResultOk, "processor getState");
    // Writing left the first stream's position at its end, so the controller gets a second stream
    // made from the same bytes.
    harness::ByteStream replay(saved.bytes());
    require(controller_->setComponentState(&replay) == kResultOk, "controller setComponentState");
    controller_->setComponentHandler(handler_);
}

ConnectedPair::~ConnectedPair() {
    // Undoes startAudio() in reverse order, and only if activation succeeded.
    if (active_) {
        processor_->setProcessing(false);
        processor_->setActive(false);
    }
    // Both sides drop their connection and the relays are detached before either object is
    // terminated or released, so no relay is left pointing at a released object.
    processor_->disconnect(&toController_);
    controller_->disconnect(&toProcessor_);
    toController_.detach();
    toProcessor_.detach();
    controller_->setComponentHandler(nullptr);
    controller_->terminate();
    controller_->release();
    processor_->terminate();
    processor_->release();
    router_.dropQueued();
    handler_->release();
}

void ConnectedPair::startAudio() {
    SpeakerArrangement in[] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
    SpeakerArrangement out[] = {SpeakerArr::kStereo};
    require(processor_->setBusArrangements(in, 2, out, 1) == kResultOk, "setBusArrangements");
    // Bus layout and processing setup have to be settled while the processor is still inactive,
    // hence before setActive.
    ProcessSetup setup{kRealtime, kSample32, kBlock, kSampleRate};
    require(processor_->setupProcessing(setup) == kResultOk, "setupProcessing");
    require(processor_->setActive(true) == kResultOk, "setActive");
    // Set between the two calls, so that the destructor still deactivates the processor when
    // setProcessing is refused.
    active_ = true;
    require(processor_->setProcessing(true) == kResultOk, "setProcessing");

    // All four buffers are allocated before their addresses are taken below; resizing channels_
    // later would leave those pointers dangling. Channels 0 and 1 are the main input, 2 and 3 the
    // output.
    channels_.assign(4, std::vector<float>(kBlock, 0.0f));
    mainIn_ = {channels_[0].data(), channels_[1].data()};
    mainOut_ = {channels_[2].data(), channels_[3].data()};
    inputs_[0].numChannels = 2;
    inputs_[0].channelBuffers32 = mainIn_.data();
    inputs_[1].numChannels = 0;  // sidechain bus left inactive, as hosts do by default
    inputs_[1].channelBuffers32 = nullptr;
    output_.numChannels = 2;
    output_.channelBuffers32 = mainOut_.data();
}

tresult ConnectedPair::processBlock() {
    // phase_ carries on from block to block, so the 1 kHz sine has no jump at block edges. Its
    // peak is 0.25, the same in both channels.
    for (Steinberg::int32 i = 0; i < kBlock; ++i, ++phase_) {
        const float v = 0.25f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 1000.0 *
                                                            static_cast<double>(phase_) / kSampleRate));
        channels_[0][static_cast<std::size_t>(i)] = v;
        channels_[1][static_cast<std::size_t>(i)] = v;
    }
    ProcessData data;
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = kBlock;
    data.numInputs = 2;
    data.numOutputs = 1;
    data.inputs = inputs_;
    data.outputs = &output_;
    data.inputParameterChanges = &automation_;
    const tresult result = processor_->process(data);
    // Cleared whatever the result was, so each automation point is offered to one block only.
    automation_.clear();
    return result;
}

void ConnectedPair::forwardEditsToAutomation() {
    // forwardedCalls_ remembers how far earlier calls got. With five calls recorded and three
    // handled, only the last two are looked at. Calls other than performEdit are passed over but
    // still counted, and forwarded values land at sample offset 0.
    const auto calls = handler_->calls();
    for (; forwardedCalls_ < calls.size(); ++forwardedCalls_) {
        const auto& call = calls[forwardedCalls_];
        if (call.kind == harness::HandlerCall::Kind::performEdit) automation_.addPoint(call.id, 0, call.value);
    }
}

tresult ConnectedPair::sendToProcessor(const char* id,
                                       const std::map<std::string, harness::AttributeValue>& attributes) {
    // Enters the relay the controller itself sends through, so the processor receives the message
    // by the same route. The temporary pointer keeps the message alive until notify returns.
    return toProcessor_.notify(makeMessage(id, attributes));
}

tresult ConnectedPair::sendToController(const char* id,
                                        const std::map<std::string, harness::AttributeValue>& attributes) {
    return toController_.notify(makeMessage(id, attributes));
}

std::vector<std::uint8_t> ConnectedPair::processorStateBytes() {
    harness::ByteStream stream;
    require(processor_->getState(&stream) == kResultOk, "processor getState");
    return stream.bytes();
}

RawState ConnectedPair::processorState() {
    // Decodes a fresh stream over the saved bytes, so this also checks that the processor's own
    // output can be read back; a failed decode throws instead of returning zeros.
    harness::ByteStream stream(processorStateBytes());
    RawState values{};
    require(decode_state(&stream, values), "processor state decodes");
    return values;
}

RawState ConnectedPair::controllerState() {
    harness::ByteStream saved;
    require(controller_->getState(&saved) == kResultOk, "controller getState");
    harness::ByteStream stream(saved.bytes());
    RawState values{};
    require(decode_state(&stream, values), "controller state decodes");
    return values;
}

}  // namespace veyra::kest::testing
