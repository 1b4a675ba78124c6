// The delay the host compensates must be the delay the audio really has, at
// every rate and every quality the engine can run.
#include <gtest/gtest.h>

#include "bundle_host.h"
#include "params/parameter_catalogue.h"

namespace {

using namespace veyra::kest;
using namespace veyra::kest::testing;
using namespace Steinberg;

// Renders an impulse through 48 combinations of rate, oversampling and resolution and checks that
// its peak lands at the input position plus the reported latency. Each combination gets a new
// instance, whose state is restored before set-up and whose latency is read once it is running.
// The impulse sits at sample 64, so the peak is expected at 64 + 2048 = 2112 for the lower rates
// and at 64 + 4096 = 4160 for the higher ones.
TEST(Latency, AnImpulseComesOutExactlyTheReportedLatencyLater) {
    auto module = loadBundle();
    constexpr std::size_t kAt = 64;
    for (const double rate : {44100.0, 48000.0, 88200.0, 96000.0}) {
        for (int oversample = 0; oversample <= 2; ++oversample) {
            for (int resolution = 0; resolution <= 3; ++resolution) {
                SCOPED_TRACE(::testing::Message() << rate << " Hz, oversample " << oversample << ", resolution "
                                                  << resolution);
                RawState raw{};
                std::copy_n(factory_raw_state(), kParameterCount, raw.begin());
                raw[param::kOversample] = static_cast<float>(oversample);
                raw[param::kResolution] = static_cast<float>(resolution);
                auto instance = veyra::harness::PluginInstance::create(module);
                // Restored before set-up, so the engine is prepared once, at this quality.
                ASSERT_EQ(instance->setProcessorState(encodeState(raw)), kResultOk);
                ASSERT_EQ(instance->setupProcessing({Vst::kRealtime, Vst::kSample32, 1024, rate}), kResultOk);
                ASSERT_EQ(instance->setActive(true), kResultOk);
                ASSERT_EQ(instance->setProcessing(true), kResultOk);
                const uint32 latency = instance->latencySamples();
                // The latency follows the rate alone, so changing quality does not shift the
                // plug-in's timing in the host.
                EXPECT_EQ(latency, rate >= 88200.0 ? 4096u : 2048u);

                // The extra 512 samples leave room behind the expected peak, so that a late
                // impulse is found at its wrong position and not cut off.
                const auto x = impulse(latency + kAt + 512, kAt);
                const Channels out = render(*instance, {x, x}, 1024);
                for (const auto& channel : out) {
                    EXPECT_EQ(peakIndex(channel), kAt + latency);
                    // Checks the height too: a peak in the right place but smeared or scaled would
                    // fail.
                    EXPECT_NEAR(channel[kAt + latency], 1.0f, 0.05f);
                }
                // Confirms that the restored choice is still in force, so the figures above belong
                // to the combination named in the trace.
                EXPECT_EQ(processorRaw(*instance)[param::kOversample], static_cast<float>(oversample));
            }
        }
    }
}

}  // namespace
