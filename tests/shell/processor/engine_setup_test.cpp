// The engine set-up derived from raw values, against the figures the
// processor's behaviour is defined by: quality tables, control formulas,
// node curve types, the audition overrides and the rebuild decision.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "design/engine_assets.h"
#include "params/parameter_catalogue.h"
#include "shell/processor/engine_setup.h"
#include "spectral/engine/prepared_audio_core.h"

namespace veyra::kest::engine_setup {
namespace {

// Derives engine set-ups from raw parameter arrays and compares them field by field with fixed
// expectations. The tests start from a fresh copy of the factory values and overwrite entries by
// parameter index, so a case states just what differs from the defaults. The derivation functions
// report refusal through their bool result and write their answer to an output argument. The final
// test chains the stages: the derived geometry, controls and nodes prepare the engine assets, and
// the resulting state yields the configuration that the core validates.
RawState factory() {
    RawState raw{};
    std::copy(factory_raw_state(), factory_raw_state() + kParameterCount, raw.begin());
    return raw;
}

TEST(EngineSetup, QualityAndGeometryFollowRateModeAndSelection) {
    struct Case {
        const char* name;
        double rate;
        ProcessMode mode;
        std::function<void(RawState&)> set;
        std::uint64_t frame, fft, hop;
        std::uint32_t overlap;
        std::int32_t oversampling;
        float scaled_bins;
    };
    // The expected figures hang together: the transform is the frame times the oversampling, and
    // the hop is the frame divided by the overlap. For 96 kHz 4x ultra that is 4096 * 8 = 32768
    // and 4096 / 16 = 256. The frame doubles from 2048 to 4096 at 88.2 and 96 kHz, so it follows
    // the rate and not the quality choices.
    const Case cases[] = {
        {"48 kHz factory", 48000.0, ProcessMode::realtime, [](RawState&) {}, 2048, 4096, 512, 4, 2, 2049.0f},
        {"96 kHz 4x ultra", 96000.0, ProcessMode::realtime,
         [](RawState& r) {
             // These raw values are menu indices, not factors: oversample index 2 expects an
             // oversampling of 8, and resolution index 3 an overlap of 16.
             r[param::kOversample] = 2;
             r[param::kResolution] = 3;
         },
         4096, 32768, 256, 16, 8, 8192.5f},
        {"44.1 kHz 2x eco", 44100.0, ProcessMode::realtime,
         [](RawState& r) {
             r[param::kOversample] = 1;
             r[param::kResolution] = 0;
         },
         2048, 8192, 1024, 2, 4, 4097.0f},
        {"offline choices ignored in real time", 48000.0, ProcessMode::realtime,
         [](RawState& r) {
             // Both offline choices are set, yet the row expects the factory figures, because the
             // process mode decides which pair of parameters is read.
             r[param::kOfflineOversample] = 2;
             r[param::kOfflineResolution] = 3;
         },
         2048, 4096, 512, 4, 2, 2049.0f},
        {"prefetch is real time", 48000.0, ProcessMode::prefetch,
         [](RawState& r) { r[param::kOfflineOversample] = 2; }, 2048, 4096, 512, 4, 2, 2049.0f},
        {"offline same as real-time", 88200.0, ProcessMode::offline,
         [](RawState& r) {
             // The offline pair stays at its factory values here, and those defer to the real-time
             // pair: index 1 gives 4096 * 4 = 16384, and index 2 an overlap of 8.
             r[param::kOversample] = 1;
             r[param::kResolution] = 2;
         },
         4096, 16384, 512, 8, 4, 4096.5f},
        {"offline 4x ultra", 48000.0, ProcessMode::offline,
         [](RawState& r) {
             r[param::kOfflineOversample] = 2;
             r[param::kOfflineResolution] = 3;
         },
         2048, 16384, 128, 16, 8, 8193.0f},
        {"offline oversample only", 48000.0, ProcessMode::offline,
         [](RawState& r) { r[param::kOfflineOversample] = 0; }, 2048, 4096, 512, 4, 2, 2049.0f},
    };
    for (const Case& c : cases) {
        RawState raw = factory();
        c.set(raw);
        EngineInputs in;
        // The braces hold rate, mode, channel count and largest block. The block of 333 is no
        // power of two, so a geometry that rounded it would fail the check below.
        ASSERT_TRUE(derive_engine_inputs(raw, {c.rate, c.mode, 2, 333}, in)) << c.name;
        const engine_assets::Geometry& g = in.geometry;
        EXPECT_EQ(g.sample_rate, c.rate) << c.name;
        EXPECT_EQ(g.frame_size, c.frame) << c.name;
        EXPECT_EQ(g.fft_size, c.fft) << c.name;
        EXPECT_EQ(g.hop_size, c.hop) << c.name;
        EXPECT_EQ(g.overlap, c.overlap) << c.name;
        EXPECT_EQ(g.oversampling, c.oversampling) << c.name;
        // This equals the bin count at 44.1 and 48 kHz and half of it at the doubled rates: 32768
        // / 2 + 1 = 16385 bins give 8192.5. The half is kept, so the field must stay a float.
        EXPECT_EQ(g.scaled_bin_count, c.scaled_bins) << c.name;
        EXPECT_EQ(g.curve_rate_multiplier, 4) << c.name;
        EXPECT_EQ(g.channels, 2u) << c.name;
        EXPECT_EQ(g.max_block_size, 333u) << c.name;
        EXPECT_EQ(g.frame_offset, 0u) << c.name;
        // A real transform of N samples has N / 2 + 1 distinct bins, counting both DC and Nyquist:
        // 4096 gives 2049.
        EXPECT_EQ(bin_count(g), c.fft / 2 + 1) << c.name;
    }
}

// A row overrides one raw value and expects refusal. The two rate rows write an ordinary depth,
// since there the rate itself lies outside the table; the other rows keep 48 kHz and push an index
// or the depth out of range.
TEST(EngineSetup, RefusesRatesAndIndicesOutsideTheTables) {
    struct Case {
        const char* name;
        double rate;
        ProcessMode mode;
        std::size_t index;
        float value;
    };
    const Case cases[] = {
        {"32 kHz", 32000.0, ProcessMode::realtime, param::kDepth, 3.0f},
        {"192 kHz", 192000.0, ProcessMode::realtime, param::kDepth, 3.0f},
        {"oversample 3", 48000.0, ProcessMode::realtime, param::kOversample, 3.0f},
        {"negative resolution", 48000.0, ProcessMode::realtime, param::kResolution, -1.0f},
        {"resolution 4", 48000.0, ProcessMode::realtime, param::kResolution, 4.0f},
        {"offline oversample -1", 48000.0, ProcessMode::offline, param::kOfflineOversample, -1.0f},
        {"depth beyond the transform", 48000.0, ProcessMode::realtime, param::kDepth,
         std::numeric_limits<float>::infinity()},
    };
    for (const Case& c : cases) {
        RawState raw = factory();
        raw[c.index] = c.value;
        EngineInputs in;
        // Seven is a marker that differs from the frames of 2048 and 4096 used above. Finding it
        // intact after a refusal shows that the caller's earlier set-up survives.
        in.quality.frame_length = 7;
        EXPECT_FALSE(derive_engine_inputs(raw, {c.rate, c.mode, 2, 256}, in)) << c.name;
        EXPECT_EQ(in.quality.frame_length, 7u) << c.name << ": output written on failure";
    }
}

// Percentages become fractions and decibels become linear gains by 10^(dB / 20), so -6 dB is about
// 0.501 and +12 dB about 3.98. A balance of 0.25 leaves channel 0 at full weight and halves
// channel 1.
TEST(EngineSetup, PhysicalControlsFromTheRawValues) {
    RawState raw = factory();
    raw[param::kMode] = 1.0f;
    raw[param::kStereoLink] = 40.0f;
    raw[param::kInputTrim] = -6.0f;
    raw[param::kTrim] = 12.0f;
    raw[param::kStereoBalance] = 0.25f;
    raw[param::kDelta] = 1.0f;
    engine_assets::PhysicalControls p{};
    ASSERT_TRUE(physical_controls(raw, 2, p));
    EXPECT_EQ(p.hard_mode, DetectionMode::hard);
    EXPECT_FLOAT_EQ(p.stereo_link, 0.4f);
    EXPECT_NEAR(p.input_gain, std::pow(10.0, -6.0 / 20.0), 1e-6);
    // The tolerance is wider than for the input gain because the value is about eight times
    // larger, and float spacing grows with magnitude.
    EXPECT_NEAR(p.output_gain, std::pow(10.0, 12.0 / 20.0), 1e-5);
    EXPECT_EQ(p.channel_weight[0], 1.0f);
    EXPECT_EQ(p.channel_weight[1], 0.5f);
    EXPECT_TRUE(p.delta);

    // A mono bus weighs its one channel fully whatever the balance says.
    ASSERT_TRUE(physical_controls(raw, 1, p));
    EXPECT_EQ(p.channel_weight[0], 1.0f);
    EXPECT_EQ(p.channel_weight[1], 1.0f);
}

// Node 0 is the low cut, nodes 1 to 4 are bands 0 to 3, and node 5 is the high cut. Band and node
// indices therefore differ by one: band_sens(2) lands in nodes[3], and band_mode(1) in nodes[2].
TEST(EngineSetup, NodesTakeTheirCurveTypesFromSlopesAndBandModes) {
    RawState raw = factory();
    raw[param::kLowCutSlope] = 3.0f;
    raw[param::kHighCutSlope] = 2.0f;
    raw[param::kHighCutOn] = 0.0f;
    raw[param::band_sens(2)] = -7.5f;
    const engine_assets::Nodes nodes = node_controls(raw);
    // Slopes are menu indices as well: 3 selects the 48 dB type and 2 the 24 dB type.
    EXPECT_EQ(nodes[0].curve_type, curves::InternalType::low_cut_48db);
    EXPECT_EQ(nodes[5].curve_type, curves::InternalType::high_cut_24db);
    // A node that is switched off still receives its curve type, as the check just before shows;
    // the enabled flag is carried separately.
    EXPECT_FALSE(nodes[5].enabled);
    EXPECT_EQ(nodes[0].sensitivity_db, 0.0f);
    EXPECT_EQ(nodes[3].sensitivity_db, -7.5f);
    EXPECT_EQ(nodes[1].frequency, 1000.0f);
    EXPECT_EQ(nodes[4].frequency, 8000.0f);

    // Low shelf, bell, band shelf, high shelf, band reject, tilt; anything
    // outside the menu is read as its last entry.
    const float modes[] = {0, 1, 2, 3, 4, 5, 9, -1};
    using curves::InternalType;
    // Paired by position with the modes above, so both arrays must keep the same length and order.
    // The last two entries answer 9 and -1.
    const InternalType expected[] = {InternalType::low_shelf,  InternalType::bell,        InternalType::band_shelf,
                                     InternalType::high_shelf, InternalType::band_reject, InternalType::tilt,
                                     InternalType::tilt,       InternalType::tilt};
    for (std::size_t i = 0; i < std::size(modes); ++i) {
        // One raw array serves the whole loop, since each pass overwrites the same entry and
        // nothing else.
        raw[param::band_mode(1)] = modes[i];
        EXPECT_EQ(node_controls(raw)[2].curve_type, expected[i]) << "band mode " << modes[i];
    }
}

// Auditioning needs both the solo switch and a selected node; a selection of -1 leaves it off even
// with solo on. While it is active the output is the full delta signal and bypass is ignored,
// otherwise a bypassed plug-in would hide the soloed band.
TEST(EngineSetup, AuditionOverridesMixDeltaAndBypass) {
    struct Case {
        const char* name;
        float solo, selected, bypass;
        bool auditioning, expect_bypass;
    };
    const Case cases[] = {
        {"no solo", 0, 3, 0, false, false},
        {"bypass", 0, 3, 1, false, true},
        {"solo of band 3", 1, 3, 0, true, false},
        {"bypass while soloed", 1, 3, 1, true, false},
        {"solo without a node", 1, -1, 1, false, true},
    };
    for (const Case& c : cases) {
        RawState raw = factory();
        raw[param::kBandSoloOn] = c.solo;
        raw[param::kSelectedBand] = c.selected;
        raw[param::kBypass] = c.bypass;
        // Set away from full mix so that the forced 1.0 during an audition can be told from p.mix
        // merely passing through.
        raw[param::kMix] = 40.0f;
        engine_assets::PhysicalControls p{};
        ASSERT_TRUE(physical_controls(raw, 2, p)) << c.name;
        // The controls come first and the overrides second: p keeps the user's own mix, while the
        // returned parameters carry what the core is to run.
        const composite::Parameters out = core_parameters(p, raw);
        EXPECT_EQ(band_audition_active(raw), c.auditioning) << c.name;
        EXPECT_EQ(out.bypass, c.expect_bypass) << c.name;
        EXPECT_EQ(out.delta, c.auditioning) << c.name;
        EXPECT_EQ(out.mix, c.auditioning ? 1.0f : p.mix) << c.name;
    }
}

// The filter lets through the region the soloed node acts on: below the frequency for a high cut
// or low shelf, above it for a low cut or high shelf, and around it for the remaining modes.
// Band-passes take the band's own Q, while the one-sided filters use a fixed 0.707.
TEST(EngineSetup, AuditionFilterFollowsTheSoloedNode) {
    // A low-pass (the first stage of a 24 dB/oct high cut), a high-pass (of
    // a low cut) or a band-pass.
    constexpr auto kBelow = curves::InternalType::high_cut_24db;
    constexpr auto kAbove = curves::InternalType::low_cut_24db;
    constexpr auto kBandPass = curves::InternalType::band_pass;
    struct Case {
        const char* name;
        float selected;
        float band_mode;  // of the selected band, where it is one
        bool accepted;
        curves::InternalType type;
        float frequency, q;
    };
    const Case cases[] = {
        {"low cut", 0, 1, true, kAbove, 450.0f, 0.707f},
        {"high cut", 5, 1, true, kBelow, 16000.0f, 0.707f},
        {"bell", 3, 1, true, kBandPass, 5000.0f, 2.5f},
        {"low shelf", 1, 0, true, kBelow, 1000.0f, 0.707f},
        {"band shelf", 2, 2, true, kBandPass, 2500.0f, 2.5f},
        {"high shelf", 4, 3, true, kAbove, 8000.0f, 0.707f},
        {"band reject", 4, 4, true, kBandPass, 8000.0f, 2.5f},
        {"tilt", 4, 5, true, kBandPass, 8000.0f, 2.5f},
        {"mode off the menu", 2, 6, false, curves::InternalType{}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        RawState raw = factory();
        raw[param::kBandSoloOn] = 1.0f;
        raw[param::kSelectedBand] = c.selected;
        // All four bands get 2.5, so a result of 0.707 proves that the band's Q was ignored and
        // not that it happened to match.
        for (std::size_t band = 0; band < 4; ++band) raw[param::band_q(band)] = 2.5f;
        // Selections 1 to 4 map to bands 0 to 3. Without the guard, selection 0 would wrap around
        // to a huge unsigned index, and selection 5 would name a fifth band that does not exist.
        if (c.selected >= 1 && c.selected <= 4) raw[param::band_mode(static_cast<std::size_t>(c.selected) - 1)] = c.band_mode;
        const auto untouched = static_cast<curves::InternalType>(99);
        audition_math::PostFilterControls out{untouched, 1.0f, 1.0f, 1.0f};
        ASSERT_EQ(audition_controls(raw, 44100.0, out), c.accepted) << c.name;
        // Off-menu modes are treated differently here than in node_controls, which reads them as
        // tilt: the audition refuses and leaves its output alone.
        if (!c.accepted) {
            EXPECT_EQ(out.type, untouched) << c.name << ": output written on failure";
            continue;
        }
        EXPECT_EQ(out.type, c.type) << c.name;
        EXPECT_EQ(out.sample_rate, 44100.0f) << c.name;
        EXPECT_EQ(out.frequency, c.frequency) << c.name;
        EXPECT_EQ(out.q, c.q) << c.name;
    }
}

// Tries one parameter at a time, so a value that wrongly triggers or misses a rebuild is reported
// under its own name.
TEST(EngineSetup, OnlyShapingAndNodeValuesChangeTheTables) {
    const RawState applied = factory();
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        RawState next = applied;
        // Moves the value up by a single representable step; from 0 that is the smallest
        // subnormal. The comparison must therefore be exact, as any tolerance would swallow the
        // change.
        next[i] = std::nextafter(next[i], 1e9f);
        // The range test relies on the catalogue's order: a parameter inserted between Attack and
        // High Cut Slope is expected to rebuild the tables, one placed outside is not.
        const bool shaping = i == param::kMode || i == param::kSharpness || i == param::kSelectivity ||
                             (i >= param::kAttack && i <= param::kHighCutSlope);
        EXPECT_EQ(tables_changed(applied, next), shaping) << parameter_descriptor(i).name;
    }
    EXPECT_FALSE(tables_changed(applied, applied));
    // The same array is passed on both sides, so the NaN alone can make them differ.
    RawState nan = applied;
    nan[param::band_freq(1)] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(tables_changed(nan, nan)) << "a NaN never equals itself";
}

// Whatever the host set-up and quality, the derived set-up is one that the
// engine assets and the core both accept.
TEST(EngineSetup, EverySelectableSetUpIsAcceptedByAssetsAndCore) {
    // Four rates, two channel counts, three oversample and four resolution choices make 96
    // set-ups.
    for (const double rate : {44100.0, 48000.0, 88200.0, 96000.0}) {
        for (std::uint64_t channels = 1; channels <= 2; ++channels) {
            for (int oversample = 0; oversample < 3; ++oversample) {
                for (int resolution = 0; resolution < 4; ++resolution) {
                    RawState raw = factory();
                    raw[param::kOversample] = static_cast<float>(oversample);
                    raw[param::kResolution] = static_cast<float>(resolution);
                    EngineInputs in;
                    ASSERT_TRUE(derive_engine_inputs(raw, {rate, ProcessMode::realtime, channels, 512}, in));
                    // One angle per bin, sized from the derived geometry, because the bin count
                    // changes with both rate and oversampling.
                    const std::vector<float> angles(bin_count(in.geometry), 0.0f);
                    // Declared inside the innermost loop so that no set-up can lean on tables left
                    // by the one before.
                    engine_assets::EngineAssets assets;
                    // An assertion and not an expectation, since the lines below dereference the
                    // state that a successful preparation provides.
                    ASSERT_EQ(assets.prepare(in.geometry, in.physical, in.nodes, angles), engine_assets::Status::ok)
                        << rate << " Hz, oversample " << oversample << ", resolution " << resolution;
                    const composite::Configuration config = core_configuration(*assets.state(), raw);
                    EXPECT_EQ(composite::PreparedAudioCore::validate_configuration(config), composite::Status::ok)
                        << rate << " Hz, oversample " << oversample << ", resolution " << resolution;
                    EXPECT_TRUE(composite::PreparedAudioCore::valid_masks(assets.masks(), bin_count(in.geometry),
                                                                          channels));
                }
            }
        }
    }
}

}  // namespace
}  // namespace veyra::kest::engine_setup
