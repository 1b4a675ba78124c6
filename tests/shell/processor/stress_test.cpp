// A hostile host session: random block sizes, automation of everything a
// host may automate (quality included), edits from the controller,
// non-finite bursts and the sidechain coming and going. Nothing may crash,
// refuse a block, or put a non-finite or runaway sample out.
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "bundle_host.h"
#include "params/parameter_catalogue.h"

namespace {

using namespace veyra::kest;
using namespace veyra::kest::testing;
using namespace Steinberg;
using namespace Steinberg::Vst;

// Input peaks at 1; Input Trim (+24 dB) and Trim (+18 dB) allow 126 times
// that, delta and mid/side at most double it again.
constexpr float kOutputBound = 256.0f;

TEST(Stress, RandomSessionStaysFiniteAndBounded) {
    auto module = loadBundle();
    constexpr int32 kMaxBlock = 128;
    auto instance = startInstance(module, {.maxBlock = kMaxBlock});
    std::mt19937 rng(20261216);
    const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };

    std::vector<std::size_t> automatable;
    for (std::size_t i = 0; i < kParameterCount; ++i)
        if (parameter_descriptor(i).flags & kParameterFlagAutomatable) automatable.push_back(i);
    const std::size_t controllerOnly[] = {param::kBandSoloOn, param::kSelectedBand, param::kSidechainSoloOn};

    const float nonFinite[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};
    float loudest = 0.0f;
    double phase = 0.0;
    for (int block = 0; block < 2000; ++block) {
        SCOPED_TRACE(block);
        if (block % 500 == 499) {
            // Bus activation may only change while inactive.
            ASSERT_EQ(instance->setProcessing(false), kResultOk);
            ASSERT_EQ(instance->setActive(false), kResultOk);
            ASSERT_EQ(instance->activateBus(kInput, 1, block % 1000 != 499), kResultOk);
            ASSERT_EQ(instance->setActive(true), kResultOk);
            ASSERT_EQ(instance->setProcessing(true), kResultOk);
        }
        const int32 n = below(kMaxBlock + 1);
        for (int32 ch = 0; ch < 2; ++ch) {
            auto main = instance->input(0, ch);
            auto side = instance->input(1, ch);
            for (int32 i = 0; i < n; ++i) {
                main[static_cast<std::size_t>(i)] =
                    0.5f * static_cast<float>(std::sin(phase + 0.3 * i)) + uniform(-0.5f, 0.5f);
                side[static_cast<std::size_t>(i)] = uniform(-1.0f, 1.0f);
            }
        }
        phase += 0.3 * n;
        if (n > 0 && below(20) == 0) {
            auto target = instance->input(below(2), below(2));
            const int32 start = below(n);
            const int32 end = std::min(n, start + 1 + below(64));
            for (int32 i = start; i < end; ++i) target[static_cast<std::size_t>(i)] = nonFinite[below(3)];
        }
        for (int k = below(4); k > 0; --k) {
            const std::size_t index = automatable[static_cast<std::size_t>(below(static_cast<int>(automatable.size())))];
            // Quality changes re-prepare the engine: keep them occasional.
            if ((index == param::kOversample || index == param::kResolution) && below(20) != 0) continue;
            for (int points = 1 + below(3); points > 0; --points)
                instance->inputChanges().addPoint(static_cast<ParamID>(1000 + index), below(std::max(n, 1)),
                                                  uniform(0.0f, 1.0f));
        }
        if (below(50) == 0) {
            const std::size_t index = controllerOnly[below(3)];
            const auto& d = parameter_descriptor(index);
            ASSERT_EQ(sendRawEdit(*instance, index, std::round(uniform(d.min, d.max))), kResultOk);
        }
        // Every block plays: mode switches, extreme trims and non-finite
        // bursts included.
        ASSERT_EQ(instance->process(n), kResultOk);
        for (int32 ch = 0; ch < 2; ++ch)
            for (int32 i = 0; i < n; ++i) {
                const float v = instance->output(0, ch)[static_cast<std::size_t>(i)];
                ASSERT_TRUE(std::isfinite(v)) << "channel " << ch << ", sample " << i;
                loudest = std::max(loudest, std::fabs(v));
            }
    }
    EXPECT_LT(loudest, kOutputBound);
    EXPECT_GT(loudest, 0.0f);
    RecordProperty("loudest", std::to_string(loudest));
}

}  // namespace
