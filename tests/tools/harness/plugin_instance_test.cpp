/*
 * Drives a whole PluginInstance against the fixture plug-in and checks both ends of each call:
 * what the host object returns, and what the plug-in saw, read through the fixture's probe. A test
 * calls make to load the module and create an instance, and prepare where audio is to run. The
 * probe lives in the plug-in's library and outlasts a single instance, so several tests compare
 * its counters with a value taken beforehand.
 */
#include "allocation_counter.h"
#include "fixture_access.h"
#include "tools/harness/plugin_instance.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

using namespace veyra::harness;
using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr int32 kLatency = 32;  // the fixture's
constexpr ParamID kGain = 1000;

// fixture_ is declared first and so destroyed last: the library stays mapped, and the probe
// readable, while module_ is released.
class HarnessInstance : public ::testing::Test {
protected:
    std::unique_ptr<PluginInstance> make(InstanceOptions options = {}, HostContextOptions hostOptions = {}) {
        // Loads through a new host context each time, so that a test can vary what the host
        // offers; module_ keeps the latest one.
        module_ = PluginModule::load(VEYRA_FIXTURE_PLUGIN, IPtr<HostContext>(new HostContext(hostOptions), false));
        return PluginInstance::create(module_, options);
    }
    // Set-up, activation and start, in the order processing needs. The ASSERTs end just this
    // helper, not the test that called it, though the test is still marked as failed.
    static void prepare(PluginInstance& instance, int32 mode = kRealtime, int32 block = 256) {
        ProcessSetup setup{mode, kSample32, block, 48000};
        ASSERT_EQ(instance.setupProcessing(setup), kResultOk);
        ASSERT_EQ(instance.setActive(true), kResultOk);
        ASSERT_EQ(instance.setProcessing(true), kResultOk);
    }
    FixtureProbe& probe() { return fixture_.probe(); }

    FixtureAccess fixture_;
    std::shared_ptr<PluginModule> module_;
};

TEST_F(HarnessInstance, CreatesConnectsAndTearsDownCompletely) {
    const int statesSeen = probe().componentStatesSeen;
    {
        auto instance = make();
        EXPECT_EQ(probe().componentStatesSeen, statesSeen + 1) << "controller gets the processor's state";
        const auto inputs = instance->buses(kAudio, kInput);
        ASSERT_EQ(inputs.size(), 2u);
        EXPECT_EQ(inputs[0].name, "Main Input");
        EXPECT_EQ(inputs[1].name, "Sidechain");
        EXPECT_EQ(inputs[1].busType, kAux);
        EXPECT_EQ(instance->buses(kAudio, kOutput).at(0).channelCount, 2);
        EXPECT_EQ(instance->latencySamples(), static_cast<uint32>(kLatency));
        prepare(*instance);
        // Left running on purpose: shutdown must stop and deactivate first.
    }
    // The instance ended with its block. With the module released too, the plug-in must have no
    // object left alive.
    module_.reset();
    EXPECT_EQ(probe().liveObjects, 0);
}

TEST_F(HarnessInstance, OffersTheRunLoopOrWithholdsIt) {
    for (const bool offer : {true, false}) {
        SCOPED_TRACE(offer);
        // Cleared before make, because the controller looks for the run loop during creation and a
        // true from the first round would spoil the second.
        probe().controllerFoundRunLoop = false;
        auto instance = make({}, {"Test Host", offer});
        EXPECT_EQ(probe().controllerFoundRunLoop.load(), offer);
        auto& loop = instance->host().runLoop();
        EXPECT_EQ(loop.timerCount(), offer ? 1u : 0u);
        const int ticks = probe().timerTicks;
        // With the loop on offer, each pump gives the fixture's timer one tick; withheld, there is
        // no timer and the count stays.
        instance->pumpRunLoop();
        instance->pumpRunLoop();
        EXPECT_EQ(probe().timerTicks, ticks + (offer ? 2 : 0));
        instance->shutdown();
        EXPECT_EQ(loop.timerCount(), 0u) << "the controller unregisters on terminate";
    }
}

