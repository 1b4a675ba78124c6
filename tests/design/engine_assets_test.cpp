/*
 * Exercises EngineAssets, which turns a geometry, scalar controls, six curve nodes and per-bin
 * correction angles into window, filter and sensitivity tables. prepare takes a geometry and
 * allocates; rebuild recomputes tables for the current geometry and needs an earlier successful
 * prepare. Each test gets its own instance and works from the factory settings, changing a few
 * inputs. Whole-state comparisons go through a bit-level snapshot, and expected values come from
 * fixed numbers, the underlying generators or a second instance.
 */
#include "design/band_curves.h"
#include "design/control_transform.h"
#include "design/engine_assets.h"
#include "design/generators.h"

#include "allocation_counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace veyra::kest;
using engine_assets::EngineAssets;
using engine_assets::Geometry;
using engine_assets::MaskViews;
using engine_assets::Nodes;
using engine_assets::PhysicalControls;
using engine_assets::Status;
using IT = curves::InternalType;

// The fields have to agree with each other: 2048 / 512 = 4 for the overlap, 4096 / 2048 = 2 for
// the oversampling and 4096 / 2 + 1 = 2049 bins, the length the correction angles must have.
Geometry geometry_44k(std::uint64_t channels = 2) {
    return {44100.0, 2048, 4096, 512, 4, 2049.0f, 4, 2, channels, 512, 0};
}

PhysicalControls factory_physical(DetectionMode hard_mode = DetectionMode::soft) {
    primitives::CoreControlScalars core{};
    EXPECT_TRUE(primitives::transform_display_controls({3, 4.6f, 3.6f, 1, 0, 100}, core));
    return {core.threshold, core.sharpness, core.selectivity, core.attack, core.release,
            hard_mode,      1.0f,           1.0f,             {1.0f, 1.0f}, core.mix,
            1.0f,           false};
}

// Field order is enabled, curve type, frequency, sensitivity in dB, Q, balance. Only index 3 has a
// nonzero sensitivity, which makes it the bell that the balance tests steer.
Nodes factory_nodes() {
    return {{{true, IT::low_cut_12db, 450, 0, 0.707f, 0.5f},
             {true, IT::bell, 1000, 0, 1, 0.5f},
             {true, IT::bell, 2500, 0, 1, 0.5f},
             {true, IT::bell, 5000, 6, 1, 0.5f},
             {true, IT::bell, 8000, 0, 1, 0.5f},
             {true, IT::high_cut_12db, 16000, 0, 0.707f, 0.5f}}};
}

// A bit-exact copy of everything the engine can see.
struct Snapshot {
    std::vector<std::uint32_t> bits;
    // Comparing integer words makes equal NaN patterns match and tells -0.0 from 0.0, which float
    // comparison would not.
    bool operator==(const Snapshot&) const = default;
};

template <typename T>
void append(Snapshot& s, std::span<const T> table) {
    const std::size_t words = table.size_bytes() / 4;
    const std::size_t at = s.bits.size();
    s.bits.resize(at + words + 1);
    // The length prefix marks where each table ends, so a value moving from the end of one table
    // to the start of the next cannot go unnoticed.
    s.bits[at] = static_cast<std::uint32_t>(table.size());
    // An empty span may hold a null pointer, which must not be passed to memcpy.
    if (words != 0) {
        std::memcpy(s.bits.data() + at + 1, table.data(), table.size_bytes());
    }
}

Snapshot snapshot(const EngineAssets& assets) {
    Snapshot s;
    const auto views = assets.assets();
    append(s, views.window);
    append(s, views.taper);
    append(s, views.synthesis_window);
    const MaskViews& m = views.masks;
    append(s, m.sharpness_filter);
    append(s, m.selectivity_filter);
    append(s, m.attack_step);
    append(s, m.release_step);
    append(s, m.selectivity_profile);
    append(s, m.frequency_correction);
    append(s, m.sensitivity[0]);
    append(s, m.sensitivity[1]);
    return s;
}

struct EngineAssetsTest : ::testing::Test {
    EngineAssets assets;
    std::vector<float> angles = std::vector<float>(2049, 0.0f);

