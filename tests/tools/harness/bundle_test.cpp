// The real bundle, loaded and negotiated exactly as a host does.
#include "tools/harness/plugin_instance.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace veyra::harness;
using namespace Steinberg;
using namespace Steinberg::Vst;

// Loads the bundle anew before each test; instances are then created from module_ inside the
// tests.
class HarnessBundle : public ::testing::Test {
protected:
    void SetUp() override {
        // The false makes the pointer take over the reference the new object starts with. Adding
        // another would keep the context alive for good.
        module_ = PluginModule::load(VEYRA_PLUGIN_BINARY, IPtr<HostContext>(new HostContext, false));
    }
    std::shared_ptr<PluginModule> module_;
};

TEST_F(HarnessBundle, ListsTheProcessorAndTheController) {
    EXPECT_EQ(module_->factoryInfo().vendor, "Veyra");
    EXPECT_EQ(module_->factoryInfo().flags, PFactoryInfo::kUnicode);
    // An ASSERT, because the next lines index the list; the order, processor before controller, is
    // part of what is checked.
    ASSERT_EQ(module_->classes().size(), 2u);
    const auto& processor = module_->classes()[0];
    const auto& controller = module_->classes()[1];
    EXPECT_EQ(processor.category, "Audio Module Class");
    EXPECT_EQ(processor.name, "Veyra Lumetta(e)");
    EXPECT_EQ(processor.subCategories, "Fx|Dynamics");
    EXPECT_EQ(processor.classFlags, 1u);
    EXPECT_EQ(processor.cardinality, PClassInfo::kManyInstances);
    EXPECT_EQ(controller.category, "Component Controller Class");
    EXPECT_EQ(controller.name, "Veyra Lumetta(e) Controller");
    EXPECT_EQ(controller.classFlags, 0u);
    EXPECT_NE(processor.cid, controller.cid);
}

TEST_F(HarnessBundle, DeclaresBusesAndNegotiatesLayouts) {
    auto instance = PluginInstance::create(module_);
    const auto inputs = instance->buses(kAudio, kInput);
    const auto outputs = instance->buses(kAudio, kOutput);
    ASSERT_EQ(inputs.size(), 2u);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(inputs[0].name, "Main Input");
    EXPECT_EQ(inputs[1].name, "Sidechain");
    EXPECT_EQ(inputs[1].busType, kAux);
    EXPECT_EQ(outputs[0].name, "Main Output");

    struct Layout {
        SpeakerArrangement main, sidechain;
        tresult expected;
    };
    // A mono main bus accepts a stereo sidechain, but a stereo main bus refuses a mono one. The
    // refused pair comes last, and all four rows run on the same instance, so each is proposed on
    // top of what the rows before it left.
    const Layout layouts[] = {
        {SpeakerArr::kStereo, SpeakerArr::kStereo, kResultOk},
        {SpeakerArr::kMono, SpeakerArr::kMono, kResultOk},
        {SpeakerArr::kMono, SpeakerArr::kStereo, kResultOk},
        {SpeakerArr::kStereo, SpeakerArr::kMono, kResultFalse},
    };
    for (const auto& layout : layouts) {
        SpeakerArrangement in[] = {layout.main, layout.sidechain};
        // The output is offered the same arrangement as the main input, so the rows vary just the
        // main layout and the sidechain.
        SpeakerArrangement out[] = {layout.main};
        EXPECT_EQ(instance->setBusArrangements(in, out), layout.expected)
            << layout.main << "/" << layout.sidechain;
    }
}

TEST_F(HarnessBundle, ReportsLatencyPerRateAndRefusesOtherRates) {
    struct Rate {
        double hz;
        tresult setup;
        uint32 latency;
    };
    // Latency doubles along with the rate, so the delay in time stays the same within each family:
    // 2048 / 48000 and 4096 / 96000 are both about 42.7 ms. The 0 in the refused rows is a filler
    // and is not compared.
    const Rate rates[] = {{44100, kResultOk, 2048}, {48000, kResultOk, 2048}, {88200, kResultOk, 4096},
                          {96000, kResultOk, 4096}, {32000, kResultFalse, 0},  {192000, kResultFalse, 0}};
    for (const auto& rate : rates) {
        SCOPED_TRACE(rate.hz);
        // A fresh instance for each rate, so that the 2048 expected before set-up is the starting
        // value and not a leftover from the previous rate.
        auto instance = PluginInstance::create(module_);
        EXPECT_EQ(instance->latencySamples(), 2048u) << "before set-up";
        ProcessSetup setup{kRealtime, kSample32, 512, rate.hz};
        ASSERT_EQ(instance->setupProcessing(setup), rate.setup);
        if (rate.setup == kResultOk) {
            EXPECT_EQ(instance->latencySamples(), rate.latency);
            ASSERT_EQ(instance->setActive(true), kResultOk);
            // Asked again after activation, since the value given after set-up must still hold
            // once the plug-in is active.
            EXPECT_EQ(instance->latencySamples(), rate.latency);
        }
    }
}