TEST_F(HarnessInstance, NegotiatesArrangementsAndSizesBuffers) {
    auto instance = make();
    SpeakerArrangement monoIn[] = {SpeakerArr::kMono, SpeakerArr::kStereo};
    SpeakerArrangement monoOut[] = {SpeakerArr::kMono};
    SpeakerArrangement stereoOut[] = {SpeakerArr::kStereo};
    // Mono in with stereo out is refused, and the layout in force before must remain. The next
    // call changes the output to mono and is accepted.
    EXPECT_EQ(instance->setBusArrangements(monoIn, stereoOut), kResultFalse);
    EXPECT_EQ(instance->busArrangement(kInput, 0), SpeakerArr::kStereo) << "refusal changes nothing";
    ASSERT_EQ(instance->setBusArrangements(monoIn, monoOut), kResultOk);
    // Prepared after the negotiation, so channel counts and buffer lengths reflect the accepted
    // layout and the 64-sample block.
    prepare(*instance, kRealtime, 64);
    EXPECT_EQ(instance->inputChannels(0), 1);
    EXPECT_EQ(instance->inputChannels(1), 2);
    EXPECT_EQ(instance->outputChannels(0), 1);
    EXPECT_EQ(instance->input(0, 0).size(), 64u);
    // A channel or bus that doesn't exist gives an empty span, so asking for one is no error.
    EXPECT_TRUE(instance->input(0, 1).empty());
    EXPECT_TRUE(instance->output(3, 0).empty());
}

TEST_F(HarnessInstance, ProcessesAudioThroughThePlugIn) {
    auto instance = make();
    prepare(*instance, kRealtime, 64);
    // A ramp from 1 to 64, negated on the right, so that a shifted sample or swapped channels
    // would show.
    for (int32 i = 0; i < 64; ++i) {
        instance->input(0, 0)[i] = static_cast<float>(i + 1);
        instance->input(0, 1)[i] = -static_cast<float>(i + 1);
    }
    ASSERT_EQ(instance->process(64), kResultOk);
    for (int32 i = 0; i < 64; ++i) {
        // The output is the input 32 samples late: index 31 is still 0, index 32 gives 1 and index
        // 63 gives 32. On the right, -0.0f compares equal to 0.0f.
        const float expected = i < kLatency ? 0.0f : static_cast<float>(i + 1 - kLatency);
        ASSERT_EQ(instance->output(0, 0)[i], expected) << i;
        ASSERT_EQ(instance->output(0, 1)[i], -expected) << i;
    }
    EXPECT_EQ(probe().lastNumSamples, 64);
    EXPECT_EQ(probe().lastProcessMode, kRealtime);
    EXPECT_EQ(instance->process(65), kInvalidArgument) << "longer than the host's buffers";
}

TEST_F(HarnessInstance, PassesSampleAccurateAutomationForOneBlockOnly) {
    auto instance = make();
    prepare(*instance, kRealtime, 64);
    auto& changes = instance->inputChanges();
    // Added out of order on purpose; the plug-in must receive offset 3 before offset 40.
    ASSERT_TRUE(changes.addPoint(kGain, 40, 0.25));
    ASSERT_TRUE(changes.addPoint(kGain, 3, 0.75));
    ASSERT_TRUE(changes.addPoint(kGain, 40, 0.5));  // replaces the point at 40
    ASSERT_EQ(instance->process(64), kResultOk);
    ASSERT_EQ(probe().gainPointCount, 2);
    EXPECT_EQ(probe().gainOffsets[0], 3);
    EXPECT_EQ(probe().gainValues[0], 0.75);
    EXPECT_EQ(probe().gainOffsets[1], 40);
    EXPECT_EQ(probe().gainValues[1], 0.5);
    // No points are added for this block, so a non-zero count would mean that the first block's
    // were passed again.
    ASSERT_EQ(instance->process(64), kResultOk);
    EXPECT_EQ(probe().gainPointCount, 0) << "automation belongs to one block";
}

