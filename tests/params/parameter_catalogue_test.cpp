/*
 * Checks the table of parameter descriptors and the validity rules for raw values. Descriptor rows
 * are read by index and compared with fixed values, the factory state is compared with the
 * descriptors' defaults, and the stored normalized defaults are recomputed through
 * raw_to_normalized. The remaining tests feed single values to valid_raw_value and whole states to
 * valid_raw_state. A raw default can't be changed alone: its normalized counterpart and its
 * factory entry have to follow.
 */
#include "params/parameter_catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "params/normalized_mapping.h"

namespace veyra::kest {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(ParameterCatalogue, IdsFollowIndicesAndNamesAreDistinct) {
    const ParameterDescriptor* all = parameter_descriptors();
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        // Ids run from 1000 at index 0 to 1056 at index 56. The address check below makes sure
        // that the accessor hands out the table's own row and not a copy.
        EXPECT_EQ(all[i].id, 1000u + i);
        EXPECT_EQ(&parameter_descriptor(i), &all[i]);
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(std::string(all[i].name), std::string(all[j].name)) << i << " " << j;
    }
}

// Expected descriptor fields for one index. A step of 0 means a continuous range. step_count is
// held separately and needn't agree with step: Selected Band has a step of 1 and a step_count of
// 0.
struct DescriptorCase {
    std::size_t index;
    const char* name;
    const char* unit;
    std::int32_t step_count;
    std::int32_t flags;
    float min, max, step, default_raw;
};

// Rows where a slip is easy: the odd ranges, the non-automatable ones, the
// host bypass, and a parameter from each node group.
TEST(ParameterCatalogue, SelectedRowsMatchTheirPublishedValues) {
    // For slopes, modes and offline choices step_count is the number of intervals, (max - min) /
    // step, so 0..3 gives 3 and not the 4 selectable values. Code that asks whether a parameter
    // has a grid must look at step, since step_count would miss Selected Band.
    const DescriptorCase cases[] = {
        {param::kBandSoloOn, "Band Solo On", "", 1, 0, 0, 1, 1, 0},
        {param::kSelectedBand, "Selected Band", "", 0, 0, -1, 5, 1, -1},
        {param::kDepth, "Depth", "", 0, 1, -18, 18, 0, 3},
        {param::kLowCutQ, "Low Cut Q", "", 0, 1, 0.707f, 10, 0, 0.707f},
        {param::kLowCutFreq, "Low Cut Freq", "Hz", 0, 1, 20, 20000, 0, 450},
        {param::kLowCutSlope, "Low Cut Slope", "", 3, 1, 0, 3, 1, 1},
        {param::band_q(0), "Band1 Q", "", 0, 1, 0.1f, 10, 0, 1},
        {param::band_sens(2), "Band3 Sens", "dB", 0, 1, -12, 12, 0, 6},
        {param::band_mode(3), "Band4 Mode", "", 5, 1, 0, 5, 1, 1},
        {param::kHighCutQ, "High Cut Q", "", 0, 1, 0.707f, 10, 0, 0.707f},
        {param::kHighCutFreq, "High Cut Freq", "Hz", 0, 1, 20, 20000, 0, 16000},
        {param::kStereoLink, "Stereo Link", "%", 0, 1, 0, 100, 0, 100},
        {param::kOfflineOversample, "Offline Oversample", "", 3, 0, 0, 3, 1, 3},
        {param::kOfflineResolution, "Offline Resolution", "", 4, 0, 0, 4, 1, 4},
        {param::kTrim, "Trim", "dB", 0, 1, 0, 18, 0, 0},
        {param::kInputTrim, "Input Trim", "dB", 0, 1, -24, 24, 0, 0},
        {param::kHostBypass, "Host Bypass", "", 1, 65537, 0, 1, 1, 0},
    };
    for (const DescriptorCase& c : cases) {
        // Adds the row's name to the failures below, whose messages would otherwise not tell which
        // row they belong to.
        SCOPED_TRACE(c.name);
        const ParameterDescriptor& d = parameter_descriptor(c.index);
        EXPECT_STREQ(d.name, c.name);
        EXPECT_STREQ(d.unit, c.unit);
        EXPECT_EQ(d.step_count, c.step_count);
        EXPECT_EQ(d.flags, c.flags);
        EXPECT_EQ(d.min, c.min);
        EXPECT_EQ(d.max, c.max);
        EXPECT_EQ(d.step, c.step);
        EXPECT_EQ(d.default_raw, c.default_raw);
    }
}

TEST(ParameterCatalogue, IndicesPastTheEndGiveTheInvalidDescriptor) {
    // 57 is the first index out of range. The lookup still returns a readable descriptor, so a
    // caller has to recognise it by its id: 4294967295, the largest 32-bit value, can't meet an id
    // from 1000 to 1056. A min and max of 0 alone would not give it away as clearly.
    for (std::size_t index : {std::size_t{57}, std::size_t{58}, std::size_t{1000},
                              std::numeric_limits<std::size_t>::max()}) {
        const ParameterDescriptor& d = parameter_descriptor(index);
        EXPECT_EQ(d.id, 4294967295u);
        EXPECT_STREQ(d.name, "");
        EXPECT_STREQ(d.unit, "");
        EXPECT_EQ(d.step_count, 0);
        EXPECT_EQ(d.flags, 0);
        EXPECT_EQ(d.min, 0.0f);
        EXPECT_EQ(d.max, 0.0f);
        EXPECT_EQ(d.default_raw, 0.0f);
        EXPECT_EQ(d.default_normalized, 0.0f);
    }
}