TEST_F(HarnessBundle, PublishesFiftySevenParametersAndATwoHundredFortyByteState) {
    auto instance = PluginInstance::create(module_);
    const auto parameters = instance->parameters();
    ASSERT_EQ(parameters.size(), 57u);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        // Ids run without a gap in list order, so 57 parameters take 1000 to 1056. A parameter
        // inserted in the middle would shift the ids after it and fail here.
        EXPECT_EQ(parameters[i].id, 1000 + i);
        EXPECT_FALSE(parameters[i].title.empty());
        // The default value of each parameter must have a display text.
        EXPECT_TRUE(instance->paramStringByValue(parameters[i].id, parameters[i].defaultNormalizedValue).has_value());
    }
    const auto state = instance->processorState();
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->size(), 240u);
    // Both sides are optionals, so this compares the bytes as well as the presence of a state.
    EXPECT_EQ(instance->controllerState(), state) << "the controller's state is the same block";
}

// Display packets travel as host messages; the plug-in sends them from a
// run-loop timer, so they arrive as the host pumps its loop.
TEST_F(HarnessBundle, DeliversDisplayPacketsThroughTheRunLoop) {
    InstanceOptions options;
    options.recordMessages = true;
    auto instance = PluginInstance::create(module_, options);
    ProcessSetup setup{kRealtime, kSample32, 512, 48000};
    ASSERT_EQ(instance->setupProcessing(setup), kResultOk);
    ASSERT_EQ(instance->setActive(true), kResultOk);
    ASSERT_EQ(instance->setProcessing(true), kResultOk);
    // Sent before the first block, so the packet count below covers the whole run.
    ASSERT_EQ(instance->sendToProcessor("Veyra.KestCurrent.SpectrumEnable", {{"enabled", std::int64_t{1}}}),
              kResultOk);
    for (int block = 0; block < 60; ++block) {
        for (int32 c = 0; c < 2; ++c) {
            auto in = instance->input(0, c);
            for (std::size_t i = 0; i < in.size(); ++i) {
                // A repeating 13-step pattern between -0.5 and about 0.42, shifted by one step per
                // block, so the input is not silence. Both channels get the same samples.
                in[i] = ((i * 7 + static_cast<std::size_t>(block)) % 13) / 13.0f - 0.5f;
            }
        }
        ASSERT_EQ(instance->process(512), kResultOk);
        // Pumped after each block, because the packets are sent from a timer on this loop and
        // would not arrive from processing alone.
        instance->pumpRunLoop();
    }
    // Starting at 0 with a strict comparison means the first packet must carry at least 1, and a
    // repeated or reordered packet fails.
    std::uint64_t lastSequence = 0;
    std::size_t packets = 0;
    for (const auto& message : instance->messages().recorded()) {
        // The recording also holds traffic in the other direction, such as the SpectrumEnable
        // message sent above.
        if (message.id != "DataExchange" || message.direction != MessageDirection::toController) {
            continue;
        }
        const auto* data = message.binary("Data");
        ASSERT_NE(data, nullptr);
        // Checked before the copies below, which read up to byte 24. memcpy takes the fields out
        // without asking anything of the buffer's alignment.
        ASSERT_GE(data->size(), 27928u);
        std::uint32_t version = 0;
        std::uint64_t sequence = 0;
        std::memcpy(&version, data->data(), 4);
        std::memcpy(&sequence, data->data() + 16, 8);
        EXPECT_EQ(version, 1u);
        EXPECT_GT(sequence, lastSequence);
        lastSequence = sequence;
        ++packets;
    }
    // 30 720 samples at 48 kHz: one packet per 800 samples.
    EXPECT_GE(packets, 30u);
    // 30 720 / 800 is 38.4, so 39 is the count rounded up; the lower bound of 30 leaves room for
    // packets that were not sent in time.
    EXPECT_LE(packets, 39u);
    // Shut down by hand while the module still holds the host, so that its run loop can be asked
    // for leftover timers.
    instance->shutdown();
    EXPECT_EQ(module_->host().runLoop().timerCount(), 0u) << "timers outlived the instance";
}

TEST_F(HarnessBundle, TheEditorViewAsksForPacketsWhileItLives) {
    InstanceOptions options;
    options.recordMessages = true;
    auto instance = PluginInstance::create(module_, options);
    // An unknown view name gives no view and must not switch the packets on either.
    EXPECT_FALSE(instance->createView("editor2"));
    EXPECT_EQ(instance->messages().recordedCount("Veyra.KestCurrent.SpectrumEnable"), 0u);

    auto view = instance->createView("editor");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported("NSView"), kResultFalse);
    // Counts the recorded SpectrumEnable messages whose "enabled" equals the argument. A message
    // without that integer yields a null pointer and is not counted.
    const auto switches = [&](std::int64_t enabled) {
        std::size_t n = 0;
        for (const auto& m : instance->messages().recorded()) {
            const std::int64_t* value = m.integer("enabled");
            n += m.id == "Veyra.KestCurrent.SpectrumEnable" && value != nullptr && *value == enabled ? 1 : 0;
        }
        return n;
    };
    EXPECT_EQ(switches(1), 1u);
    // Drops the test's reference to the view; the switch-off message must be recorded by the time
    // this returns, as the loop is not pumped in between.
    view = nullptr;
    EXPECT_EQ(switches(0), 1u) << "the last editor gone switches the packets off";
}

}  // namespace