TEST_F(HarnessInstance, PassesContextSilenceFlagsAndBusActivation) {
    auto instance = make();
    prepare(*instance, kRealtime, 32);
    ASSERT_EQ(instance->process(32), kResultOk);
    EXPECT_FALSE(probe().lastHadContext);
    EXPECT_EQ(probe().lastSidechainChannels, 0) << "an inactive bus comes without channels";

    ProcessContext context{};
    context.state = ProcessContext::kTempoValid;
    context.tempo = 123;
    context.sampleRate = 48000;
    instance->setProcessContext(context);
    ASSERT_EQ(instance->activateBus(kInput, 1, true), kResultOk);
    // One bit per channel: 0x3 marks both channels of the main input as silent.
    instance->setInputSilenceFlags(0, 0x3);
    ASSERT_EQ(instance->process(32), kResultOk);
    // The second block shows the advance: the position starts at 0 from the zeroed context, and
    // the block before it moved it on by 32.
    ASSERT_EQ(instance->process(32), kResultOk);
    EXPECT_TRUE(probe().lastHadContext);
    EXPECT_EQ(probe().lastTempo, 123);
    EXPECT_EQ(probe().lastProjectTime, 32) << "the context advances by each block";
    EXPECT_EQ(probe().lastSidechainChannels, 2);
    EXPECT_EQ(probe().lastInputSilence, 0x3u);
}

TEST_F(HarnessInstance, ProcessesFromAnotherThreadWithoutAllocating) {
    auto instance = make();
    prepare(*instance, kOffline, 128);  // offline: the fixture sends no packets
    // The point is added here, outside the counted stretch, so only process itself is measured.
    instance->inputChanges().addPoint(kGain, 0, 0.5);
    // Both results start at failing values, so the checks below can't pass unless the thread has
    // written them.
    std::uint64_t allocations = 1;
    tresult result = kResultFalse;
    std::thread audio([&] {
        // Arming happens inside the thread because the flag and count belong to the calling
        // thread; armed from the test's thread, it would count nothing here.
        veyra::testing::arm_this_thread(true);
        const auto before = veyra::testing::allocations_on_this_thread();
        result = instance->process(128);
        allocations = veyra::testing::allocations_on_this_thread() - before;
        veyra::testing::arm_this_thread(false);
    });
    // Joined before the results are read, as the thread writes them through references.
    audio.join();
    EXPECT_EQ(result, kResultOk);
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(probe().lastProcessMode, kOffline);
}

TEST_F(HarnessInstance, RoutesAndRecordsMessages) {
    for (const auto delivery : {MessageDelivery::direct, MessageDelivery::queued}) {
        SCOPED_TRACE(delivery == MessageDelivery::direct ? "direct" : "queued");
        InstanceOptions options;
        options.delivery = delivery;
        options.recordMessages = true;
        auto instance = make(options);
        prepare(*instance, kRealtime, 64);
        int observed = 0;
        // The observer runs when a message is sent, not when it is delivered, so it sees both
        // packets before the loop is pumped in either mode.
        instance->messages().setObserver([&](MessageDirection direction, IMessage& message) {
            observed += direction == MessageDirection::toController &&
                        std::strcmp(message.getMessageID(), "DataExchange") == 0;
        });
        const int before = probe().controllerMessages;
        ASSERT_EQ(instance->process(64), kResultOk);
        ASSERT_EQ(instance->process(64), kResultOk);
        EXPECT_EQ(observed, 2);
        // Direct delivery has reached the controller within process; queued messages wait, so the
        // count has not moved yet.
        EXPECT_EQ(probe().controllerMessages, before + (delivery == MessageDelivery::direct ? 2 : 0));
        instance->pumpRunLoop();
        // After the pump both modes agree on two: queued messages are now delivered, and direct
        // ones are not delivered again.
        EXPECT_EQ(probe().controllerMessages, before + 2);

        const auto recorded = instance->messages().recorded();
        ASSERT_EQ(instance->messages().recordedCount("DataExchange"), 2u);
        const auto* data = recorded.back().binary("Data");
        ASSERT_NE(data, nullptr);
        // Read from the recording after the blocks have finished, so the recorder must hold its
        // own bytes.
        EXPECT_EQ(data->size(), 27928u) << "the copy outlives the sender's message";
        EXPECT_GT(instance->host().messagesAllocated(), 0u);
    }
}

