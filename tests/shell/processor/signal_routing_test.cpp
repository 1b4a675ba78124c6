// Where each output sample comes from: host bypass, the sidechain key, the
// key listen in both stereo modes, and inputs the host marks or spoils.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "bundle_host.h"
#include "params/parameter_catalogue.h"

namespace {

using namespace veyra::kest;
using namespace veyra::kest::testing;
using namespace Steinberg;
using namespace Steinberg::Vst;

// Renders known signals and compares the output with a reference built from the same signals,
// shifted by the latency. SetUp loads the module, start() gives an instance ready to play, raw
// edits or automation choose the route, and render() then pushes the blocks through. An instance
// renders just once, so its delay line holds nothing from an earlier run. Comparisons are exact
// where samples should merely be passed on or averaged, and use a tolerance where the signal goes
// through the core or through mid/side.
constexpr std::size_t kFrame = 2048;  // latency at 48 kHz

class Routing : public ::testing::Test {
protected:
    void SetUp() override { module_ = loadBundle(); }
    std::unique_ptr<veyra::harness::PluginInstance> start(HostSetup setup = {}) {
        return startInstance(module_, setup);
    }
    std::shared_ptr<veyra::harness::PluginModule> module_;
};

TEST_F(Routing, HostBypassGivesTheInputOneFrameLater) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, float>> edits;
    };
    const Case cases[] = {
        {"plain", {}},
        {"band 3 soloed", {{param::kBandSoloOn, 1.0f}, {param::kSelectedBand, 3.0f}}},
        {"low cut soloed", {{param::kBandSoloOn, 1.0f}, {param::kSelectedBand, 0.0f}}},
        {"key listened", {{param::kSidechainSoloOn, 1.0f}}},
        {"mid/side with delta", {{param::kStereoMode, 1.0f}, {param::kDelta, 1.0f}}},
    };
    const std::size_t length = 3 * kFrame;
    const Channels main{noise(length, 3, 0.7f), noise(length, 4, 0.7f)};
    const Channels side{noise(length, 5, 0.7f), noise(length, 6, 0.7f)};
    for (const auto& c : cases) {
        auto instance = start();
        automate(*instance, param::kHostBypass, 1.0f);
        for (const auto& [index, value] : c.edits) ASSERT_EQ(sendRawEdit(*instance, index, value), kResultOk);
        // Blocks of 500 do not divide the 2048-sample frame (4 * 500 + 48), so the delay has to
        // hold across block boundaries. The sidechain gets its own noise, which would break the
        // exact comparison if it leaked into the output.
        const Channels out = render(*instance, main, 500, &side);
        for (std::size_t ch = 0; ch < 2; ++ch)
            EXPECT_EQ(out[ch], delayed(main[ch], kFrame)) << c.name << ", channel " << ch;
    }
}

TEST_F(Routing, NonFiniteAndSilencedInputReachesTheDryPathAsZero) {
    auto instance = start();
    automate(*instance, param::kHostBypass, 1.0f);
    std::vector<float> left = noise(kFrame + 512, 7, 0.5f);
    left[10] = std::numeric_limits<float>::quiet_NaN();
    left[11] = std::numeric_limits<float>::infinity();
    left[12] = -std::numeric_limits<float>::infinity();
    const std::vector<float> right(left.size(), 0.25f);  // flagged silent below: must not be heard
    // Bit 1 is the second channel of bus 0. Its buffer holds 0.25 throughout, so the zeros
    // expected in out[1] have to come from the flag.
    instance->setInputSilenceFlags(0, 0b10);
    const Channels out = render(*instance, {left, right}, 512);
    std::vector<float> expected = left;
    // Just these three samples change, at output positions 2058 to 2060; their neighbours 9 and 13
    // must come through bit for bit.
    expected[10] = expected[11] = expected[12] = 0.0f;
    EXPECT_EQ(out[0], delayed(expected, kFrame));
    EXPECT_EQ(out[1], std::vector<float>(left.size(), 0.0f));
    // The output is not flagged silent, although its second channel holds nothing but zeros.
    EXPECT_EQ(instance->outputSilenceFlags(0), 0u);
}

// A steady sine in quiet noise: the detector cuts it when it keys on it.
Channels resonantInput(std::size_t length) {
    auto tone = sine(length, 1000.0, 48000.0, 0.5f);
    const auto hiss = noise(length, 8, 0.01f);
    for (std::size_t i = 0; i < length; ++i) tone[i] += hiss[i];
    return {tone, tone};
}

TEST_F(Routing, ARequestedButUnconnectedSidechainKeysNothing) {
    const std::size_t length = 6 * kFrame;
    const Channels main = resonantInput(length);
    const Channels silentKey{std::vector<float>(length, 0.0f), std::vector<float>(length, 0.0f)};

    auto own = start();
    const Channels selfKeyed = render(*own, main, 512);

    auto unconnected = start();
    ASSERT_EQ(unconnected->activateBus(kInput, 1, false), kResultOk);
    automate(*unconnected, param::kSidechain, 1.0f);
    const Channels unkeyed = render(*unconnected, main, 512);

    auto silent = start();
    automate(*silent, param::kSidechain, 1.0f);
    const Channels silentKeyed = render(*silent, main, 512, &silentKey);

    EXPECT_EQ(unkeyed, silentKeyed) << "no sidechain bus keys like a silent one";
    const auto reference = delayed(main[0], kFrame);
    // Skips the 2048 samples of latency and one frame more, which leaves 8192 of the 12288 samples
    // to compare.
    const std::size_t settled = 2 * kFrame;
    EXPECT_LT(maxAbsDifference(unkeyed[0], reference, settled), 1e-3f) << "nothing removed without a key";
    // 0.05 is a tenth of the sine's 0.5 amplitude. This gives the check above its meaning: with
    // the same input and its own key there is something to cut.
    EXPECT_GT(maxAbsDifference(selfKeyed[0], reference, settled), 0.05f) << "the input's own key does cut";
}

