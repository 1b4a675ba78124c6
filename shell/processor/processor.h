#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "design/engine_assets.h"
#include "params/parameter_model.h"
#include "params/raw_state.h"
#include "shell/processor/engine_setup.h"
#include "spectral/engine/audition_post_filter.h"
#include "spectral/engine/prepared_audio_core.h"
#include "vst3_layer/audio_effect/audio_effect.h"
#include "vst3_layer/data_exchange/data_exchange.h"

namespace veyra::kest {

// The audio processor component. Threads: the host's main thread sets up,
// activates and saves/restores state; the audio thread runs process(); the
// message thread may run notify(), which writes single atomic words only.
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

    // The core's per-frame display callback; `context` is the processor.
    static void captureDisplayGain(void* context, unsigned channel, const float* gains,
                                   std::size_t count) noexcept;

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
    RawState snapshotAtomic() const;

private:
    // Engine configuration (engine_configuration.cpp).
    engine_setup::HostSetup hostSetup() const noexcept;
    bool prepareEngine();
    bool applyModel(bool allowRebuild) noexcept;
    bool configureAudition(const RawState& raw) noexcept;

    // Rendering (process_loop.cpp).
    bool processSegment(Steinberg::Vst::ProcessData& data, Steinberg::int32 offset,
                        Steinberg::int32 length) noexcept;
    void resetRings() noexcept;
    // After a failed segment: silences the rest of the block and clears a
    // core fault.
    void abandonBlock(Steinberg::Vst::ProcessData& data, Steinberg::int32 from) noexcept;

    // Display packets (spectrum_publisher.cpp).
    void sendSpectrum() noexcept;

    // Drains a restored state and pending controller edits into the model
    // (audio thread, and set-up calls before they prepare the engine).
    void consumeManualEdits() noexcept;
    // Publishes the model for snapshotAtomic (audio thread, preparation).
    void publishState() noexcept;

    // Parameter state.
    ParameterModel model;
    RawState appliedRaw{};
    bool modelDirty = true;
    // Bit 32 set: an edit is pending; bits 0..31: the raw float's bits.
    std::array<std::atomic<std::uint64_t>, kParameterCount> pendingEdits{};
    std::array<std::atomic<std::uint32_t>, kParameterCount> publishedRaw{};
    std::atomic<std::uint64_t> publishSequence{0};
    std::array<std::atomic<std::uint32_t>, kParameterCount> incomingRaw{};
    std::atomic<std::uint64_t> incomingSequence{0};
    // Written by the audio thread only; atomic because state saves read it.
    std::atomic<std::uint64_t> consumedSequence{0};
    std::atomic<std::uint64_t> consumeSequence{0};

    // Host set-up and flags.
    double sampleRate = 48000.0;
    Steinberg::int32 processMode = 0;
    std::uint64_t maxBlockSize = 256;
    std::uint64_t mainChannels = 2;
    std::uint64_t sidechainChannels = 2;
    bool enginePrepared = false;
    // Why the last prepareEngine failed, for the host's result code.
    bool preparationOutOfMemory = false;
    std::atomic<bool> spectrumEnabled{false};
    bool dataExchangeEnabled = false;
    std::uint64_t samplesSinceSpectrum = 0;
    std::uint64_t packetSequence = 0;

    // Engine and buffers, sized by prepareEngine.
    engine_assets::EngineAssets assets;
    composite::PreparedAudioCore core;
    audition_math::AuditionPostFilter audition;
    std::array<std::vector<float>, 2> mainBuffer, keyBuffer, wetBuffer, dryBuffer;
    std::array<std::vector<float>, 2> keyDelay, dryDelay;
    std::uint64_t delayPosition = 0;
    std::uint64_t warmupCount = 0;
    std::vector<float> binOffsets;
    std::array<std::vector<float>, 2> displayGain;
    std::array<float, 2> peak{};
    std::uint64_t capturedFrames = 0;
    EngineUpdateCounts updateCounts;

    // Declared last so that it goes first: no sender may touch the queue
    // once the buffers and the engine are being torn down.
    Steinberg::Vst::DataExchangeHandler handler;
};

}  // namespace veyra::kest
