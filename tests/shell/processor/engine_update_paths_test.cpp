// Which update path a parameter change takes: a parameters-only update, a
// table rebuild, or a full preparation. The counts are not visible through
// the module, so this one test drives the shell library's processor
// in-process, with host-made buffers and automation.
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "params/normalized_mapping.h"
#include "params/parameter_catalogue.h"
#include "shell/processor/processor.h"
#include "tools/harness/host_context.h"
#include "tools/harness/parameter_changes.h"

namespace {

using namespace veyra::kest;
using namespace Steinberg;
using namespace Steinberg::Vst;

// Drives one processor through whole blocks and reads its update counters before and after each
// change. The fixture initialises, sets up, activates and starts the processor in that order, then
// runs one block so that first-block work stays out of the counts. A change is queued by automate,
// delivered by block and cleared afterwards. The processor lives for the whole test, so the
// changes pile up from row to row.
constexpr int32 kBlock = 256;

class EngineUpdatePaths : public ::testing::Test {
protected:
    void SetUp() override {
        // The false tells IPtr not to add a reference: it takes over the one that new created, and
        // the context is freed with the fixture.
        host_ = IPtr<veyra::harness::HostContext>(new veyra::harness::HostContext, false);
        // Held as a raw pointer with the single reference from new, which TearDown gives back
        // through release.
        processor_ = new Processor;
        ASSERT_EQ(processor_->initialize(host_), kResultOk);
        ProcessSetup setup{kRealtime, kSample32, kBlock, 48000.0};
        ASSERT_EQ(processor_->setupProcessing(setup), kResultOk);
        ASSERT_EQ(processor_->setActive(true), kResultOk);
        ASSERT_EQ(processor_->setProcessing(true), kResultOk);
        for (auto& channel : samples_) channel.assign(kBlock, 0.0f);
        // Taken after the vectors have their final size, because a later reallocation would leave
        // these pointers dangling.
        for (std::size_t c = 0; c < 6; ++c) pointers_[c] = samples_[c].data();
        ASSERT_EQ(block(), kResultOk);
    }
    // Undoes the set-up in reverse order. The release comes last because the calls before it still
    // need the object.
    void TearDown() override {
        processor_->setProcessing(false);
        processor_->setActive(false);
        processor_->terminate();
        processor_->release();
    }

    // Processes one block of silence with main input, sidechain and output all present. The bus
    // structures live on the stack, which is enough because the call is synchronous.
    tresult block() {
        std::array<AudioBusBuffers, 2> inputs{};
        inputs[0].numChannels = 2;
        inputs[0].channelBuffers32 = &pointers_[0];
        inputs[1].numChannels = 2;
        inputs[1].channelBuffers32 = &pointers_[2];
        AudioBusBuffers output{};
        output.numChannels = 2;
        output.channelBuffers32 = &pointers_[4];
        ProcessData data;
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = kBlock;
        data.numInputs = 2;
        data.numOutputs = 1;
        data.inputs = inputs.data();
        data.outputs = &output;
        data.inputParameterChanges = &changes_;
        const tresult result = processor_->process(data);
        // Empties the queue whatever the result was, so a change reaches one block and is not sent
        // again with the next.
        changes_.clear();
        return result;
    }

    // Hosts address parameters by id, here 1000 plus the index, and send values scaled to 0..1, so
    // the raw value is converted first. A failed conversion returns from this helper alone, and
    // the caller carries on.
    void automate(std::size_t index, float raw) {
        double normalized = 0.0;
        ASSERT_TRUE(raw_to_normalized(index, raw, normalized)) << index;
        changes_.addPoint(static_cast<ParamID>(1000 + index), 0, normalized);
    }

    IPtr<veyra::harness::HostContext> host_;
    Processor* processor_ = nullptr;
    // Channels 0 and 1 are the main input, 2 and 3 the sidechain, 4 and 5 the output.
    std::array<std::vector<float>, 6> samples_;
    std::array<float*, 6> pointers_{};
    veyra::harness::ParameterChanges changes_;
};

enum class Path { parametersOnly, rebuild, preparation };

TEST_F(EngineUpdatePaths, EachChangeTakesTheCheapestSufficientPath) {
    struct Case {
        const char* name;
        std::size_t index;
        float raw;
        Path path;
    };
    // Order matters when adding rows: earlier values stay in force, so the rebuild rows run with
    // Bypass and Host Bypass already on and still expect a rebuild. A row must also set a value
    // different from the current one, or there is no change to count.
    const Case cases[] = {
        {"Depth", param::kDepth, -6.0f, Path::parametersOnly},
        {"Mix", param::kMix, 50.0f, Path::parametersOnly},
        {"Trim", param::kTrim, 3.0f, Path::parametersOnly},
        {"Input Trim", param::kInputTrim, -3.0f, Path::parametersOnly},
        {"Delta", param::kDelta, 1.0f, Path::parametersOnly},
        {"Bypass", param::kBypass, 1.0f, Path::parametersOnly},
        {"Stereo Link", param::kStereoLink, 40.0f, Path::parametersOnly},
        {"Stereo Mode", param::kStereoMode, 1.0f, Path::parametersOnly},
        {"Sidechain", param::kSidechain, 1.0f, Path::parametersOnly},
        {"Band Solo On", param::kBandSoloOn, 1.0f, Path::parametersOnly},
        {"Host Bypass", param::kHostBypass, 1.0f, Path::parametersOnly},
        {"Band2 Freq", param::band_freq(1), 3100.0f, Path::rebuild},
        {"Mode", param::kMode, 1.0f, Path::rebuild},
        {"Sharpness", param::kSharpness, 7.0f, Path::rebuild},
        {"Attack", param::kAttack, 3.0f, Path::rebuild},
        {"High Cut Slope", param::kHighCutSlope, 3.0f, Path::rebuild},
        {"Oversample", param::kOversample, 1.0f, Path::preparation},
        {"Resolution", param::kResolution, 2.0f, Path::preparation},
    };
    for (const auto& c : cases) {
        // Counters run on through the test, so differences between two snapshots are compared and
        // not totals.
        const auto before = processor_->engineUpdateCounts();
        automate(c.index, c.raw);
        ASSERT_EQ(block(), kResultOk) << c.name;
        const auto after = processor_->engineUpdateCounts();
        // The three checks together demand exactly one path: a rebuild must not count as a
        // parameters-only update too, nor a preparation as a rebuild.
        EXPECT_EQ(after.parametersOnly - before.parametersOnly, c.path == Path::parametersOnly ? 1u : 0u) << c.name;
        EXPECT_EQ(after.rebuilds - before.rebuilds, c.path == Path::rebuild ? 1u : 0u) << c.name;
        EXPECT_EQ(after.preparations - before.preparations, c.path == Path::preparation ? 1u : 0u) << c.name;
    }
    const auto settled = processor_->engineUpdateCounts();
    // The queue was cleared by the last row's block, so this one carries an empty change list.
    ASSERT_EQ(block(), kResultOk);
    const auto idle = processor_->engineUpdateCounts();
    EXPECT_EQ(idle.parametersOnly + idle.rebuilds + idle.preparations,
              settled.parametersOnly + settled.rebuilds + settled.preparations)
        << "a block without changes updates nothing";
}

}  // namespace
