// Calls hosts make that plug-ins often get wrong: empty blocks, missing
// buffers, ragged block sizes, another thread, several automation points.
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "bundle_host.h"
#include "params/parameter_catalogue.h"
#include "params/normalized_mapping.h"
#include "tools/harness/parameter_changes.h"

namespace {

using namespace veyra::kest;
using namespace veyra::kest::testing;
using namespace Steinberg;
using namespace Steinberg::Vst;

// Makes unusual process calls on started instances and judges them by return code, by the raw
// values in the saved state, or by comparing audio with a steady reference render. The fixture
// loads the bundle, and each test creates its own instances from it, so no audio history passes
// between them. Signals last three or four frames, well past the 2048 samples of latency expected
// at 48 kHz, which leaves real output to compare.
constexpr std::size_t kFrame = 2048;

class HostBehaviour : public ::testing::Test {
protected:
    void SetUp() override { module_ = loadBundle(); }
    // Outlives the instances, which are locals of the test bodies and so are destroyed before the
    // fixture.
    std::shared_ptr<veyra::harness::PluginModule> module_;
};

// Gives the two channels unlike content, so that swapping or mixing them would show in a
// comparison.
Channels program(std::size_t length) { return {noise(length, 31, 0.5f), sine(length, 700.0, 48000.0, 0.4f)}; }

TEST_F(HostBehaviour, SilenceInGivesSilenceOut) {
    auto instance = startInstance(module_, {});
    const std::size_t length = 3 * kFrame;
    const Channels zeros(2, std::vector<float>(length, 0.0f));
    // Fills the output with a value that silence never produces, so a processor that left its
    // buffers untouched would not pass for a silent one.
    for (auto ch : {0, 1}) std::fill(instance->output(0, ch).begin(), instance->output(0, ch).end(), 9.0f);
    EXPECT_EQ(render(*instance, zeros, 512), zeros);
}

TEST_F(HostBehaviour, EmptyBlocksStillTakeAutomation) {
    auto instance = startInstance(module_, {});
    automate(*instance, param::kDepth, -9.0f);
    // Delivers the queued change with zero samples. Hosts do this while the transport is stopped,
    // and the value must still reach the saved state.
    ASSERT_EQ(instance->process(0), kResultOk);
    EXPECT_EQ(processorRaw(*instance)[param::kDepth], -9.0f);

    // No buses at all, as some hosts send parameter-only calls.
    veyra::harness::ParameterChanges changes;
    double normalized = 0;
    ASSERT_TRUE(raw_to_normalized(param::kMix, 25.0f, normalized));
    changes.addPoint(1000 + param::kMix, 0, normalized);
    ProcessData data;
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = 0;
    data.inputParameterChanges = &changes;
    EXPECT_EQ(instance->processor()->process(data), kResultOk);
    EXPECT_NEAR(processorRaw(*instance)[param::kMix], 25.0f, 1e-3f);

    // Samples without buffers are refused, not read.
    data.numSamples = 64;
    // With no changes attached, the missing buffers are all that can cause the refusal.
    data.inputParameterChanges = nullptr;
    EXPECT_EQ(instance->processor()->process(data), kResultFalse);
    // The 64-bit format is refused in its own right: an empty call like this one succeeded above
    // with 32-bit samples.
    data.symbolicSampleSize = kSample64;
    data.numSamples = 0;
    EXPECT_EQ(instance->processor()->process(data), kResultFalse);
}

// Switches one bus off at a time and back on before the next check, so that each refusal has a
// single cause.
TEST_F(HostBehaviour, RefusesBlocksWhoseBuffersDoNotMatchTheLayout) {
    auto instance = startInstance(module_, {});
    ASSERT_EQ(instance->activateBus(kOutput, 0, false), kResultOk);
    EXPECT_EQ(instance->process(256), kResultFalse) << "no output channels";
    ASSERT_EQ(instance->activateBus(kOutput, 0, true), kResultOk);
    ASSERT_EQ(instance->activateBus(kInput, 0, false), kResultOk);
    EXPECT_EQ(instance->process(256), kResultFalse) << "no main input channels";
    ASSERT_EQ(instance->activateBus(kInput, 0, true), kResultOk);
    // Shows that the refusals left no lasting damage: with both buses back, the same instance
    // processes normally.
    EXPECT_EQ(instance->process(256), kResultOk);
}

// Of the depth points at offsets 0, 100 and 300 just -4.5 remains, and of the slope points 2.
// There is no ramp or split within the block.
TEST_F(HostBehaviour, OnlyTheLastPointOfEachQueueApplies) {
    auto instance = startInstance(module_, {});
    automate(*instance, param::kDepth, -12.0f, 0);
    automate(*instance, param::kDepth, 6.0f, 100);
    automate(*instance, param::kDepth, -4.5f, 300);
    automate(*instance, param::kLowCutSlope, 3.0f, 10);
    automate(*instance, param::kLowCutSlope, 2.0f, 200);
    // Ids start at 1000, so 999 belongs to no parameter. Neither this point nor the next may
    // disturb a saved value.
    instance->inputChanges().addPoint(999, 0, 1.0);
    instance->inputChanges().addPoint(1057, 0, 1.0);
    instance->inputChanges().addPoint(1000 + param::kMix, 0, 1.5);  // outside 0..1: refused
    ASSERT_EQ(instance->process(512), kResultOk);
    RawState expected{};
    std::copy_n(factory_raw_state(), kParameterCount, expected.begin());
    expected[param::kDepth] = -4.5f;
    expected[param::kLowCutSlope] = 2.0f;
    const RawState saved = processorRaw(*instance);
    // Compares the full array, not just the two automated entries, which also proves that Mix kept
    // its factory value. The tolerance covers the trip through normalized values.
    for (std::size_t i = 0; i < kParameterCount; ++i) EXPECT_NEAR(saved[i], expected[i], 1e-4f) << i;
}

TEST_F(HostBehaviour, RaggedBlocksAndOverlongBlocksSoundLikeSteadyOnes) {
    const std::size_t length = 4 * kFrame;
    const Channels in = program(length);
    auto steady = startInstance(module_, {.maxBlock = 256});
    const Channels reference = render(*steady, in, 256);

    auto ragged = startInstance(module_, {.maxBlock = 256});
    Channels out(2, std::vector<float>(length));
    std::size_t at = 0;
    // Sizes grow 1, 2, 3 and so on, and would start again after 256. The 8192 samples run out
    // earlier: blocks 1 to 127 add up to 8128, so the block of 128 is cut to the remaining 64.
    for (int32 n = 1; at < length; n = n % 256 + 1) {
        const auto count = std::min<std::size_t>(static_cast<std::size_t>(n), length - at);
        for (int32 ch = 0; ch < 2; ++ch)
            std::copy_n(in[static_cast<std::size_t>(ch)].begin() + static_cast<std::ptrdiff_t>(at), count,
                        ragged->input(0, ch).begin());
        ASSERT_EQ(ragged->process(static_cast<int32>(count)), kResultOk);
        for (int32 ch = 0; ch < 2; ++ch)
            std::copy_n(ragged->output(0, ch).begin(), count,
                        out[static_cast<std::size_t>(ch)].begin() + static_cast<std::ptrdiff_t>(at));
        at += count;
    }
    // Allows a tiny difference instead of demanding equality, as the split into blocks may change
    // rounding.
    for (std::size_t ch = 0; ch < 2; ++ch) EXPECT_LT(maxAbsDifference(out[ch], reference[ch]), 1e-6f) << ch;

    // A host that sends more than it promised is served in segments.
    auto overlong = veyra::harness::PluginInstance::create(module_);
    // Promises blocks of 256 in the set-up, while the second argument matches the 1000 samples
    // that the render below really sends.
    ASSERT_EQ(overlong->setupProcessing({kRealtime, kSample32, 256, 48000.0}, 1000), kResultOk);
    ASSERT_EQ(overlong->setActive(true), kResultOk);
    ASSERT_EQ(overlong->setProcessing(true), kResultOk);
    const Channels segmented = render(*overlong, in, 1000);
    for (std::size_t ch = 0; ch < 2; ++ch) EXPECT_LT(maxAbsDifference(segmented[ch], reference[ch]), 1e-6f) << ch;
}

TEST_F(HostBehaviour, ProcessesOnAThreadOtherThanTheSetUpThread) {
    const Channels in = program(3 * kFrame);
    auto here = startInstance(module_, {});
    const Channels reference = render(*here, in, 512);

    auto there = startInstance(module_, {});
    Channels out;
    std::string failure;
    std::thread audio([&] {
        // An exception that leaves a thread function ends the whole program, so its text is
        // carried out and reported as a test failure.
        try {
            out = render(*there, in, 512);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    });
    // Must come before out and failure are read: the join ends the thread's writes and makes them
    // visible here.
    audio.join();
    ASSERT_EQ(failure, "");
    // Exact equality is fair because block size and input are the same; the thread is the sole
    // difference.
    EXPECT_EQ(out, reference);
}

TEST_F(HostBehaviour, ASidechainBusSwitchedOffIsNotMissedWhenNotUsed) {
    const Channels in = program(3 * kFrame);
    auto with = startInstance(module_, {});
    // Feeds the programme to the sidechain as well. Its match with a render whose sidechain bus is
    // off shows that the factory setting ignores that input.
    const Channels reference = render(*with, in, 512, &in);
    auto without = startInstance(module_, {});
    ASSERT_EQ(without->activateBus(kInput, 1, false), kResultOk);
    EXPECT_EQ(render(*without, in, 512), reference);
}

}  // namespace