TEST_F(HarnessInstance, SavesAndRestoresState) {
    auto instance = make();
    const auto initial = instance->processorState();
    ASSERT_TRUE(initial.has_value());
    ASSERT_EQ(initial->size(), 8u);
    EXPECT_EQ(std::memcmp(initial->data(), "FIXT", 4), 0);

    std::vector<std::uint8_t> half = *initial;
    const float value = 0.5f;
    // The state is the four letters FIXT followed by a float, so the value goes in at byte 4. 0.5
    // is exact in a float, and the controller can be compared without a tolerance.
    std::memcpy(half.data() + 4, &value, 4);
    ASSERT_EQ(instance->setProcessorState(half), kResultOk);
    EXPECT_EQ(instance->processorState(), half);
    // The controller is given the state separately; setting the processor's state is not relied on
    // to update it.
    ASSERT_EQ(instance->setControllerComponentState(half), kResultOk);
    EXPECT_DOUBLE_EQ(instance->paramNormalized(kGain), 0.5);

    // Six bytes keep the tag but cut the float in half, so the refusal rests on the length.
    const std::vector<std::uint8_t> truncated(half.begin(), half.begin() + 6);
    EXPECT_EQ(instance->setProcessorState(truncated), kResultFalse);
    EXPECT_EQ(instance->processorState(), half) << "a refused state changes nothing";
}

TEST_F(HarnessInstance, DrivesTheController) {
    auto instance = make();
    ASSERT_EQ(instance->parameterCount(), 3);
    // Names match whatever their case, but in full: "Gai" further down finds nothing.
    const auto gain = instance->findParameter("gAIN");
    ASSERT_TRUE(gain.has_value());
    EXPECT_EQ(gain->id, kGain);
    EXPECT_EQ(gain->units, "%");
    EXPECT_FALSE(instance->findParameter("Gai").has_value());

    EXPECT_EQ(instance->paramStringByValue(kGain, 0.25), "25.0%");
    EXPECT_EQ(instance->paramValueByString(kGain, "40%"), 0.4);
    EXPECT_FALSE(instance->paramValueByString(kGain, "loud").has_value());
    // Texts are turned into normalized values, so the named choice "hard" comes back as 1.0.
    EXPECT_EQ(instance->paramValueByString(1001, "hard"), 1.0);
    EXPECT_EQ(instance->setParamNormalized(kGain, 0.3), kResultOk);
    EXPECT_DOUBLE_EQ(instance->paramNormalized(kGain), 0.3);
}

TEST_F(HarnessInstance, CreatesViewsAndAnswersTheirFrame) {
    auto instance = make();
    EXPECT_FALSE(instance->createView("other"));
    auto view = instance->createView("editor");
    ASSERT_TRUE(view);
    // The fixture's view asks for a new size as soon as it gets a frame, so one request is already
    // recorded on the next line.
    ASSERT_EQ(view->setFrame(&instance->plugFrame()), kResultOk);
    ASSERT_EQ(instance->plugFrame().resizeRequests().size(), 1u);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), 1000) << "the frame answered the request with onSize";
    void* loop = nullptr;
    // A view on Linux finds the run loop by asking its frame for it. The query adds a reference,
    // which the next line gives back.
    EXPECT_EQ(instance->plugFrame().queryInterface(Linux::IRunLoop_iid, &loop), kResultOk);
    static_cast<FUnknown*>(loop)->release();
    // The frame belongs to the instance, so the view lets go of it before both are destroyed.
    view->setFrame(nullptr);
}

}  // namespace
