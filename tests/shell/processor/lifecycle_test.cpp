// Bus negotiation, set-up refusals, latency and the state of a fresh
// processor, and the call orders hosts are known to use.
#include <gtest/gtest.h>

#include "bundle_host.h"
#include "params/parameter_catalogue.h"

namespace {

using namespace veyra::kest;
using namespace veyra::kest::testing;
using namespace Steinberg;
using namespace Steinberg::Vst;

// Checks what the processor answers a host before, during and after set-up, mostly without looking
// at audio. SetUp loads the plug-in module and create() makes an instance from it that is not yet
// set up, so a test calls setupProcessing, setActive and setProcessing itself and can compare
// answers between those steps. The last test uses startInstance instead, because it begins with a
// processor that is ready to play. Refusals are checked together with what must survive them: bus
// layouts and latency have to read as they did before.
class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override { module_ = loadBundle(); }
    std::unique_ptr<veyra::harness::PluginInstance> create() { return veyra::harness::PluginInstance::create(module_); }
    // Held by the fixture so that it outlives the instances, which are locals of the test bodies
    // and are destroyed first.
    std::shared_ptr<veyra::harness::PluginModule> module_;
};

TEST_F(Lifecycle, DeclaresTwoInputsAndOneOutput) {
    auto instance = create();
    const auto inputs = instance->buses(kAudio, kInput);
    const auto outputs = instance->buses(kAudio, kOutput);
    ASSERT_EQ(inputs.size(), 2u);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(inputs[0].name, "Main Input");
    EXPECT_EQ(inputs[0].busType, kMain);
    EXPECT_EQ(inputs[0].channelCount, 2);
    EXPECT_EQ(inputs[0].flags, BusInfo::kDefaultActive);
    EXPECT_EQ(inputs[1].name, "Sidechain");
    EXPECT_EQ(inputs[1].busType, kAux);
    EXPECT_EQ(inputs[1].channelCount, 2);
    // Zero flags mean the sidechain is not active by default, unlike the two main buses; a host
    // has to activate it.
    EXPECT_EQ(inputs[1].flags, 0u);
    EXPECT_EQ(outputs[0].name, "Main Output");
    EXPECT_EQ(outputs[0].busType, kMain);
    EXPECT_EQ(outputs[0].flags, BusInfo::kDefaultActive);
    EXPECT_TRUE(instance->buses(kEvent, kInput).empty());
    EXPECT_EQ(instance->tailSamples(), 0u);
}

TEST_F(Lifecycle, AcceptsMonoOrStereoLayoutsExceptAMonoKeyForStereo) {
    using namespace SpeakerArr;
    struct Case {
        const char* name;
        std::vector<SpeakerArrangement> in, out;
        tresult expected;
    };
    const Case cases[] = {
        {"stereo/stereo", {kStereo, kStereo}, {kStereo}, kResultOk},
        {"mono/mono", {kMono, kMono}, {kMono}, kResultOk},
        {"mono main, stereo key", {kMono, kStereo}, {kMono}, kResultOk},
        {"stereo main, mono key", {kStereo, kMono}, {kStereo}, kResultFalse},
        {"output differs from input", {kStereo, kStereo}, {kMono}, kResultFalse},
        {"surround main", {k51, kStereo}, {k51}, kResultFalse},
        {"surround key", {kStereo, k51}, {kStereo}, kResultFalse},
        {"empty key", {kStereo, kEmpty}, {kStereo}, kResultFalse},
        {"no sidechain entry", {kStereo}, {kStereo}, kResultFalse},
        {"three inputs", {kStereo, kStereo, kStereo}, {kStereo}, kResultFalse},
        {"two outputs", {kStereo, kStereo}, {kStereo, kStereo}, kResultFalse},
    };
    for (const auto& c : cases) {
        // A new instance per row: a layout accepted earlier, such as mono/mono, would otherwise
        // still be in place when a later refusal is compared with the stereo default.
        auto instance = create();
        auto in = c.in;
        auto out = c.out;
        EXPECT_EQ(instance->setBusArrangements(in, out), c.expected) << c.name;
        // An accepted row must read back as requested; a refused one must leave stereo everywhere.
        // For "stereo main, mono key" input 1 has to report kStereo, not the kMono it was offered.
        // The output is compared with main because accepted layouts use the same arrangement for
        // both.
        const auto main = c.expected == kResultOk ? c.in[0] : kStereo;
        const auto key = c.expected == kResultOk ? c.in[1] : kStereo;
        EXPECT_EQ(instance->busArrangement(kInput, 0), main) << c.name;
        EXPECT_EQ(instance->busArrangement(kInput, 1), key) << c.name;
        EXPECT_EQ(instance->busArrangement(kOutput, 0), main) << c.name;
    }
    auto instance = create();
    // The counts 2 and 1 match the declared buses, so the null arrays are the one reason left to
    // refuse.
    EXPECT_EQ(instance->processor()->setBusArrangements(nullptr, 2, nullptr, 1), kResultFalse);
}