    void prepare_factory(std::uint64_t channels = 2) {
        ASSERT_EQ(assets.prepare(geometry_44k(channels), factory_physical(), factory_nodes(),
                                 angles),
                  Status::ok);
    }
    // Usable only after a successful prepare, since state() is null before it. A later rebuild
    // changes what the reference shows, so take a copy to keep old values.
    const EngineAssets::Buffers& live() const { return assets.state()->live; }
    static std::vector<float> copy(std::span<const float> table) {
        return {table.begin(), table.end()};
    }
};

TEST_F(EngineAssetsTest, FactoryTablesAt44k) {
    EXPECT_TRUE(assets.assets().window.empty());
    EXPECT_TRUE(assets.masks().attack_step.empty());
    prepare_factory();

    const auto views = assets.assets();
    ASSERT_EQ(views.window.size(), 2048u);
    ASSERT_EQ(views.taper.size(), 2048u);
    EXPECT_TRUE(views.synthesis_window.empty());
    EXPECT_EQ(views.window[0], 0.0f);
    EXPECT_EQ(views.window[1024], 1.0f);
    // The gain is 1 / (0.5 * overlap), here 1 / (0.5 * 4); PrepareReplacesTheGeometry checks the
    // same rule with overlap 16.
    EXPECT_NEAR(live().window_gain, 0.5f, 1e-6f);
    // The taper is the falling half of the transform-length window.
    EXPECT_EQ(views.taper[0], 1.0f);
    // Taper index 1024 is index 3072 of the 4096-point raised cosine, three quarters of the way
    // through, where 0.5 - 0.5 * cos(1.5 pi) = 0.5.
    EXPECT_NEAR(views.taper[1024], 0.5f, 1e-6f);

    const MaskViews masks = assets.masks();
    EXPECT_EQ(masks.attack_step.data(), views.masks.attack_step.data());
    for (const std::size_t size :
         {masks.sharpness_filter.size(), masks.selectivity_filter.size(),
          masks.attack_step.size(), masks.release_step.size(), masks.selectivity_profile.size(),
          masks.frequency_correction.size(), masks.sensitivity[0].size(),
          masks.sensitivity[1].size()}) {
        EXPECT_EQ(size, 2049u);
    }
    EXPECT_NEAR(masks.sharpness_filter[100].gain, 0.32929f, 2e-5f);
    EXPECT_NEAR(1.0f - masks.attack_step[0], 0.5196f, 1e-4f);
    // 0.36 of the way from the base profile to a flat 0.8.
    EXPECT_NEAR(masks.selectivity_profile[0], 0.5f * 0.64f + 0.8f * 0.36f, 1e-5f);
    // The base profile is itself 0.8 at the last bin, so blending towards 0.8 changes nothing
    // there; at bin 0 the blend is 0.32 + 0.288 = 0.608.
    EXPECT_NEAR(masks.selectivity_profile[2048], 0.8f, 1e-5f);
    EXPECT_EQ(masks.frequency_correction[0], 0.0f);
    EXPECT_EQ(assets.state()->geometry.fft_size, 4096u);
    EXPECT_EQ(assets.state()->nodes[3].sensitivity_db, 6.0f);
}

TEST_F(EngineAssetsTest, RebuildBeforePrepare) {
    // There is no geometry yet to size the tables, so the call is refused and state() stays null.
    EXPECT_EQ(assets.rebuild(factory_physical(), factory_nodes(), angles), Status::not_prepared);
    EXPECT_EQ(assets.state(), nullptr);
}

