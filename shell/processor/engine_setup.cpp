/*
 * Turns raw parameter values and the host's set-up into the records the engine is prepared with,
 * updated from and routed by. The main path is derive_engine_inputs: the quality choice fixes the
 * frame length and two indices, the geometry is computed from those, and the physical controls and
 * nodes are then read from the same raw values, with the first failing step ending the chain. The
 * other functions serve an engine that already has its inputs: they tell whether tables differ,
 * fill the core's parameters and configuration, and settle routing, display and audition. Nothing
 * is remembered between calls, and a function that can fail writes its result only on success.
 */
#include "shell/processor/engine_setup.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "design/control_transform.h"
#include "design/curve_records.h"
#include "params/parameter_catalogue.h"
#include "spectral/engine/frame_operators.h"
#include "spectral/numeric/numeric_checks.h"

namespace veyra::kest::engine_setup {

namespace ea = engine_assets;

namespace {

// Indexed by the resolution without a further check, so the range test in choose_quality must
// match its size. Each entry divides 2048 and 4096 exactly, which leaves the hop without a
// remainder.
constexpr std::array<std::uint32_t, 4> kOverlaps{2, 4, 8, 16};
constexpr float kButterworthQ = 0.707f;
// The selection that defers to the real-time one in offline mode.
constexpr int kOfflineOversampleSameAsRealtime = 3;
// Resolution has four real choices against three for oversampling, so the deferring index is one
// higher here.
constexpr int kOfflineResolutionSameAsRealtime = 4;

}  // namespace

// The comparison is exact, so a rate of 44100.5 gives 0, which callers treat as unsupported.
// Doubling the frame along with the rate keeps its duration: 2048 samples at 48 kHz and 4096 at 96
// kHz both last about 42.7 ms.
std::uint32_t frame_length_for_rate(double sample_rate) noexcept {
    if (sample_rate == 44100.0 || sample_rate == 48000.0) return 2048;
    if (sample_rate == 88200.0 || sample_rate == 96000.0) return 4096;
    return 0;
}

bool choose_quality(const RawState& raw, double sample_rate, ProcessMode mode, Quality& out) noexcept {
    Quality q;
    q.frame_length = frame_length_for_rate(sample_rate);
    if (q.frame_length == 0) return false;
    float oversample = raw[param::kOversample];
    float resolution = raw[param::kResolution];
    if (mode == ProcessMode::offline) {
        // The two offline choices are independent: one may defer while the other replaces its
        // real-time value. A negative offline index is also below the limit, so it is taken over
        // here and then refused by the range check.
        if (static_cast<int>(raw[param::kOfflineOversample]) < kOfflineOversampleSameAsRealtime)
            oversample = raw[param::kOfflineOversample];
        if (static_cast<int>(raw[param::kOfflineResolution]) < kOfflineResolutionSameAsRealtime)
            resolution = raw[param::kOfflineResolution];
    }
    // Through int and then unsigned, so that a negative index fails too.
    q.oversample = static_cast<std::uint32_t>(static_cast<int>(oversample));
    q.resolution = static_cast<std::uint32_t>(static_cast<int>(resolution));
    // An index of -1 has become 4294967295 by now and fails the same upper bound as one that is
    // too large.
    if (q.oversample > 2 || q.resolution > 3) return false;
    out = q;
    return true;
}

// Expects a quality accepted by choose_quality. For example, 48 kHz with oversample 1 and
// resolution 2 gives a frame of 2048, an FFT of 2048 << 2 = 8192, overlap 8, a hop of 256, 4097
// scaled bins and an oversampling of 4.
ea::Geometry make_geometry(const Quality& q, const HostSetup& host) noexcept {
    ea::Geometry g{};
    g.sample_rate = host.sample_rate;
    g.frame_size = q.frame_length;
    g.fft_size = std::uint64_t{q.frame_length} << (q.oversample + 1);
    g.overlap = kOverlaps[q.resolution];
    g.hop_size = q.frame_length / g.overlap;
    // In float: at 4096-sample frames the ratio is one half, which integer
    // division would turn into an empty spectrum.
    g.scaled_bin_count = static_cast<float>(g.fft_size / 2 + 1) * (2048.0f / static_cast<float>(q.frame_length));
    g.curve_rate_multiplier = 4;
    // The same factor as FFT size over frame size: 2, 4 or 8. core_configuration passes it on as
    // the number of averaging passes.
    g.oversampling = 1 << (q.oversample + 1);
    g.channels = host.channels;
    g.max_block_size = host.max_block_size;
    g.frame_offset = 0;
    return g;
}

// Exact float comparison is enough, because equal inputs to make_geometry give equal results. A
// field added to Geometry has to be added here too, or a change in it would pass for the same
// geometry.
bool same_geometry(const ea::Geometry& a, const ea::Geometry& b) noexcept {
    return a.sample_rate == b.sample_rate && a.frame_size == b.frame_size && a.fft_size == b.fft_size &&
           a.hop_size == b.hop_size && a.overlap == b.overlap && a.scaled_bin_count == b.scaled_bin_count &&
           a.curve_rate_multiplier == b.curve_rate_multiplier && a.oversampling == b.oversampling &&
           a.channels == b.channels && a.max_block_size == b.max_block_size && a.frame_offset == b.frame_offset;
}

bool physical_controls(const RawState& raw, std::uint64_t channels, ea::PhysicalControls& out) noexcept {
    const primitives::DisplayRawControls display{raw[param::kDepth],  raw[param::kSharpness], raw[param::kSelectivity],
                                                 raw[param::kAttack], raw[param::kRelease],   raw[param::kMix]};
    primitives::CoreControlScalars scalars{};
    if (!primitives::transform_display_controls(display, scalars)) return false;
    ea::PhysicalControls p{};
    p.threshold = scalars.threshold;
    p.sharpness = scalars.sharpness;
    p.selectivity = scalars.selectivity;
    p.attack = scalars.attack;
    p.release = scalars.release;
    p.hard_mode = switch_on(raw[param::kMode]) ? DetectionMode::hard : DetectionMode::soft;
    // Percent to a fraction: 50 becomes 0.5.
    p.stereo_link = raw[param::kStereoLink] * 0.01f;
    // Decibels to a linear factor through the natural exponential, so 0 dB gives exactly 1. The
    // output trim takes the same route.
    p.input_gain = std::exp(raw[param::kInputTrim] * numeric::kNepersPerDecibel);
    if (channels == 1) {
        p.channel_weight = {1.0f, 1.0f};
    } else {
        // Balance only ever lowers one side: 0.5 gives {1, 1}, 0.25 gives {1, 0.5} and 0 gives {1,
        // 0}. The cap at 1 keeps the favoured channel from being raised.
        const float b = raw[param::kStereoBalance];
        p.channel_weight = {std::min(2.0f * (1.0f - b), 1.0f), std::min(2.0f * b, 1.0f)};
    }
    p.mix = scalars.mix;
    p.output_gain = std::exp(raw[param::kTrim] * numeric::kNepersPerDecibel);
    p.delta = switch_on(raw[param::kDelta]);
    out = p;
    return true;
}

// The order is fixed: 0 is the low cut, 1 to 4 are the bands and 5 is the high cut.
// audition_controls reads the selected band with the same numbering, so the two must change
// together. The cuts have no sensitivity and pass zero in its place.
ea::Nodes node_controls(const RawState& raw) noexcept {
    ea::Nodes nodes{};
    nodes[0] = {switch_on(raw[param::kLowCutOn]),
                curves::low_cut(static_cast<int>(raw[param::kLowCutSlope])),
                raw[param::kLowCutFreq],
                0.0f,
                raw[param::kLowCutQ],
                raw[param::kLowCutBalance]};
    for (std::size_t k = 0; k < 4; ++k) {
        // Unsigned, so that a negative mode also lands on the last entry.
        const auto mode = static_cast<std::uint32_t>(static_cast<int>(raw[param::band_mode(k)]));
        // Modes 7 and -1 both end on entry 5, whereas audition_controls refuses them.
        nodes[k + 1] = {switch_on(raw[param::band_on(k)]),
                        curves::publicMenuTypes[std::min<std::uint32_t>(mode, 5)],
                        raw[param::band_freq(k)],
                        raw[param::band_sens(k)],
                        raw[param::band_q(k)],
                        raw[param::band_balance(k)]};
    }
    nodes[5] = {switch_on(raw[param::kHighCutOn]),
                curves::high_cut(static_cast<int>(raw[param::kHighCutSlope])),
                raw[param::kHighCutFreq],
                0.0f,
                raw[param::kHighCutQ],
                raw[param::kHighCutBalance]};
    return nodes;
}

bool derive_engine_inputs(const RawState& raw, const HostSetup& host, EngineInputs& out) noexcept {
    EngineInputs in;
    // Has to come first, since make_geometry divides by an overlap looked up with the resolution
    // chosen here.
    if (!choose_quality(raw, host.sample_rate, host.process_mode, in.quality)) return false;
    in.geometry = make_geometry(in.quality, host);
    if (!physical_controls(raw, host.channels, in.physical)) return false;
    in.nodes = node_controls(raw);
    out = in;
    return true;
}

// A real signal's FFT of N points has N/2 + 1 distinct bins, from DC to Nyquist: 4097 for 8192.
// Unlike scaled_bin_count, this is not reduced at 4096-sample frames.
std::size_t bin_count(const ea::Geometry& geometry) noexcept { return geometry.fft_size / 2 + 1; }

bool tables_changed(const RawState& applied, const RawState& next) noexcept {
    if (next[param::kMode] != applied[param::kMode] || next[param::kSharpness] != applied[param::kSharpness] ||
        next[param::kSelectivity] != applied[param::kSelectivity])
        return true;
    // Relies on the order of the parameter indices: one inserted between these two ends counts as
    // a table input, and one moved outside them no longer does.
    for (std::size_t i = param::kAttack; i <= param::kHighCutSlope; ++i)
        if (next[i] != applied[i]) return true;
    return false;
}

// The range is tested on the float, so a NaN or -0.5 counts as no selection instead of being
// truncated to node 0.
bool band_audition_active(const RawState& raw) noexcept {
    const float selected = raw[param::kSelectedBand];
    return switch_on(raw[param::kBandSoloOn]) && selected >= 0.0f && selected < 6.0f;
}

composite::Parameters core_parameters(const ea::PhysicalControls& p, const RawState& raw) noexcept {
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
    out.bypass = switch_on(raw[param::kBypass]);
    // Auditioning a node plays what the detector removes in its region.
    if (band_audition_active(raw)) {
        // Only this copy is overridden; the raw values keep the user's settings, which apply again
        // once the solo ends.
        out.mix = 1.0f;
        out.delta = true;
        out.bypass = false;
    }
    return out;
}

composite::Configuration core_configuration(const ea::EngineAssets::State& stored, const RawState& raw) noexcept {
    const ea::Geometry& g = stored.geometry;
    composite::Configuration config{};
    config.channels = g.channels;
    config.window_length = g.frame_size;
    config.fft_size = g.fft_size;
    config.hop = g.hop_size;
    config.max_block = g.max_block_size;
    config.synthesis_gain = stored.live.window_gain;
    config.window_mode = spectral::stream::WindowMode::analysis;
    config.frame_offset = g.frame_offset;
    config.sample_rate = g.sample_rate;
    config.overlap = static_cast<std::int32_t>(g.overlap);
    config.averaging_passes = static_cast<std::uint32_t>(g.oversampling);
    config.parameters = core_parameters(stored.physical, raw);
    config.operators = frame::ScalarMathOperators::operators();
    return config;
}

SegmentRouting segment_routing(const RawState& raw, std::uint64_t main_channels,
                               std::uint64_t sidechain_channels) noexcept {
    SegmentRouting r;
    r.channels = main_channels;
    const bool stereo = main_channels == 2;
    r.mid_side = stereo && switch_on(raw[param::kStereoMode]);
    r.key_listen = switch_on(raw[param::kSidechainSoloOn]);
    r.host_bypass = switch_on(raw[param::kHostBypass]);
    // Listening to the key selects the sidechain bus even while the Sidechain switch is off.
    r.use_sidechain = r.key_listen || switch_on(raw[param::kSidechain]);
    r.average_key = !stereo && sidechain_channels == 2;
    r.band_audition = band_audition_active(raw);
    return r;
}

bool neutral_display(const RawState& raw) noexcept {
    return switch_on(raw[param::kHostBypass]) || (switch_on(raw[param::kBypass]) && !band_audition_active(raw));
}

bool audition_controls(const RawState& raw, double sample_rate, audition_math::PostFilterControls& out) noexcept {
    using curves::InternalType;
    // A cut or a shelf is auditioned through the part of the spectrum it
    // acts on: below a high cut or low shelf, above a low cut or high shelf;
    // every other band around its frequency with its own Q.
    constexpr InternalType kBelow = InternalType::high_cut_24db;
    constexpr InternalType kAbove = InternalType::low_cut_24db;
    // Without an active audition a selection of -1 would reach the last branch and wrap to a huge
    // band index. Nodes 1 to 4 map to bands 0 to 3.
    const int node = static_cast<int>(raw[param::kSelectedBand]);
    float frequency = 0.0f;
    float q = 0.0f;
    InternalType type{};
    if (node == 0) {
        frequency = raw[param::kLowCutFreq];
        type = kAbove;
        q = kButterworthQ;
    } else if (node == 5) {
        frequency = raw[param::kHighCutFreq];
        type = kBelow;
        q = kButterworthQ;
    } else {
        const std::size_t band = static_cast<std::size_t>(node - 1);
        frequency = raw[param::band_freq(band)];
        const int mode = static_cast<int>(raw[param::band_mode(band)]);
        if (mode < 0 || mode >= static_cast<int>(curves::publicMenuTypes.size())) return false;
        const InternalType shape = curves::publicMenuTypes[static_cast<std::size_t>(mode)];
        if (shape == InternalType::low_shelf) {
            type = kBelow;
            q = kButterworthQ;
        } else if (shape == InternalType::high_shelf) {
            type = kAbove;
            q = kButterworthQ;
        } else {
            type = InternalType::band_pass;
            q = raw[param::band_q(band)];
        }
    }
    out = {type, static_cast<float>(sample_rate), frequency, q};
    return true;
}

}  // namespace veyra::kest::engine_setup