TEST_F(Routing, AMonoMainBusListensToTheAverageOfAStereoKey) {
    auto instance = start({.main = SpeakerArr::kMono, .sidechain = SpeakerArr::kStereo});
    ASSERT_EQ(sendRawEdit(*instance, param::kSidechainSoloOn, 1.0f), kResultOk);
    const std::size_t length = kFrame + 1024;
    const Channels side{noise(length, 9, 0.5f), noise(length, 10, 0.5f)};
    const Channels out = render(*instance, {noise(length, 11, 0.5f)}, 256, &side);
    ASSERT_EQ(out.size(), 1u);
    std::vector<float> average(length);
    // 0.4 on the left and -0.2 on the right must be heard as 0.1; one channel alone would give 0.4
    // or -0.2, a plain sum 0.2.
    for (std::size_t i = 0; i < length; ++i) average[i] = (side[0][i] + side[1][i]) * 0.5f;
    EXPECT_EQ(out[0], delayed(average, kFrame));
}

TEST_F(Routing, KeyListenInMidSideDecodesBackToLeftAndRight) {
    auto instance = start();
    ASSERT_EQ(sendRawEdit(*instance, param::kSidechainSoloOn, 1.0f), kResultOk);
    ASSERT_EQ(sendRawEdit(*instance, param::kStereoMode, 1.0f), kResultOk);
    const std::size_t length = kFrame + 1024;
    const Channels side{noise(length, 12, 0.5f), noise(length, 13, 0.5f)};
    const Channels out = render(*instance, {noise(length, 14, 0.5f), noise(length, 15, 0.5f)}, 256, &side);
    // The trip to mid/side and back rounds, so 1e-6 is allowed where the mono test demands
    // equality. The main input is different noise, so hearing it instead of the key would fail as
    // well.
    for (std::size_t ch = 0; ch < 2; ++ch)
        EXPECT_LT(maxAbsDifference(out[ch], delayed(side[ch], kFrame)), 1e-6f) << "channel " << ch;
}

TEST_F(Routing, AnAuditionedBandIgnoresBypass) {
    const std::size_t length = 4 * kFrame;
    const Channels in = resonantInput(length);
    const auto run = [&](std::vector<std::pair<std::size_t, float>> edits) {
        auto instance = start();
        // ASSERT_* returns without a value and cannot be used in a lambda that returns Channels,
        // hence EXPECT_EQ.
        for (const auto& [index, value] : edits) EXPECT_EQ(sendRawEdit(*instance, index, value), kResultOk);
        return render(*instance, in, 512);
    };
    const Channels soloed = run({{param::kBandSoloOn, 1.0f}, {param::kSelectedBand, 3.0f}});
    const Channels soloedBypassed =
        run({{param::kBandSoloOn, 1.0f}, {param::kSelectedBand, 3.0f}, {param::kBypass, 1.0f}});
    const Channels bypassed = run({{param::kBypass, 1.0f}});
    EXPECT_EQ(soloedBypassed, soloed) << "the audition runs the core whatever Bypass says";
    // The equality above would also hold if both soloed runs merely gave the bypassed signal, so
    // the solo has to differ from that signal by a clear margin.
    EXPECT_GT(maxAbsDifference(soloed[0], bypassed[0], 2 * kFrame), 0.05f);
}

TEST_F(Routing, MonoAndStereoLayoutsProcessTheirOwnChannels) {
    struct Case {
        const char* name;
        SpeakerArrangement main, side;
    };
    for (const Case c : {Case{"mono/mono", SpeakerArr::kMono, SpeakerArr::kMono},
                         Case{"stereo/stereo", SpeakerArr::kStereo, SpeakerArr::kStereo}}) {
        auto instance = start({.main = c.main, .sidechain = c.side});
        const std::size_t channels = SpeakerArr::getChannelCount(c.main);
        ASSERT_EQ(instance->outputChannels(0), static_cast<int32>(channels)) << c.name;
        // Channels differ in level, so a channel mix-up cannot pass.
        Channels main;
        for (std::size_t ch = 0; ch < channels; ++ch)
            main.push_back(impulse(kFrame + 512, 100, 1.0f - 0.5f * static_cast<float>(ch)));
        const Channels out = render(*instance, main, 512);
        for (std::size_t ch = 0; ch < channels; ++ch) {
            // Input position 100 plus the latency gives 2148. Both stereo channels peak there, so
            // this check alone would not notice a swap.
            EXPECT_EQ(peakIndex(out[ch]), 100 + kFrame) << c.name;
            // The channel levels are 1.0 and 0.5, so swapped channels would miss by about 0.5, ten
            // times the tolerance.
            EXPECT_NEAR(out[ch][100 + kFrame], main[ch][100], 0.05f) << c.name << ", channel " << ch;
        }
    }
}

}  // namespace
