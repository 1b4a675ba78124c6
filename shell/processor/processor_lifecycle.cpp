// Construction, buses, set-up and activation.

#include <new>

#include "pluginterfaces/vst/vstspeaker.h"
#include "shell/entry/plugin_ids.h"
#include "shell/processor/processor.h"
#include "shell/protocol/message_ids.h"
#include "shell/protocol/spectrum_packet.h"
#include "vst3_layer/boundary/guarded_call.h"

namespace veyra::kest {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

int countChannels(SpeakerArrangement arr) { return SpeakerArr::getChannelCount(arr); }

// Compares arrangements, not channel counts, so another two-channel layout is refused.
bool monoOrStereo(SpeakerArrangement arr) { return arr == SpeakerArr::kMono || arr == SpeakerArr::kStereo; }

}  // namespace

// The handoff starts from the model's snapshot, which needs the model to be declared before it in
// the class. The lambda reads the process mode when it is called, not at construction, so it
// follows later set-up calls.
Processor::Processor()
    : handoff(model.snapshot()), handler(this, [this](DataExchangeHandler::Config& config, const ProcessSetup&) {
          // Offline renders get no display queue.
          if (host.process_mode == engine_setup::ProcessMode::offline) return false;
          // Zero would make the remainder below divide by zero.
          const uint32 alignment = config.alignment == 0 ? 1 : config.alignment;
          // With a packet of 100 bytes and an alignment of 32, 99 + 32 = 131 is cut down to 128;
          // with an alignment of 1 the block is exactly 100.
          const uint32 bytes = static_cast<uint32>(kSpectrumPacketSize - 1);
          // The next multiple of the alignment strictly above one byte less
          // than a packet: always room for a whole packet.
          config.blockSize = (bytes + alignment) - ((bytes + alignment) % alignment);
          config.numBlocks = 4;
          config.userContextID = kSpectrumUserContext;
          return true;
      }) {
    setControllerClass(kControllerUID);
}

Processor::~Processor() = default;

FUnknown* Processor::createInstance(void*) {
    Processor* processor = new (std::nothrow) Processor();
    if (!processor) return nullptr;
    // The interface is named in the cast because the class reaches FUnknown through several bases,
    // and a direct conversion would be ambiguous.
    return static_cast<IAudioProcessor*>(processor);
}