TEST_F(EngineAssetsTest, RefusalsLeaveExposedTablesBitIdentical) {
    prepare_factory();
    const Snapshot before = snapshot(assets);
    const float* window_before = assets.assets().window.data();

    // Starting from the valid geometry keeps each row close to the rule it names: the frame offset
    // of 513, for example, is one past the hop of 512.
    auto geometry_with = [](auto change) {
        Geometry g = geometry_44k();
        change(g);
        return g;
    };
    struct GeometryCase {
        const char* name;
        Geometry geometry;
    };
    const GeometryCase geometry_cases[] = {
        {"fft size 3000", geometry_with([](Geometry& g) { g.fft_size = 3000; })},
        {"hop not dividing the frame", geometry_with([](Geometry& g) { g.hop_size = 500; })},
        {"three channels", geometry_with([](Geometry& g) { g.channels = 3; })},
        {"oversampling not fft/frame", geometry_with([](Geometry& g) { g.oversampling = 4; })},
        {"overlap not frame/hop", geometry_with([](Geometry& g) { g.overlap = 8; })},
        {"frame above half the fft", geometry_with([](Geometry& g) {
             g.frame_size = 4096;
             g.oversampling = 1;
         })},
        {"NaN sample rate", geometry_with([](Geometry& g) { g.sample_rate = std::nan(""); })},
        {"rate multiplier 0", geometry_with([](Geometry& g) { g.curve_rate_multiplier = 0; })},
        {"block too large", geometry_with([](Geometry& g) { g.max_block_size = 1048577; })},
        {"frame offset beyond hop", geometry_with([](Geometry& g) { g.frame_offset = 513; })},
    };
    for (const auto& c : geometry_cases) {
        EXPECT_EQ(assets.prepare(c.geometry, factory_physical(), factory_nodes(), angles),
                  Status::invalid_geometry)
            << c.name;
    }

    PhysicalControls bad_physical = factory_physical();
    // The physical mix is a fraction from 0 to 1, so 1.5 is out of range although the display
    // control runs to 100.
    bad_physical.mix = 1.5f;
    EXPECT_EQ(assets.prepare(geometry_44k(), bad_physical, factory_nodes(), angles),
              Status::invalid_physical_controls);
    EXPECT_EQ(assets.rebuild(bad_physical, factory_nodes(), angles),
              Status::invalid_physical_controls);

    Nodes bad_nodes = factory_nodes();
    bad_nodes[2].balance = 1.5f;
    EXPECT_EQ(assets.prepare(geometry_44k(), factory_physical(), bad_nodes, angles),
              Status::invalid_node_controls);
    EXPECT_EQ(assets.rebuild(factory_physical(), bad_nodes, angles),
              Status::invalid_node_controls);
    // Restored first, so that the bad curve type is the only reason left to refuse.
    bad_nodes = factory_nodes();
    bad_nodes[0].curve_type = static_cast<IT>(17);
    EXPECT_EQ(assets.rebuild(factory_physical(), bad_nodes, angles),
              Status::invalid_node_controls);

    const std::span<const float> short_angles(angles.data(), 2048);
    EXPECT_EQ(assets.prepare(geometry_44k(), factory_physical(), factory_nodes(), short_angles),
              Status::invalid_correction_angles);
    std::vector<float> nan_angles = angles;
    nan_angles[5] = std::numeric_limits<float>::infinity();
    EXPECT_EQ(assets.rebuild(factory_physical(), factory_nodes(), nan_angles),
              Status::invalid_correction_angles);

    // Valid on every rule, yet a -1000 dB bell has no finite response.
    Nodes silent = factory_nodes();
    // 10^(-1000 / 20) = 1e-50 is below the smallest float, so a single-precision gain becomes 0
    // and a bell that divides by its square root has no finite value. The failure therefore comes
    // during the build, after validation has passed.
    silent[1].sensitivity_db = -1000.0f;
    EXPECT_EQ(assets.rebuild(factory_physical(), silent, angles), Status::build_failed);
    EXPECT_EQ(assets.prepare(geometry_44k(), factory_physical(), silent, angles),
              Status::build_failed);

    // The comparison stands after the whole series, so a table changed by an earlier refusal shows
    // up here.
    EXPECT_EQ(snapshot(assets), before);
    EXPECT_EQ(assets.assets().window.data(), window_before);
    // The stored nodes must also stay the old ones, 0 dB and not -1000 dB, so that state and
    // tables still match.
    EXPECT_EQ(assets.state()->nodes[1].sensitivity_db, 0.0f);
}

TEST_F(EngineAssetsTest, RebuildDoesNotAllocate) {
    prepare_factory();
    PhysicalControls physical = factory_physical(DetectionMode::hard);
    physical.sharpness = 0.9f;
    Nodes nodes = factory_nodes();
    // A band reject needs several stages, more than the bell it replaces, so storage sized just
    // for the factory curves would have to grow here and be counted.
    nodes[4].curve_type = curves::InternalType::band_reject;
    nodes[4].sensitivity_db = -4.0f;
    Status status = Status::build_failed;
    std::uint64_t allocations = 0;
    {
        veyra::testing::AllocationScope scope;
        status = assets.rebuild(physical, nodes, angles);
        // Read inside the scope and before the expectations, which may allocate themselves.
        allocations = scope.count();
    }
    EXPECT_EQ(status, Status::ok);
    EXPECT_EQ(allocations, 0u);

    // The counter does see this thread's allocations: prepare makes plenty.
    veyra::testing::AllocationScope prepare_scope;
    ASSERT_EQ(assets.prepare(geometry_44k(), physical, nodes, angles), Status::ok);
    EXPECT_GT(prepare_scope.count(), 0u);
    EXPECT_EQ(assets.state()->physical.hard_mode, DetectionMode::hard);
}

