// What a state save sees between the controller's edits, a host's restore
// and the audio thread's next block, and which messages are refused.
#include <bit>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "bundle_host.h"
#include "params/parameter_catalogue.h"
#include "shell/protocol/message_ids.h"

namespace {

using namespace veyra::kest;
using namespace veyra::kest::testing;
using namespace Steinberg;

// Compares saved processor states with an expected array that starts from the factory values and
// gets the changes a test made. Raw edits, restores and automation go in, processorRaw() reads the
// state back, and process() gives the audio thread its turn. Where that block comes matters: a
// save has to give the same values before it, while a change is still waiting, as after it.
// Refused messages and restores are followed by a save as well, to show that they left no trace.
RawState factory() {
    RawState raw{};
    std::copy_n(factory_raw_state(), kParameterCount, raw.begin());
    return raw;
}

class StateAndMessages : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = loadBundle();
        instance_ = startInstance(module_, {});
    }
    // Declared before instance_ so that it is destroyed after it: members go in reverse order, and
    // the instance was made from this module.
    std::shared_ptr<veyra::harness::PluginModule> module_;
    std::unique_ptr<veyra::harness::PluginInstance> instance_;
};

TEST_F(StateAndMessages, ARawEditIsSavedBeforeTheAudioThreadTakesItOver) {
    ASSERT_EQ(sendRawEdit(*instance_, param::kDepth, -7.25f), kResultOk);
    ASSERT_EQ(sendRawEdit(*instance_, param::kDepth, 11.5f), kResultOk) << "a second edit replaces the first";
    ASSERT_EQ(sendRawEdit(*instance_, param::band_freq(1), 3210.5f), kResultOk);
    RawState expected = factory();
    expected[param::kDepth] = 11.5f;
    expected[param::band_freq(1)] = 3210.5f;
    EXPECT_EQ(processorRaw(*instance_), expected);
    ASSERT_EQ(instance_->process(64), kResultOk);
    EXPECT_EQ(processorRaw(*instance_), expected) << "and still after the drain";
}

TEST_F(StateAndMessages, ARestoredStateIsSavedBackBeforeTheAudioThreadRuns) {
    ASSERT_EQ(sendRawEdit(*instance_, param::kMix, 12.0f), kResultOk);
    // kMix keeps its factory value here, so an edit that outlived the restore would show up as 12
    // in the save below.
    RawState restored = factory();
    restored[param::kDepth] = -3.0f;
    restored[param::kHostBypass] = 1.0f;
    restored[param::kOversample] = 2.0f;
    ASSERT_EQ(instance_->setProcessorState(encodeState(restored)), kResultOk);
    EXPECT_EQ(processorRaw(*instance_), restored) << "the restore discards the edit not yet drained";
    ASSERT_EQ(instance_->process(64), kResultOk);
    EXPECT_EQ(processorRaw(*instance_), restored);
    ASSERT_EQ(sendRawEdit(*instance_, param::kMix, 40.0f), kResultOk);
    restored[param::kMix] = 40.0f;
    EXPECT_EQ(processorRaw(*instance_), restored) << "a later edit wins over the restored value";
}

TEST_F(StateAndMessages, AMalformedRestoreChangesNothing) {
    // Left waiting without a block: an accepted restore would discard this edit, a refused one
    // must keep it.
    ASSERT_EQ(sendRawEdit(*instance_, param::kDepth, 5.0f), kResultOk);
    RawState expected = factory();
    expected[param::kDepth] = 5.0f;
    RawState invalid = factory();
    // The encoding is intact and one value is out of range; that has to refuse the whole restore,
    // just like a missing byte or a wrong first byte.
    invalid[param::kMix] = 250.0f;
    auto truncated = encodeState(factory());
    truncated.pop_back();
    auto wrongMagic = encodeState(factory());
    wrongMagic[0] = 'X';
    for (const auto& bytes : {encodeState(invalid), truncated, wrongMagic})
        EXPECT_EQ(instance_->setProcessorState(bytes), kResultFalse);
    EXPECT_EQ(processorRaw(*instance_), expected);
}

TEST_F(StateAndMessages, HostBypassSurvivesASaveAndRestore) {
    automate(*instance_, param::kHostBypass, 1.0f);
    // The automated value reaches the processor with a block, so one has to run before the save.
    ASSERT_EQ(instance_->process(128), kResultOk);
    const auto saved = instance_->processorState();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(decodeState(*saved).value()[param::kHostBypass], 1.0f);

    auto other = startInstance(module_, {});
    ASSERT_EQ(other->setProcessorState(*saved), kResultOk);
    const std::size_t length = 2048 + 256;
    const auto x = noise(length, 21, 0.5f);
    const Channels out = render(*other, {x, x}, 256);
    EXPECT_EQ(out[0], delayed(x, 2048)) << "the restored processor is bypassed";
}

TEST_F(StateAndMessages, RefusesMalformedRawEdits) {
    // Goes through uint32 so that a set sign bit is not extended: -1.0f becomes 0xBF800000 as a
    // positive number. Otherwise the "below range" row would test negative bits instead.
    const auto bitsOf = [](float v) { return static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(v)); };
    struct Case {
        const char* name;
        std::int64_t index;
        std::int64_t bits;
    };
    // The two rows with bits beyond the low 32 hold a valid float in that low half, 0.0 for 2^32
    // and 1.0 for the next, so cutting the value to 32 bits would let them through.
    const Case cases[] = {
        {"index 57", 57, bitsOf(0.0f)},
        {"negative index", -1, bitsOf(0.0f)},
        {"bits of 2^32", param::kDepth, std::int64_t{1} << 32},
        {"bits above 32", param::kDepth, (std::int64_t{1} << 40) | bitsOf(1.0f)},
        {"negative bits", param::kDepth, -1},
        {"NaN", param::kDepth, bitsOf(std::numeric_limits<float>::quiet_NaN())},
        {"infinity", param::kDepth, bitsOf(std::numeric_limits<float>::infinity())},
        {"above range", param::kDepth, bitsOf(18.5f)},
        {"below range", param::kMix, bitsOf(-1.0f)},
        {"between steps", param::kOversample, bitsOf(0.5f)},
    };
    for (const auto& c : cases) EXPECT_EQ(sendRawEditBits(*instance_, c.index, c.bits), kInvalidArgument) << c.name;
    EXPECT_EQ(instance_->sendToProcessor(kRawEditMessage, {{kAttrIndex, std::int64_t{4}}}), kInvalidArgument)
        << "no value";
    EXPECT_EQ(instance_->sendToProcessor(kRawEditMessage, {{kAttrIndex, 4.0}, {kAttrRawBits, std::int64_t{0}}}),
              kInvalidArgument)
        << "index not an integer";
    EXPECT_EQ(instance_->sendToProcessor(kSpectrumEnableMessage, {}), kInvalidArgument);
    // A block runs first so that anything queued in spite of its refusal would reach the state
    // before it is compared.
    ASSERT_EQ(instance_->process(64), kResultOk);
    EXPECT_EQ(processorRaw(*instance_), factory()) << "nothing refused was stored";

    // The edges themselves are values like any other.
    EXPECT_EQ(sendRawEdit(*instance_, param::kDepth, 18.0f), kResultOk);
    EXPECT_EQ(sendRawEdit(*instance_, param::kHostBypass, 1.0f), kResultOk);
}

}  // namespace