tresult PLUGIN_API Processor::initialize(FUnknown* context) {
    const tresult base = AudioEffect::initialize(context);
    if (base != kResultOk) return base;
    return guardedCall(kResultFalse, [&]() -> tresult {
        // The order sets the bus indices: setBusArrangements and processSegment expect the main
        // input at 0 and the sidechain at 1. The sidechain is not active by default, so the host
        // has to enable it.
        addAudioInput(STR16("Main Input"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
        addAudioInput(STR16("Sidechain"), SpeakerArr::kStereo, kAux, 0);
        addAudioOutput(STR16("Main Output"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
        return kResultOk;
    });
}

tresult PLUGIN_API Processor::terminate() {
    return guardedCall(kResultFalse, [&]() -> tresult { return AudioEffect::terminate(); });
}

tresult PLUGIN_API Processor::connect(IConnectionPoint* other) {
    const tresult result = guardedCall(kResultFalse, [&]() -> tresult { return AudioEffect::connect(other); });
    // The handler hears only of a connection that was made. An exception from it is swallowed, so
    // the connection still stands.
    if (result == kResultOk) {
        try {
            handler.onConnect(other, getHostContext());
        } catch (...) {
        }
    }
    return result;
}

tresult PLUGIN_API Processor::disconnect(IConnectionPoint* other) {
    // Cleared first, so that captureDisplayGain stops holding gains before the handler and then
    // the base class let go of the peer.
    spectrumEnabled.store(false, std::memory_order_release);
    try {
        handler.onDisconnect(other);
    } catch (...) {
    }
    return guardedCall(kResultFalse, [&]() -> tresult { return AudioEffect::disconnect(other); });
}

// Main input and output must match, which leaves three layouts: mono with a mono or a stereo
// sidechain, and stereo with a stereo one.
tresult PLUGIN_API Processor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                                 int32 numOuts) {
    if (numOuts != 1 || numIns != 2 || !inputs || !outputs) return kResultFalse;
    const SpeakerArrangement mainIn = inputs[0];
    const SpeakerArrangement sideIn = inputs[1];
    const SpeakerArrangement mainOut = outputs[0];
    if (!monoOrStereo(mainIn) || mainIn != mainOut || !monoOrStereo(sideIn)) return kResultFalse;
    const int mainCount = countChannels(mainIn);
    const int sideCount = countChannels(sideIn);
    if (mainCount == 2 && sideCount == 1) return kResultFalse;

    AudioBus* busMain = getAudioInput(0);
    AudioBus* busSide = getAudioInput(1);
    AudioBus* busOut = getAudioOutput(0);
    // All three buses are checked before the first is changed, so a refusal leaves the old
    // arrangement whole.
    if (!busMain || !busSide || !busOut) return kResultFalse;
    busMain->setArrangement(mainIn);
    busSide->setArrangement(sideIn);
    busOut->setArrangement(mainOut);
    host.channels = static_cast<std::uint64_t>(mainCount);
    sidechainChannels = static_cast<std::uint64_t>(sideCount);
    // The channel count is part of the geometry, so the engine no longer fits. Until it is
    // prepared again, getLatencySamples answers from the sample rate.
    enginePrepared = false;
    return kResultOk;
}

tresult PLUGIN_API Processor::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Processor::setupProcessing(ProcessSetup& setup) {
    if (setup.symbolicSampleSize != kSample32 || setup.maxSamplesPerBlock <= 0) return kResultFalse;
    const double rate = setup.sampleRate;
    // Tested before the base class or the host record is touched, so a refused rate leaves the
    // previous set-up in place.
    if (engine_setup::frame_length_for_rate(rate) == 0) return kResultFalse;
    const tresult base = AudioEffect::setupProcessing(setup);
    if (base != kResultOk) return base;
    host.sample_rate = rate;
    host.max_block_size = static_cast<std::uint64_t>(setup.maxSamplesPerBlock);
    host.process_mode = static_cast<engine_setup::ProcessMode>(setup.processMode);
    // Pending edits go into the model first, so the engine is prepared with the latest settings.
    consumeManualEdits();
    if (prepareEngine()) return kResultOk;
    return preparationOutOfMemory ? kOutOfMemory : kResultFalse;
}

tresult PLUGIN_API Processor::setActive(TBool state) {
    try {
        if (state) {
            // Repeated here because state or edits may have arrived since setupProcessing.
            consumeManualEdits();
            if (!prepareEngine()) return preparationOutOfMemory ? kOutOfMemory : kResultFalse;
            // Comes after the engine is prepared, so a failed preparation does not activate the
            // handler.
            handler.onActivate(processSetup, false);
            return AudioEffect::setActive(true);
        }
        // The handler is stopped before the core and the held display data are cleared.
        handler.onDeactivate();
        core.reset();
        resetRings();
        return AudioEffect::setActive(false);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (...) {
        return kResultFalse;
    }
}

tresult PLUGIN_API Processor::setProcessing(TBool state) {
    // Only a start clears the audio history, so nothing from before a stop is heard; the display
    // cadence restarts on both.
    if (state) {
        core.reset();
        resetRings();
    }
    dataExchangeEnabled = false;
    display.restartCadence();
    return kResultOk;
}

uint32 PLUGIN_API Processor::getLatencySamples() {
    // Both answers agree for a prepared core, as core_configuration sets the window length to the
    // frame length of the rate: 2048 at 48 kHz. An unsupported rate reports 0.
    if (enginePrepared) return static_cast<uint32>(core.window_length());
    return engine_setup::frame_length_for_rate(host.sample_rate);
}

// Leaves the core alone; setActive and setProcessing reset it just before calling this. The
// audition section may be absent, hence the test.
void Processor::resetRings() noexcept {
    router.reset();
    display.clearHeld();
    if (auto* section = audition.section()) section->clear_state();
}

}  // namespace veyra::kest