TEST_F(EngineAssetsTest, RebuildMatchesAFreshPrepare) {
    prepare_factory();
    Nodes nodes = factory_nodes();
    nodes[1].curve_type = curves::InternalType::tilt;
    nodes[1].sensitivity_db = 5.0f;
    ASSERT_EQ(assets.rebuild(factory_physical(DetectionMode::hard), nodes, angles), Status::ok);
    // This instance never held the factory tables, so anything rebuild had left over from them
    // would show as a difference.
    EngineAssets fresh;
    ASSERT_EQ(fresh.prepare(geometry_44k(), factory_physical(DetectionMode::hard), nodes, angles), Status::ok);
    EXPECT_EQ(snapshot(assets), snapshot(fresh));
}

// Band 3 (a +6 dB bell) on or off, steered by its balance.
TEST_F(EngineAssetsTest, BalanceSteersANodeToOneChannel) {
    prepare_factory();
    for (const float balance : {0.0f, 1.0f}) {
        Nodes off = factory_nodes();
        // Switching the node off gives the baseline for this pass; a channel that the node does
        // not reach has to match it exactly.
        off[3].enabled = false;
        ASSERT_EQ(assets.rebuild(factory_physical(), off, angles), Status::ok);
        const auto left_off = copy(assets.masks().sensitivity[0]);
        const auto right_off = copy(assets.masks().sensitivity[1]);

        Nodes on = factory_nodes();
        on[3].balance = balance;
        ASSERT_EQ(assets.rebuild(factory_physical(), on, angles), Status::ok);
        const auto left_on = copy(assets.masks().sensitivity[0]);
        const auto right_on = copy(assets.masks().sensitivity[1]);

        const bool left_only = balance == 0.0f;
        // With balance 1, left_only is false, so the left tables must be equal and the right ones
        // must differ; balance 0 is the reverse.
        EXPECT_EQ(left_on == left_off, !left_only) << balance;
        EXPECT_EQ(right_on == right_off, left_only) << balance;
    }
}

TEST_F(EngineAssetsTest, MonoMakesBothTablesEqualAndIgnoresBalance) {
    prepare_factory(1);
    const auto left = copy(assets.masks().sensitivity[0]);
    EXPECT_EQ(left, copy(assets.masks().sensitivity[1]));

    Nodes steered = factory_nodes();
    // In stereo these settings would steer band 3 to the left and band 0 to the right; with one
    // channel both tables must stay as they were.
    steered[3].balance = 0.0f;
    steered[0].balance = 1.0f;
    ASSERT_EQ(assets.rebuild(factory_physical(), steered, angles), Status::ok);
    EXPECT_EQ(copy(assets.masks().sensitivity[0]), left);
    EXPECT_EQ(copy(assets.masks().sensitivity[1]), left);
}

TEST_F(EngineAssetsTest, AllNodesOffLeavesOnlyTheFixedBell) {
    Nodes nodes = factory_nodes();
    for (auto& node : nodes) {
        node.enabled = false;
    }
    ASSERT_EQ(assets.prepare(geometry_44k(), factory_physical(), nodes, angles), Status::ok);
    const EngineAssets::Buffers& b = live();
    // Indices 0 to 5 are the caller's nodes, where off means a response of exactly 1; index 6 is
    // the fixed bell.
    for (std::size_t k = 0; k < 6; ++k) {
        for (const float v : b.node_responses[k]) {
            ASSERT_EQ(v, 1.0f) << "node " << k;
        }
    }
    const float cap = curves::sourceCapScale();
    // First bin, bell peak and last bin: a bin is 44100 / 4096 = 10.77 Hz wide, so 4000 Hz falls
    // at 371.5, next to 372.
    for (const std::size_t i : {std::size_t{0}, std::size_t{372}, std::size_t{2048}}) {
        // With the nodes neutral, the sensitivity is the bell response alone, limited by
        // harmonicLimit and raised to the exponent of its bin.
        const float expected =
            std::pow(curves::harmonicLimit(b.node_responses[6][i], cap),
                     b.sensitivity_exponents[i]);
        EXPECT_FLOAT_EQ(b.sensitivity[0][i], expected) << i;
        EXPECT_FLOAT_EQ(b.sensitivity[1][i], expected) << i;
    }
    // The bell peaks at +6 dB at 4 kHz (bin 4000 / 10.77 Hz).
    EXPECT_NEAR(b.node_responses[6][372], 2.0f, 0.01f);
}

