// Turning the raw parameters into the engine's tables, controls and filter:
// a full preparation, a table rebuild or a parameters-only update.

#include <cmath>

#include "design/band_curves.h"
#include "design/control_transform.h"
#include "params/parameter_catalogue.h"
#include "shell/processor/processor.h"

namespace veyra::kest {

using namespace Steinberg::Vst;
namespace ea = engine_assets;

namespace {

constexpr std::array<std::uint32_t, 4> kOverlaps{2, 4, 8, 16};
// 10^(dB/20) as exp(dB * ln(10)/20), single precision.
constexpr float kDbToNeper = 0.115129255f;

bool on(float raw) { return raw >= 0.5f; }

bool bandAuditionActive(const RawState& raw) {
    const float selected = raw[param::kSelectedBand];
    return on(raw[param::kBandSoloOn]) && selected >= 0.0f && selected < 6.0f;
}

struct Quality {
    std::uint32_t frameLength = 0;
    std::uint32_t oversample = 0;
    std::uint32_t resolution = 0;
};

bool chooseQuality(const RawState& raw, double sampleRate, int32_t processMode, Quality& out) {
    Quality q;
    if (sampleRate == 44100.0 || sampleRate == 48000.0)
        q.frameLength = 2048;
    else if (sampleRate == 88200.0 || sampleRate == 96000.0)
        q.frameLength = 4096;
    else
        return false;
    float oversample = raw[param::kOversample];
    float resolution = raw[param::kResolution];
    if (processMode == kOffline) {
        if (static_cast<int>(raw[param::kOfflineOversample]) < 3) oversample = raw[param::kOfflineOversample];
        if (static_cast<int>(raw[param::kOfflineResolution]) < 4) resolution = raw[param::kOfflineResolution];
    }
    q.oversample = static_cast<std::uint32_t>(static_cast<int>(oversample));
    q.resolution = static_cast<std::uint32_t>(static_cast<int>(resolution));
    if (q.oversample > 2 || q.resolution > 3) return false;
    out = q;
    return true;
}

ea::Geometry makeGeometry(const Quality& q, double sampleRate, std::uint64_t channels,
                          std::uint64_t maxBlock) {
    ea::Geometry g{};
    g.sample_rate = sampleRate;
    g.frame_size = q.frameLength;
    g.fft_size = std::uint64_t{q.frameLength} << (q.oversample + 1);
    g.overlap = kOverlaps[q.resolution];
    g.hop_size = q.frameLength / g.overlap;
    // In float: at 4096-sample frames the ratio is one half, which integer
    // division would turn into an empty spectrum.
    g.scaled_bin_count = static_cast<float>(g.fft_size / 2 + 1) * (2048.0f / static_cast<float>(q.frameLength));
    g.curve_rate_multiplier = 4;
    g.oversampling = 1 << (q.oversample + 1);
    g.channels = channels;
    g.max_block_size = maxBlock;
    g.frame_offset = 0;
    return g;
}

bool sameGeometry(const ea::Geometry& a, const ea::Geometry& b) {
    return a.sample_rate == b.sample_rate && a.frame_size == b.frame_size && a.fft_size == b.fft_size &&
           a.hop_size == b.hop_size && a.overlap == b.overlap && a.scaled_bin_count == b.scaled_bin_count &&
           a.curve_rate_multiplier == b.curve_rate_multiplier && a.oversampling == b.oversampling &&
           a.channels == b.channels && a.max_block_size == b.max_block_size && a.frame_offset == b.frame_offset;
}

bool makePhysical(const RawState& raw, std::uint64_t channels, ea::PhysicalControls& out) {
    const primitives::DisplayRawControls display{raw[param::kDepth],   raw[param::kSharpness],
                                                 raw[param::kSelectivity], raw[param::kAttack],
                                                 raw[param::kRelease], raw[param::kMix]};
    primitives::CoreControlScalars scalars{};
    if (!primitives::transform_display_controls(display, scalars)) return false;
    ea::PhysicalControls p{};
    p.threshold = scalars.threshold;
    p.sharpness = scalars.sharpness;
    p.selectivity = scalars.selectivity;
    p.attack = scalars.attack;
    p.release = scalars.release;
    p.hard_mode = on(raw[param::kMode]) ? 1u : 0u;
    p.stereo_link = raw[param::kStereoLink] * 0.01f;
    p.input_gain = std::exp(raw[param::kInputTrim] * kDbToNeper);
    if (channels == 1) {
        p.channel_weight = {1.0f, 1.0f};
    } else {
        const float b = raw[param::kStereoBalance];
        p.channel_weight = {std::min(2.0f * (1.0f - b), 1.0f), std::min(2.0f * b, 1.0f)};
    }
    p.mix = scalars.mix;
    p.output_gain = std::exp(raw[param::kTrim] * kDbToNeper);
    p.delta = on(raw[param::kDelta]);
    out = p;
    return true;
}

ea::Nodes node_controls(const RawState& raw) {
    ea::Nodes nodes{};
    nodes[0] = {on(raw[param::kLowCutOn]),
                static_cast<curves::InternalType>(static_cast<int>(raw[param::kLowCutSlope]) + 4),
                raw[param::kLowCutFreq], 0.0f, raw[param::kLowCutQ], raw[param::kLowCutBalance]};
    for (std::size_t k = 0; k < 4; ++k) {
        const auto mode = static_cast<std::uint32_t>(static_cast<int>(raw[param::band_mode(k)]));
        nodes[k + 1] = {on(raw[param::band_on(k)]), curves::publicMenuTypes[std::min<std::uint32_t>(mode, 5)],
                        raw[param::band_freq(k)],   raw[param::band_sens(k)],
                        raw[param::band_q(k)],      raw[param::band_balance(k)]};
    }
    nodes[5] = {on(raw[param::kHighCutOn]),
                static_cast<curves::InternalType>(static_cast<int>(raw[param::kHighCutSlope])),
                raw[param::kHighCutFreq], 0.0f, raw[param::kHighCutQ], raw[param::kHighCutBalance]};
    return nodes;
}

composite::Parameters makeParameters(const ea::PhysicalControls& p, const RawState& raw) {
    composite::Parameters out{};
    out.mode = p.hard_mode;
    out.selectivity = p.selectivity;
    out.link = p.stereo_link;
    out.depth_gain = p.threshold;
    out.input_gain = p.input_gain;
    out.balance = p.channel_weight;
    out.mix = p.mix;
    out.output_gain = p.output_gain;
    out.delta = p.delta;
    out.bypass = on(raw[param::kBypass]);
    // Auditioning a node plays what the detector removes in its region.
    if (bandAuditionActive(raw)) {
        out.mix = 1.0f;
        out.delta = true;
        out.bypass = false;
    }
    return out;
}

}  // namespace

bool Processor::configureAudition(const RawState& raw) noexcept {
    if (!bandAuditionActive(raw)) return true;
    const int node = static_cast<int>(raw[param::kSelectedBand]);
    float frequency = 0.0f;
    float q = 0.0f;
    std::uint8_t type = 0;
    constexpr float kButterworthQ = 0.707f;
    if (node == 0) {
        frequency = raw[param::kLowCutFreq];
        type = 6;
        q = kButterworthQ;
    } else if (node == 5) {
        frequency = raw[param::kHighCutFreq];
        type = 2;
        q = kButterworthQ;
    } else {
        const std::size_t band = static_cast<std::size_t>(node - 1);
        frequency = raw[param::band_freq(band)];
        const int mode = static_cast<int>(raw[param::band_mode(band)]);
        if (mode == 0) {
            type = 2;
            q = kButterworthQ;
        } else if (mode == 3) {
            type = 6;
            q = kButterworthQ;
        } else if (mode == 1 || mode == 2 || mode == 4 || mode == 5) {
            type = 12;
            q = raw[param::band_q(band)];
        } else {
            return false;
        }
    }
    return audition.configure({type, static_cast<float>(sampleRate), frequency, q});
}

bool Processor::prepareEngine() {
    enginePrepared = false;
    preparationOutOfMemory = false;
    try {
        const RawState raw = model.snapshot();
        Quality quality;
        if (!chooseQuality(raw, sampleRate, processMode, quality)) return false;
        const ea::Geometry geometry = makeGeometry(quality, sampleRate, mainChannels, maxBlockSize);
        ea::PhysicalControls physical{};
        if (!makePhysical(raw, mainChannels, physical)) return false;

        const std::size_t bins = geometry.fft_size / 2 + 1;
        binOffsets.assign(bins, 0.0f);
        const ea::Status prepared = assets.prepare(geometry, physical, node_controls(raw), binOffsets);
        if (prepared != ea::Status::ok) {
            preparationOutOfMemory = prepared == ea::Status::out_of_memory;
            return false;
        }

        const ea::EngineAssets::State* stored = assets.state();
        if (!stored) return false;
        const ea::Geometry& g = stored->geometry;
        composite::Configuration config{};
        config.channels = g.channels;
        config.window_length = g.frame_size;
        config.fft_size = g.fft_size;
        config.hop = g.hop_size;
        config.max_block = g.max_block_size;
        config.synthesis_gain = stored->live.window_gain;
        config.window_mode = 1;
        config.frame_offset = g.frame_offset;
        config.sample_rate = g.sample_rate;
        config.overlap = static_cast<std::int32_t>(g.overlap);
        config.averaging_passes = static_cast<std::uint32_t>(g.oversampling);
        config.parameters = makeParameters(stored->physical, raw);
        config.operators = frame::ScalarMathOperators::operators();
        config.display_context = this;
        config.display_gain = &Processor::captureDisplayGain;
        if (!configureAudition(raw)) return false;

        for (auto& channel : displayGain) channel.assign(bins, 1.0f);
        peak = {0.0f, 0.0f};
        capturedFrames = 0;

        if (core.prepare(config, assets.assets()) != composite::Status::ok) return false;

        const std::size_t frameLength = g.frame_size;
        for (std::size_t c = 0; c < 2; ++c) {
            mainBuffer[c].assign(maxBlockSize, 0.0f);
            keyBuffer[c].assign(maxBlockSize, 0.0f);
            wetBuffer[c].assign(maxBlockSize, 0.0f);
            dryBuffer[c].assign(maxBlockSize, 0.0f);
            keyDelay[c].assign(frameLength, 0.0f);
            dryDelay[c].assign(frameLength, 0.0f);
        }
        if (auto* section = audition.section()) section->clear_state();

        delayPosition = 0;
        warmupCount = 0;
        appliedRaw = raw;
        enginePrepared = true;
        modelDirty = false;
        ++updateCounts.preparations;
        publishState();
        return true;
    } catch (const std::bad_alloc&) {
        enginePrepared = false;
        preparationOutOfMemory = true;
        return false;
    } catch (...) {
        enginePrepared = false;
        return false;
    }
}

bool Processor::applyModel(bool allowRebuild) noexcept {
    if (!modelDirty) return true;
    const RawState raw = model.snapshot();
    Quality quality;
    if (!chooseQuality(raw, sampleRate, processMode, quality)) return false;
    const ea::Geometry geometry = makeGeometry(quality, sampleRate, mainChannels, maxBlockSize);
    ea::PhysicalControls physical{};
    if (!makePhysical(raw, mainChannels, physical)) return false;

    const ea::EngineAssets::State* stored = assets.state();
    if (enginePrepared && stored && sameGeometry(stored->geometry, geometry)) {
        bool tablesChanged = raw[param::kMode] != appliedRaw[param::kMode] ||
                             raw[param::kSharpness] != appliedRaw[param::kSharpness] ||
                             raw[param::kSelectivity] != appliedRaw[param::kSelectivity];
        for (std::size_t i = param::kAttack; i <= param::kHighCutSlope && !tablesChanged; ++i)
            tablesChanged = raw[i] != appliedRaw[i];
        if (tablesChanged && assets.rebuild(physical, node_controls(raw), binOffsets) != ea::Status::ok)
            return false;
        const composite::Parameters parameters = makeParameters(physical, raw);
        if (!configureAudition(raw)) return false;
        const composite::Status status = tablesChanged ? core.update(parameters, assets.masks())
                                                       : core.update_parameters_only(parameters);
        if (status != composite::Status::ok) return false;
        if (tablesChanged)
            ++updateCounts.rebuilds;
        else
            ++updateCounts.parametersOnly;
        appliedRaw = raw;
        modelDirty = false;
        publishState();
        return true;
    }
    if (!allowRebuild) return false;
    return prepareEngine();
}

}  // namespace veyra::kest
