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
        EXPECT_EQ(all[i].id, 1000u + i);
        EXPECT_EQ(&parameter_descriptor(i), &all[i]);
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(std::string(all[i].name), std::string(all[j].name)) << i << " " << j;
    }
}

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
    const DescriptorCase cases[] = {
        {0, "Band Solo On", "", 1, 0, 0, 1, 1, 0},
        {1, "Selected Band", "", 0, 0, -1, 5, 1, -1},
        {4, "Depth", "", 0, 1, -18, 18, 0, 3},
        {10, "Low Cut Q", "", 0, 1, 0.707f, 10, 0, 0.707f},
        {11, "Low Cut Freq", "Hz", 0, 1, 20, 20000, 0, 450},
        {13, "Low Cut Slope", "", 3, 1, 0, 3, 1, 1},
        {17, "Band1 Q", "", 0, 1, 0.1f, 10, 0, 1},
        {28, "Band3 Sens", "dB", 0, 1, -12, 12, 0, 6},
        {37, "Band4 Mode", "", 5, 1, 0, 5, 1, 1},
        {39, "High Cut Q", "", 0, 1, 0.707f, 10, 0, 0.707f},
        {40, "High Cut Freq", "Hz", 0, 1, 20, 20000, 0, 16000},
        {44, "Stereo Link", "%", 0, 1, 0, 100, 0, 100},
        {46, "Offline Oversample", "", 3, 0, 0, 3, 1, 3},
        {47, "Offline Resolution", "", 4, 0, 0, 4, 1, 4},
        {51, "Trim", "dB", 0, 1, 0, 18, 0, 0},
        {55, "Input Trim", "dB", 0, 1, -24, 24, 0, 0},
        {56, "Host Bypass", "", 1, 65537, 0, 1, 1, 0},
    };
    for (const DescriptorCase& c : cases) {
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
    RawState state{};
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        EXPECT_EQ(factory[i], parameter_descriptor(i).default_raw) << i;
        state[i] = factory[i];
    }
    EXPECT_TRUE(valid_raw_state(state));
}

// The stored normalized defaults must agree with what the mapping computes,
// or a host's "reset to default" would land on a different raw value.
TEST(ParameterCatalogue, StoredNormalizedDefaultsMatchTheMapping) {
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        const ParameterDescriptor& d = parameter_descriptor(i);
        double normalized = -1.0;
        ASSERT_TRUE(raw_to_normalized(i, d.default_raw, normalized)) << d.name;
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
    const ValueCase cases[] = {
        {"selected band minimum", 1, -1.0f, true},
        {"selected band off grid", 1, 0.5f, false},
        {"selected band maximum", 1, 5.0f, true},
        {"selected band below", 1, -2.0f, false},
        {"slope maximum", 13, 3.0f, true},
        {"slope above", 13, 3.5f, false},
        {"slope off grid", 13, 1.5f, false},
        {"depth top", 4, 18.0f, true},
        {"depth bottom", 4, -18.0f, true},
        {"depth past top", 4, 18.0001f, false},
        {"depth any inside", 4, 0.123456f, true},
        {"depth negative zero", 4, -0.0f, true},
        {"switch half", 0, 0.5f, false},
        {"switch one", 52, 1.0f, true},
        {"low cut q below 0.707", 10, 0.5f, false},
        {"band q 0.1", 17, 0.1f, true},
        {"trim negative", 51, -1.0f, false},
        {"input trim negative", 55, -24.0f, true},
        {"freq just under top", 11, 19999.986f, true},
        {"freq below bottom", 11, 19.99f, false},
        {"host bypass half", 56, 0.5f, false},
        {"index 57", 57, 0.0f, false},
        {"huge index", std::numeric_limits<std::size_t>::max(), 0.0f, false},
    };
    for (const ValueCase& c : cases) EXPECT_EQ(valid_raw_value(c.index, c.value), c.valid) << c.label;
}

TEST(ParameterCatalogue, NonFiniteValuesAreRejectedEverywhere) {
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        EXPECT_FALSE(valid_raw_value(i, kNaN)) << i;
        EXPECT_FALSE(valid_raw_value(i, kInf)) << i;
        EXPECT_FALSE(valid_raw_value(i, -kInf)) << i;
    }
}

TEST(ParameterCatalogue, ValidRawStateRejectsOneBadValueAnywhere) {
    for (std::size_t bad : {std::size_t{0}, std::size_t{28}, std::size_t{56}}) {
        RawState state{};
        for (std::size_t i = 0; i < kParameterCount; ++i) state[i] = factory_raw_state()[i];
        state[bad] = kNaN;
        EXPECT_FALSE(valid_raw_state(state)) << bad;
    }
}

}  // namespace
}  // namespace veyra::kest
