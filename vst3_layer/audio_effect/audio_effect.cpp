/*
 * Supplies the default bus handling, processing setup and interface lookup that a concrete audio
 * effect inherits. Subclasses add buses first; the arrangement calls then look them up by index
 * through the bounds-checked getters, which answer null outside the list. Accepted setups are kept
 * in processSetup for the subclass to read. Refusals are reported through result codes.
 */
#include "vst3_layer/audio_effect/audio_effect.h"

#include "pluginterfaces/vst/vstspeaker.h"
#include "vst3_layer/boundary/guarded_call.h"

namespace Steinberg::Vst {

// These values stand until setupProcessing() accepts a setup from the host.
AudioEffect::AudioEffect() {
    processSetup.processMode = kRealtime;
    processSetup.symbolicSampleSize = kSample32;
    processSetup.maxSamplesPerBlock = 1024;
    processSetup.sampleRate = 44100.0;
}

AudioBus* AudioEffect::addAudioInput(const TChar* name, SpeakerArrangement arr, BusType busType,
                                     int32 flags) {
    auto* bus = new AudioBus(name, busType, flags, arr);
    // Passing false makes the IPtr adopt the reference created by new instead of adding another.
    // The list owns the bus, so the returned pointer is only borrowed.
    audioInputs.push_back(IPtr<Bus>(bus, false));
    return bus;
}

AudioBus* AudioEffect::addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType busType,
                                      int32 flags) {
    auto* bus = new AudioBus(name, busType, flags, arr);
    audioOutputs.push_back(IPtr<Bus>(bus, false));
    return bus;
}

AudioBus* AudioEffect::getAudioInput(int32 index) {
    if (index < 0 || index >= static_cast<int32>(audioInputs.size())) return nullptr;
    // The cast relies on the list holding nothing but AudioBus objects, which is what
    // addAudioInput() puts there.
    return static_cast<AudioBus*>(audioInputs.at(static_cast<size_t>(index)).get());
}

AudioBus* AudioEffect::getAudioOutput(int32 index) {
    if (index < 0 || index >= static_cast<int32>(audioOutputs.size())) return nullptr;
    return static_cast<AudioBus*>(audioOutputs.at(static_cast<size_t>(index)).get());
}

// The default accepts any arrangement with as many channels as the bus has
// now; effects with stricter rules override it.
tresult PLUGIN_API AudioEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                   SpeakerArrangement* outputs, int32 numOuts) {
    if (numIns < 0 || numOuts < 0) return kInvalidArgument;
    // Fewer arrangements than buses is accepted, and the remaining buses keep theirs; more is
    // refused.
    if (numIns > static_cast<int32>(audioInputs.size()) ||
        numOuts > static_cast<int32>(audioOutputs.size()))
        return kResultFalse;
    if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return kInvalidArgument;
    // All channel counts are checked before anything is changed, so a refusal leaves every bus as
    // it was. A stereo bus takes any two-channel arrangement but refuses mono.
    for (int32 i = 0; i < numIns; ++i) {
        auto* bus = getAudioInput(i);
        if (SpeakerArr::getChannelCount(inputs[i]) !=
            SpeakerArr::getChannelCount(bus->getArrangement()))
            return kResultFalse;
    }
    for (int32 i = 0; i < numOuts; ++i) {
        auto* bus = getAudioOutput(i);
        if (SpeakerArr::getChannelCount(outputs[i]) !=
            SpeakerArr::getChannelCount(bus->getArrangement()))
            return kResultFalse;
    }
    for (int32 i = 0; i < numIns; ++i) getAudioInput(i)->setArrangement(inputs[i]);
    for (int32 i = 0; i < numOuts; ++i) getAudioOutput(i)->setArrangement(outputs[i]);
    return kResultTrue;
}

tresult PLUGIN_API AudioEffect::getBusArrangement(BusDirection dir, int32 index,
                                                  SpeakerArrangement& arr) {
    // Any direction other than kInput is looked up among the outputs. With a bad index `arr` is
    // left unwritten.
    AudioBus* bus = dir == kInput ? getAudioInput(index) : getAudioOutput(index);
    if (!bus) return kInvalidArgument;
    arr = bus->getArrangement();
    return kResultTrue;
}

tresult PLUGIN_API AudioEffect::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API AudioEffect::setupProcessing(ProcessSetup& setup) {
    // The check is a virtual call, so a subclass that accepts further sample sizes in
    // canProcessSampleSize() widens this too. A refused setup leaves processSetup unchanged.
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) return kResultFalse;
    processSetup = setup;
    return kResultOk;
}

tresult PLUGIN_API AudioEffect::getControllerClassId(TUID classID) {
    if (!classID) return kInvalidArgument;
    return Component::getControllerClassId(classID);
}

tresult PLUGIN_API AudioEffect::queryInterface(const TUID iid, void** obj) {
    // This also sets *obj to null when obj is given, even if the id is missing.
    if (!queryArgumentsValid(iid, obj)) return kInvalidArgument;
    // Each macro returns from the function on a match, so Component is asked only about ids other
    // than these two.
    QUERY_INTERFACE(iid, obj, IAudioProcessor::iid, IAudioProcessor)
    QUERY_INTERFACE(iid, obj, IProcessContextRequirements::iid, IProcessContextRequirements)
    return Component::queryInterface(iid, obj);
}

}  // namespace Steinberg::Vst
