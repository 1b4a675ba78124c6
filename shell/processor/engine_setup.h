#pragma once

// What the 57 raw values mean for the engine, given the host's rate, block
// size, channel count and process mode: its set-up, the routing of a
// segment around it and what the display shows. Pure functions over plain
// records, no SDK types, nothing allocated. The processor, the engine tests
// and the benchmarks all derive their engines here, so they cannot drift
// apart. Safe on any thread.

#include <cstddef>
#include <cstdint>

#include "design/engine_asset_records.h"
#include "design/engine_assets.h"
#include "params/raw_state.h"
#include "spectral/engine/audition_post_filter.h"
#include "spectral/engine/composite_records.h"

namespace veyra::kest::engine_setup {

// The host's process modes, with the host's numbers.
enum class ProcessMode : std::int32_t { realtime = 0, prefetch = 1, offline = 2 };

struct HostSetup {
    double sample_rate = 48000.0;  // 44100, 48000, 88200 or 96000
    ProcessMode process_mode = ProcessMode::realtime;
    std::uint64_t channels = 2;  // main bus, 1 or 2
    std::uint64_t max_block_size = 256;
};

struct Quality {
    std::uint32_t frame_length = 0;  // 2048 or 4096 samples
    std::uint32_t oversample = 0;    // 0..2: an FFT of 2, 4 or 8 frame lengths
    std::uint32_t resolution = 0;    // 0..3: overlap 2, 4, 8 or 16
};

// Everything EngineAssets::prepare takes, but the correction angles (zero,
// bin_count of them).
struct EngineInputs {
    Quality quality;
    engine_assets::Geometry geometry{};
    engine_assets::PhysicalControls physical{};
    engine_assets::Nodes nodes{};
};

// 2048 at 44.1 and 48 kHz, 4096 at 88.2 and 96 kHz; 0 at any other rate.
std::uint32_t frame_length_for_rate(double sample_rate) noexcept;

// The real-time Oversample and Resolution, or offline the offline choices
// unless they say "same as real-time". False for an unsupported rate or an
// index out of range; `out` is then untouched.
bool choose_quality(const RawState& raw, double sample_rate, ProcessMode mode, Quality& out) noexcept;

engine_assets::Geometry make_geometry(const Quality& quality, const HostSetup& host) noexcept;

// Every field equal (the scaled bin count compared as a float): the tables
// can be rebuilt in place instead of reallocated.
bool same_geometry(const engine_assets::Geometry& a, const engine_assets::Geometry& b) noexcept;

// False, with `out` untouched, when the display-control transform refuses
// the core controls.
bool physical_controls(const RawState& raw, std::uint64_t channels, engine_assets::PhysicalControls& out) noexcept;

engine_assets::Nodes node_controls(const RawState& raw) noexcept;

// Quality, geometry, physical controls and nodes in one step; false as
// choose_quality and physical_controls are.
bool derive_engine_inputs(const RawState& raw, const HostSetup& host, EngineInputs& out) noexcept;

// One correction angle per bin of the geometry's FFT.
std::size_t bin_count(const engine_assets::Geometry& geometry) noexcept;

// True when going from `applied` to `next` changes a table: Mode,
// Sharpness, Selectivity or anything from Attack to High Cut Slope. Plain
// float inequality, so a NaN always counts as a change.
bool tables_changed(const RawState& applied, const RawState& next) noexcept;

// Band Solo On with a node (0..5) selected.
bool band_audition_active(const RawState& raw) noexcept;

// The core's live controls. Auditioning a node overrides mix, delta and
// bypass so that the solo plays what the detector removes.
composite::Parameters core_parameters(const engine_assets::PhysicalControls& physical, const RawState& raw) noexcept;

// The core's configuration from what EngineAssets stored at its prepare
// (geometry, controls, window gain). The display callback is left empty for
// the caller to fill.
composite::Configuration core_configuration(const engine_assets::EngineAssets::State& stored,
                                            const RawState& raw) noexcept;

// How a segment is routed around the engine.
struct SegmentRouting {
    std::size_t channels = 2;    // main bus, 1 or 2
    bool mid_side = false;       // stereo bus with Stereo Mode on
    bool key_listen = false;     // Sidechain Solo On: the output is the delayed key
    bool host_bypass = false;    // the output is the delayed dry input
    bool use_sidechain = false;  // the key comes from the sidechain bus
    bool average_key = false;    // mono bus, stereo sidechain: the key is the mean of both
    bool band_audition = false;  // the audition filter shapes the output
};

SegmentRouting segment_routing(const RawState& raw, std::uint64_t main_channels,
                               std::uint64_t sidechain_channels) noexcept;

// Display packets show no reduction: Host Bypass, or Bypass without a band
// audition (which keeps the core running).
bool neutral_display(const RawState& raw) noexcept;

// The audition filter of the soloed node; only meaningful while
// band_audition_active. False, with `out` untouched, for a band mode outside
// the menu.
bool audition_controls(const RawState& raw, double sample_rate, audition_math::PostFilterControls& out) noexcept;

}  // namespace veyra::kest::engine_setup