TEST(ParameterCatalogue, FactoryValuesAreTheDefaultsAndValid) {
    const float* factory = factory_raw_state();
    // The factory values come as a bare float pointer, so they are copied into the RawState that
    // valid_raw_state takes.
    RawState state{};
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        EXPECT_EQ(factory[i], parameter_descriptor(i).default_raw) << i;
        state[i] = factory[i];
    }
    // A default outside its range or off its grid would fail here even if both tables agreed on
    // it.
    EXPECT_TRUE(valid_raw_state(state));
}

// The stored normalized defaults must agree with what the mapping computes,
// or a host's "reset to default" would land on a different raw value.
TEST(ParameterCatalogue, StoredNormalizedDefaultsMatchTheMapping) {
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        const ParameterDescriptor& d = parameter_descriptor(i);
        double normalized = -1.0;
        ASSERT_TRUE(raw_to_normalized(i, d.default_raw, normalized)) << d.name;
        // The stored default is a float while the mapping returns a double, so they are compared
        // after narrowing. For Depth, raw 3 on -18..18 gives 21 / 36, which narrows to 0.5833333.
        EXPECT_EQ(static_cast<float>(normalized), d.default_normalized) << d.name;
    }
}

struct ValueCase {
    const char* label;
    std::size_t index;
    float value;
    bool valid;
};

TEST(ParameterCatalogue, ValidRawValueChecksRangeGridAndIndex) {
    // Both ends of a range are valid and there is no tolerance: depth 18 passes and 18.0001 fails.
    // A frequency of 19999.986 must pass, as it is about what the law yields for normalized 1.0.
    // Stepped values must also sit on the grid, so slope 1.5 fails although it lies inside 0..3.
    const ValueCase cases[] = {
        {"selected band minimum", param::kSelectedBand, -1.0f, true},
        {"selected band off grid", param::kSelectedBand, 0.5f, false},
        {"selected band maximum", param::kSelectedBand, 5.0f, true},
        {"selected band below", param::kSelectedBand, -2.0f, false},
        {"slope maximum", param::kLowCutSlope, 3.0f, true},
        {"slope above", param::kLowCutSlope, 3.5f, false},
        {"slope off grid", param::kLowCutSlope, 1.5f, false},
        {"depth top", param::kDepth, 18.0f, true},
        {"depth bottom", param::kDepth, -18.0f, true},
        {"depth past top", param::kDepth, 18.0001f, false},
        {"depth any inside", param::kDepth, 0.123456f, true},
        {"depth negative zero", param::kDepth, -0.0f, true},
        {"switch half", param::kBandSoloOn, 0.5f, false},
        {"switch one", param::kDelta, 1.0f, true},
        {"low cut q below 0.707", param::kLowCutQ, 0.5f, false},
        {"band q 0.1", param::band_q(0), 0.1f, true},
        {"trim negative", param::kTrim, -1.0f, false},
        {"input trim negative", param::kInputTrim, -24.0f, true},
        {"freq just under top", param::kLowCutFreq, 19999.986f, true},
        {"freq below bottom", param::kLowCutFreq, 19.99f, false},
        {"host bypass half", param::kHostBypass, 0.5f, false},
        {"index 57", kParameterCount, 0.0f, false},
        {"huge index", std::numeric_limits<std::size_t>::max(), 0.0f, false},
    };
    for (const ValueCase& c : cases) EXPECT_EQ(valid_raw_value(c.index, c.value), c.valid) << c.label;
}

// NaN compares false with both bounds, so a range check that only looks for values below min or
// above max would accept it. Visiting each index covers the continuous parameters too, where no
// grid check could catch it.
TEST(ParameterCatalogue, NonFiniteValuesAreRejectedEverywhere) {
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        EXPECT_FALSE(valid_raw_value(i, kNaN)) << i;
        EXPECT_FALSE(valid_raw_value(i, kInf)) << i;
        EXPECT_FALSE(valid_raw_value(i, -kInf)) << i;
    }
}

TEST(ParameterCatalogue, ValidRawStateRejectsOneBadValueAnywhere) {
    // First, middle and last index: a loop that starts late or stops early would miss one of the
    // ends.
    for (std::size_t bad : {std::size_t{0}, std::size_t{28}, std::size_t{56}}) {
        RawState state{};
        for (std::size_t i = 0; i < kParameterCount; ++i) state[i] = factory_raw_state()[i];
        // The other entries are factory values, which pass on their own, so the NaN is the sole
        // reason for the refusal.
        state[bad] = kNaN;
        EXPECT_FALSE(valid_raw_state(state)) << bad;
    }
}

}  // namespace
}  // namespace veyra::kest
