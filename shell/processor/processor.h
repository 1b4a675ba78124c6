#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "design/engine_assets.h"
#include "params/parameter_model.h"
#include "params/raw_state.h"
#include "shell/processor/display_packet_builder.h"
#include "shell/processor/engine_setup.h"
#include "shell/processor/signal_router.h"
#include "spectral/engine/audition_post_filter.h"
#include "spectral/engine/prepared_audio_core.h"
#include "vst3_layer/audio_effect/audio_effect.h"
#include "vst3_layer/data_exchange/data_exchange.h"
#include "vst3_layer/data_exchange/raw_state_handoff.h"

namespace veyra::kest {

// The audio processor component: wires its collaborators to the host's
// calls. Threads: the host's main thread sets up, activates and
// saves/restores state; the audio thread runs process(); the message thread
// may run notify(), which writes single atomic words only.
class Processor : public Steinberg::Vst::AudioEffect {
public:
    Processor();
    ~Processor() override;

    static Steinberg::FUnknown* createInstance(void* context);

    // IPluginBase / IConnectionPoint
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API terminate() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* other) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint* other) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) SMTG_OVERRIDE;

    // IComponent
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) SMTG_OVERRIDE;

    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API getLatencySamples() SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE { return 0; }
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) SMTG_OVERRIDE;

    // The core's per-frame display callback (audio thread); `context` is the
    // processor.
    static void captureDisplayGain(void* context, unsigned channel, const float* gains, std::size_t count) noexcept;

    // How often the engine took each update path since construction: lets
    // tests observe the choice between a parameters-only update, a table
    // rebuild and a full preparation without timing anything.
    struct EngineUpdateCounts {
        std::uint64_t parametersOnly = 0;
        std::uint64_t rebuilds = 0;
        std::uint64_t preparations = 0;
    };
    EngineUpdateCounts engineUpdateCounts() const noexcept { return updateCounts; }

    // A consistent copy of the state as a save would see it (host thread).
    RawState snapshotAtomic() const { return handoff.snapshot(); }

private:
    // Engine configuration (engine_configuration.cpp): prepare, rebuild or
    // update, from the model and what was applied before.
    // Host thread from set-up and activation; audio thread through applyModel.
    bool prepareEngine();
    // Audio thread.
    bool applyModel(bool allowRebuild) noexcept;
    // Whichever thread prepares or updates the engine.
    bool configureAudition(const RawState& raw) noexcept;

    // Rendering (process_loop.cpp), audio thread.
    bool processSegment(Steinberg::Vst::ProcessData& data, Steinberg::int32 offset, Steinberg::int32 length) noexcept;
    // After a failed segment: silences the rest of the block and clears a
    // core fault.
    void abandonBlock(Steinberg::Vst::ProcessData& data, Steinberg::int32 from) noexcept;
    // Delay lines, audition state and held display data cleared (from
    // setActive and setProcessing, never during process).
    void resetRings() noexcept;

    // Display packets (spectrum_publisher.cpp), audio thread.
    void sendSpectrum() noexcept;

    // Takes restored state and controller edits over into the model (audio
    // thread, and set-up calls before they prepare the engine).
    void consumeManualEdits() noexcept;

    // The settings, and edits and states from the other threads.
    ParameterModel model;
    RawStateHandoff<kParameterCount> handoff;

    // The host's set-up.
    engine_setup::HostSetup host;
    std::uint64_t sidechainChannels = 2;

    // The engine, and what it was last prepared or updated with.
    engine_assets::EngineAssets assets;
    composite::PreparedAudioCore core;
    audition_math::AuditionPostFilter audition;
    std::vector<float> binOffsets;
    RawState appliedRaw{};
    bool modelDirty = true;
    bool enginePrepared = false;
    // Why the last prepareEngine failed, for the host's result code.
    bool preparationOutOfMemory = false;
    EngineUpdateCounts updateCounts;

    // The paths around the engine, and the display data.
    SignalRouter router;
    DisplayPacketBuilder display;
    std::atomic<bool> spectrumEnabled{false};
    bool dataExchangeEnabled = false;

    // Declared last so that it goes first: no sender may touch the queue
    // once the buffers and the engine are being torn down.
    Steinberg::Vst::DataExchangeHandler handler;
};

}  // namespace veyra::kest