TEST_F(EngineAssetsTest, HardModeChangesExactlyItsTables) {
    prepare_factory();
    // A copy, not a reference, because the rebuild below changes the live buffers.
    const EngineAssets::Buffers soft = live();
    ASSERT_EQ(assets.rebuild(factory_physical(DetectionMode::hard), factory_nodes(), angles), Status::ok);
    const EngineAssets::Buffers& hard = live();

    // Sharpness design moves to base 1200, cap 2400.
    primitives::ShapeDesign shape{};
    // The expected tables come from calling the generators directly, so the comparison checks
    // which inputs the engine hands to them.
    ASSERT_TRUE(primitives::design_shape({0.46f, 0.36f, DetectionMode::hard}, shape));
    std::vector<primitives::SpatialCoefficient> expected(2049);
    ASSERT_TRUE(primitives::generate_spatial_coefficients(
        {2049.0f, shape.sharpness_rate, 1000.0f, 44100.0f, shape.high_frequency_exponent, 2400.0f},
        expected));
    for (const std::size_t k : {std::size_t{1}, std::size_t{100}, std::size_t{2048}}) {
        EXPECT_EQ(hard.sharpness_filter[k].gain, expected[k].gain) << k;
        EXPECT_NE(hard.sharpness_filter[k].gain, soft.sharpness_filter[k].gain) << k;
        EXPECT_EQ(hard.selectivity_filter[k].gain, soft.selectivity_filter[k].gain) << k;
    }
    // Attack and release are four times slower before their soft limits.
    const PhysicalControls c = factory_physical(DetectionMode::hard);
    std::vector<primitives::TemporalCoefficients> temporal(2049);
    ASSERT_TRUE(primitives::generate_temporal_coefficients(
        {c.attack, c.release, DetectionMode::hard, 44100.0, 2048, 4, 2049}, temporal));
    for (const std::size_t k : {std::size_t{0}, std::size_t{2048}}) {
        EXPECT_EQ(hard.attack_step[k], temporal[k].attack_step) << k;
        EXPECT_EQ(hard.release_step[k], temporal[k].release_step) << k;
        EXPECT_LT(hard.attack_step[k], soft.attack_step[k]) << k;
    }
    // The fixed bell's Q goes from 0.8 to 1.0; the node curves do not move.
    const float rate = curves::virtualRate(44100.0f, 4);
    const curves::Curve bell = curves::generate(curves::InternalType::bell, {4000, 6, 1.0f, rate});
    // a0 depends on Q, so this one coefficient is enough to tell the two bells apart.
    EXPECT_EQ(hard.curves[6].stages[0].a0, bell.stages[0].a0);
    EXPECT_NE(soft.curves[6].stages[0].a0, bell.stages[0].a0);
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(hard.node_responses[k], soft.node_responses[k]) << k;
    }
    EXPECT_EQ(hard.selectivity_profile, soft.selectivity_profile);
    EXPECT_EQ(hard.frequency_correction, soft.frequency_correction);
    EXPECT_EQ(hard.frame_window, soft.frame_window);
}

// A new geometry replaces everything, sizes included.
TEST_F(EngineAssetsTest, PrepareReplacesTheGeometry) {
    prepare_factory();
    // Consistent in itself again: 2048 / 128 = 16 for the overlap, 16384 / 2048 = 8 for the
    // oversampling and 16384 / 2 + 1 = 8193 bins.
    Geometry g{48000.0, 2048, 16384, 128, 16, 8193.0f, 4, 8, 2, 4096, 0};
    std::vector<float> wide(8193, 0.0f);
    ASSERT_EQ(assets.prepare(g, factory_physical(), factory_nodes(), wide), Status::ok);
    EXPECT_EQ(assets.masks().sensitivity[1].size(), 8193u);
    EXPECT_EQ(assets.assets().taper.size(), 8192u);
    EXPECT_NEAR(live().window_gain, 1.0f / (0.5f * 16.0f), 1e-7f);
}

}  // namespace
