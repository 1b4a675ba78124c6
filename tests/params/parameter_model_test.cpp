/*
 * Exercises the model that holds the current raw parameter values. Values enter one at a time
 * through setRaw or setNormalized, or as a whole through replaceRaw, and leave through getRaw,
 * getNormalized and snapshot. A refused write returns false and has to leave the entire state as
 * it was, which the tests check by comparing snapshots. A normalized write is converted to raw,
 * except when it repeats what getNormalized reports.
 */
#include "params/parameter_model.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "allocation_counter.h"
#include "params/normalized_mapping.h"
#include "params/parameter_catalogue.h"

namespace veyra::kest {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Builds a full state by value, to compare with a snapshot or to edit before a replaceRaw call.
RawState factory_state() {
    RawState state{};
    for (std::size_t i = 0; i < kParameterCount; ++i) state[i] = factory_raw_state()[i];
    return state;
}

TEST(ParameterModel, StartsFromTheFactoryValues) {
    const ParameterModel model;
    EXPECT_EQ(model.getRaw(param::band_sens(2)), 6.0f);    // Band3 Sens
    EXPECT_EQ(model.getRaw(param::kLowCutFreq), 450.0f);  // Low Cut Freq
    EXPECT_EQ(model.getRaw(param::kHostBypass), 0.0f);    // Host Bypass
    EXPECT_EQ(model.snapshot(), factory_state());
    EXPECT_EQ(static_cast<float>(model.getNormalized(param::kLowCutFreq)), 0.45072755f);
}

TEST(ParameterModel, OutOfRangeIndicesReadAsZero) {
    const ParameterModel model;
    // Zero is also a legal value, such as host bypass off, so a caller can't detect a bad index
    // from the result.
    EXPECT_EQ(model.getRaw(kParameterCount), 0.0f);
    EXPECT_EQ(model.getNormalized(kParameterCount), 0.0);
    EXPECT_EQ(model.getRaw(std::numeric_limits<std::size_t>::max()), 0.0f);
}

TEST(ParameterModel, SetRawRefusesInvalidValuesAndChangesNothing) {
    struct Case {
        const char* label;
        std::size_t index;
        float value;
    };
    const Case cases[] = {
        {"index 57", 57, 0.0f},     {"nan", 4, kNaN},
        {"infinity", 4, kInf},      {"below range", 11, 10.0f},
        {"above range", 4, 18.5f},  {"switch 1.5", 52, 1.5f},
        {"choice off grid", 19, 2.5f},
    };
    // One model goes through the whole list, so a write that slipped through would also show in
    // the snapshots of later cases.
    ParameterModel model;
    for (const Case& c : cases) {
        EXPECT_FALSE(model.setRaw(c.index, c.value)) << c.label;
        EXPECT_EQ(model.snapshot(), factory_state()) << c.label;
    }
    // The lower end of the range is accepted, and the earlier refusals don't block a later write.
    EXPECT_TRUE(model.setRaw(param::kDepth, -18.0f));
    EXPECT_EQ(model.getRaw(param::kDepth), -18.0f);
}

TEST(ParameterModel, SetNormalizedStoresTheMappedValue) {
    ParameterModel model;
    EXPECT_TRUE(model.setNormalized(param::kLowCutSlope, 0.5));  // Low Cut Slope, 1.5 rounds up
    EXPECT_EQ(model.getRaw(param::kLowCutSlope), 2.0f);
    EXPECT_TRUE(model.setNormalized(param::kHostBypass, 0.7));  // Host Bypass
    EXPECT_EQ(model.getRaw(param::kHostBypass), 1.0f);
    EXPECT_TRUE(model.setNormalized(param::kLowCutFreq, 0.5));
    EXPECT_NEAR(model.getRaw(param::kLowCutFreq), 632.455f, 0.001f);
    EXPECT_TRUE(model.setNormalized(param::kDepth, -0.0));
    EXPECT_EQ(model.getRaw(param::kDepth), -18.0f);
}

TEST(ParameterModel, SetNormalizedRefusesBadInputAndChangesNothing) {
    ParameterModel model;
    for (double n : {-0.0001, 1.0001, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(model.setNormalized(param::kDepth, n)) << n;
    EXPECT_FALSE(model.setNormalized(kParameterCount, 0.5));
    EXPECT_EQ(model.snapshot(), factory_state());
}

// A host echoing the normalized value back must not re-round a typed raw
// value to what the law yields.
TEST(ParameterModel, EchoedNormalizedValueWritesNothing) {
    ParameterModel model;
    ASSERT_TRUE(model.setRaw(param::kLowCutFreq, 440.0f));
    ASSERT_TRUE(model.setRaw(param::kDepth, 0.3f));
    for (std::size_t index : {std::size_t{11}, std::size_t{4}}) {
        const float before = model.getRaw(index);
        // Going through the law would land elsewhere (439.99997 Hz, 0.29999924).
        float relaid = 0.0f;
        // First shows that the case is a real one: converting the reported normalized value gives
        // a different raw value. Without this, the check below could pass even if setNormalized
        // simply ran the conversion.
        ASSERT_TRUE(normalized_to_raw(index, model.getNormalized(index), relaid));
        ASSERT_NE(relaid, before);

        // An echo still counts as success: true means that the value was accepted, not that
        // something was written.
        EXPECT_TRUE(model.setNormalized(index, model.getNormalized(index)));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(model.getRaw(index)),
                  std::bit_cast<std::uint32_t>(before));
    }
}

TEST(ParameterModel, ReplaceRawIsAllOrNothing) {
    ParameterModel model;
    RawState next = factory_state();
    // Index 0 gets a good value ahead of the bad one at index 4, and index 28 gets one after it.
    // An implementation that stored values while checking them would already have changed index 0
    // when it refused.
    next[0] = 1.0f;
    next[28] = -12.0f;
    next[4] = -19.0f;  // out of range
    EXPECT_FALSE(model.replaceRaw(next));
    EXPECT_EQ(model.snapshot(), factory_state());

    next[4] = -18.0f;
    EXPECT_TRUE(model.replaceRaw(next));
    EXPECT_EQ(model.snapshot(), next);
}

TEST(ParameterModel, NoCallAllocates) {
    ParameterModel model;
    RawState next = factory_state();
    next[50] = 50.0f;
    // Counting starts once the model and next exist, so their setup isn't included.
    testing::AllocationScope scope;
    float sink = 0.0f;
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        // Each index is read before it is written, so sink adds up factory values. setRaw then
        // puts the factory value back, which is why the copy below equals the factory state.
        sink += model.getRaw(i) + static_cast<float>(model.getNormalized(i));
        model.setNormalized(i, 0.3);
        model.setRaw(i, factory_raw_state()[i]);
    }
    const RawState copy = model.snapshot();
    model.replaceRaw(next);
    // The count is taken ahead of the remaining assertions, so work done by them can't enter it.
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(copy, factory_state());
    EXPECT_GT(sink, 0.0f);
}

}  // namespace
}  // namespace veyra::kest