TEST_F(Lifecycle, SetUpTakesOnlyFloatSamplesTheFourRatesAndABlockSize) {
    auto instance = create();
    EXPECT_EQ(instance->processor()->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(instance->processor()->canProcessSampleSize(kSample64), kResultFalse);

    struct Case {
        const char* name;
        ProcessSetup setup;
        tresult expected;
    };
    const Case cases[] = {
        {"44.1 kHz", {kRealtime, kSample32, 512, 44100.0}, kResultOk},
        {"48 kHz", {kRealtime, kSample32, 512, 48000.0}, kResultOk},
        {"88.2 kHz", {kRealtime, kSample32, 512, 88200.0}, kResultOk},
        {"96 kHz", {kRealtime, kSample32, 512, 96000.0}, kResultOk},
        {"32 kHz", {kRealtime, kSample32, 512, 32000.0}, kResultFalse},
        {"192 kHz", {kRealtime, kSample32, 512, 192000.0}, kResultFalse},
        {"47999.9 Hz", {kRealtime, kSample32, 512, 47999.9}, kResultFalse},
        {"64-bit samples", {kRealtime, kSample64, 512, 48000.0}, kResultFalse},
        {"block size 0", {kRealtime, kSample32, 0, 48000.0}, kResultFalse},
        {"negative block size", {kRealtime, kSample32, -1, 48000.0}, kResultFalse},
    };
    // One instance takes the whole table, so set-ups follow each other without activation in
    // between, and the refusals come after four accepted rates. The 47999.9 row shows that a rate
    // is not rounded to the nearest accepted one.
    for (const auto& c : cases) EXPECT_EQ(instance->setupProcessing(c.setup), c.expected) << c.name;
}

TEST_F(Lifecycle, ReportsTheFrameLengthAsLatencyBeforeAndAfterPreparation) {
    struct Case {
        double rate;
        uint32 latency;
    };
    // The frame doubles with the rate and so keeps its duration: 2048 / 48000 and 4096 / 96000 are
    // both about 42.7 ms.
    for (const Case c : {Case{44100.0, 2048}, Case{48000.0, 2048}, Case{88200.0, 4096}, Case{96000.0, 4096}}) {
        auto instance = create();
        EXPECT_EQ(instance->latencySamples(), 2048u) << "the 48 kHz default before any set-up";
        ASSERT_EQ(instance->setupProcessing({kRealtime, kSample32, 256, c.rate}), kResultOk);
        // The new value must be there as soon as set-up returns, before activation: at 96 kHz it
        // goes from 2048 to 4096 here.
        EXPECT_EQ(instance->latencySamples(), c.latency) << c.rate;
        ASSERT_EQ(instance->setActive(true), kResultOk);
        EXPECT_EQ(instance->latencySamples(), c.latency) << c.rate;
        // A refused rate leaves the prepared engine and its latency alone.
        EXPECT_EQ(instance->setupProcessing({kRealtime, kSample32, 256, 32000.0}), kResultFalse);
        EXPECT_EQ(instance->latencySamples(), c.latency) << c.rate;
    }
}

TEST_F(Lifecycle, AFreshProcessorSavesTheFactoryValues) {
    auto instance = create();
    const RawState raw = processorRaw(*instance);
    for (std::size_t i = 0; i < kParameterCount; ++i) EXPECT_EQ(raw[i], factory_raw_state()[i]) << i;
}

TEST_F(Lifecycle, InitializeAgainAfterTerminateOnTheSameObject) {
    auto instance = create();
    IComponent* component = instance->component();
    ASSERT_EQ(instance->setupProcessing({kRealtime, kSample32, 256, 48000.0}), kResultOk);
    ASSERT_EQ(component->setActive(true), kResultOk);
    ASSERT_EQ(component->setActive(false), kResultOk);
    ASSERT_EQ(component->terminate(), kResultOk);
    // A second initialize on an object that has already been active: buses added on top of old
    // ones would give 4 inputs and 2 outputs below.
    ASSERT_EQ(component->initialize(&instance->host()), kResultOk);
    EXPECT_EQ(instance->buses(kAudio, kInput).size(), 2u) << "buses are declared once, not twice";
    EXPECT_EQ(instance->buses(kAudio, kOutput).size(), 1u);
    ASSERT_EQ(instance->setupProcessing({kRealtime, kSample32, 256, 48000.0}), kResultOk);
    ASSERT_EQ(instance->setActive(true), kResultOk);
    ASSERT_EQ(instance->setProcessing(true), kResultOk);
    EXPECT_EQ(instance->process(256), kResultOk);
}

TEST_F(Lifecycle, EveryActivationAndProcessingTransitionKeepsWorking) {
    auto instance = startInstance(module_, {});
    const auto main = Channels{noise(1024, 1, 0.5f), noise(1024, 2, 0.5f)};
    const auto run = [&] { render(*instance, main, 256); };
    // Each state change must leave a processor that still takes blocks.
    const std::vector<std::pair<bool, bool>> steps = {
        {true, false}, {true, true}, {true, true}, {true, false}, {true, false}, {false, false},
        {false, false}, {true, false}, {true, true}, {false, false}, {true, true},
    };
    for (const auto& [active, processing] : steps) {
        // Processing stops before a deactivation and starts after an activation, so going from
        // {true, true} to {false, false} runs setProcessing(false), then setActive(false). A
        // repeated pair asks for a state the processor is already in.
        if (!processing) {
            ASSERT_EQ(instance->setProcessing(false), kResultOk);
        }
        ASSERT_EQ(instance->setActive(active), kResultOk);
        if (active && processing) {
            ASSERT_EQ(instance->setProcessing(true), kResultOk);
        }
        // Blocks are rendered even for {true, false}, active with processing off. On failure the
        // two flags print as digits, "10" for that pair.
        if (active) {
            ASSERT_NO_THROW(run()) << active << processing;
        }
    }
}

}  // namespace
