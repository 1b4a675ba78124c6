/*
 * Checks the numbers and status codes of the curve design functions against closed-form values
 * worked out by hand. The path runs from generating a curve's stages, through band edges, the
 * frequency axis and its correction, to evaluating a curve's magnitude and composing seven
 * responses into one sensitivity. Output buffers are often prefilled with -1, which none of the
 * expected results equals, so an element left unwritten shows up. Exact comparison is used where
 * two routes must agree bit for bit or a value is representable, and a tolerance where rounding
 * may differ.
 */
#include "design/band_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace veyra::kest::curves;

constexpr float kRate = 176400.0f;  // 44.1 kHz designed at four times the rate

TEST(Generate, RejectsUnknownTypeWithItsMessage) {
    try {
        (void)generate(static_cast<InternalType>(17), {1000, 0, 1, kRate});
        FAIL() << "type 17 was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(std::string(error.what()), "Unknown internal curve constructor");
    }
    EXPECT_THROW((void)generate(static_cast<InternalType>(255), {1000, 0, 1, kRate}), std::invalid_argument);
}

TEST(Generate, StageCountsAndGroups) {
    // Indexed by the numeric type code, 0 to 16. The loop below runs up to kLastInternalType, so a
    // new type needs its entry here too, or the lookup reads past the end.
    const std::uint64_t expected_stages[17] = {2, 2, 3, 5, 2, 2, 3, 5, 1, 1, 1, 2, 1, 4, 9, 1, 1};
    for (int code = 0; code <= static_cast<int>(kLastInternalType); ++code) {
        const auto type = static_cast<InternalType>(code);
        const Curve curve = generate(type, {1000, 3, 1, kRate});
        ASSERT_EQ(curve.stage_count, expected_stages[code]) << code;
        for (std::size_t j = 0; j < kMaxStages; ++j) {
            // By default only the last stage closes a group: with a stage_count of 3 the flag is
            // expected at index 2 alone. The loop covers unused slots as well, so a stray flag
            // there also fails.
            bool expected_end = j + 1 == curve.stage_count;
            if (type == InternalType::band_reject) {
                // Band reject has nine stages but closes its groups at indices 3 and 7, so index
                // 8, its last stage, must stay unflagged.
                expected_end = j == 3 || j == 7;
            }
            EXPECT_EQ(curve.group_end[j], expected_end) << code << " stage " << j;
            if (j >= curve.stage_count) {
                const RawStage& s = curve.stages[j];
                EXPECT_TRUE(s.b0 == 1 && s.b1 == 0 && s.b2 == 0 && s.a0 == 1 && s.a1 == 0 &&
                            s.a2 == 0)
                    << code << " unused stage " << j << " is not the identity";
            }
        }
    }
}

TEST(Generate, PublicMenuMapsBandModes) {
    // Stored numbers: low shelf 10, bell 8, band shelf 13, high shelf 9, band
    // reject 14, tilt 11.
    const std::array<int, 6> expected{10, 8, 13, 9, 14, 11};
    // Comparing with plain numbers instead of enumerator names makes a renumbering of the enum
    // fail here, not just a reordering of the menu.
    for (std::size_t mode = 0; mode < expected.size(); ++mode)
        EXPECT_EQ(static_cast<int>(publicMenuTypes[mode]), expected[mode]) << "band mode " << mode;
}

TEST(DesignFunctions, EdgesAndLimits) {
    // At Q 1 the bandwidth is acosh(1.5)/ln 2 = 1.3885 octaves. Half of that on either side is a
    // factor of 2^0.694 = 1.618, which gives 1000/1.618 = 618.03 and 1000*1.618 = 1618.03.
    const BandEdges edges = bandEdges(1000.0f, 1.0f, kRate);
    EXPECT_NEAR(edges.bandwidth, 1.3885f, 1e-4f);
    EXPECT_NEAR(edges.low, 618.03f, 0.01f);
    EXPECT_NEAR(edges.high, 1618.03f, 0.01f);
    EXPECT_NEAR(edges.ratio, 1.618034f, 1e-5f);
    EXPECT_NEAR(qBandwidth(1.0f), std::acosh(1.5) / std::log(2.0), 1e-6);

    // Unclamped, the upper edge would be 80000*1.618, about 129443 Hz, so it has to stop at half
    // the rate, 88200 Hz.
    const BandEdges clamped = bandEdges(80000.0f, 1.0f, kRate);
    EXPECT_EQ(clamped.high, kRate * 0.5f);

    EXPECT_NEAR(sourceCapScale(), 7.9433f, 1e-4f);
    // The limit is g/(g/cap + 1): 1/(1/7.9433 + 1) = 0.8881. For a huge g it approaches the cap
    // itself, as the next line checks with 8.
    EXPECT_NEAR(harmonicLimit(1.0f, sourceCapScale()), 0.8881f, 1e-4f);
    EXPECT_NEAR(harmonicLimit(1e9f, 8.0f), 8.0f, 1e-4f);
    EXPECT_EQ(virtualRate(44100.0f, 4), kRate);
}

TEST(FrequencyAxis, SpacingIsNyquistOverCount) {
    std::vector<float> axis(2049);
    buildFrequencyAxis(44100.0, axis);
    EXPECT_EQ(axis[0], 0.0f);
    // The step is 22050/2049 = 10.761 Hz, dividing by the count and not by count - 1. The last
    // point is therefore 2048 steps, 22039.2 Hz, and stays one step short of Nyquist.
    EXPECT_NEAR(axis[1], 10.76f, 0.005f);
    EXPECT_NEAR(axis[2048], 22039.2f, 0.05f);
    for (const std::size_t i : {std::size_t{1}, std::size_t{777}, std::size_t{2048}}) {
        EXPECT_EQ(frequencyAt(i, axis.size(), 44100.0), axis[i]);
    }
    buildFrequencyAxis(44100.0, std::span<float>{});  // nothing to do, nothing to break
}

TEST(FrequencyCorrection, PowerLawTimesBell) {
    constexpr double kSampleRate = 48000.0;
    constexpr std::size_t kCount = 4097;
    std::vector<float> zero_angles(kCount, 0.0f);
    std::vector<float> out(kCount, -1.0f);
    ASSERT_TRUE(buildFrequencyCorrection(kSampleRate, zero_angles, out));
    EXPECT_EQ(out[0], 0.0f);

    std::vector<float> axis(kCount);
    buildFrequencyAxis(kSampleRate, axis);
    const double cap = 7.943282347242815;  // 10^0.9
    for (const std::size_t i : {std::size_t{1}, std::size_t{170}, std::size_t{4096}}) {
        const double x = axis[i] / 2000.0;
        // For i = 170 the axis gives 995.9 Hz, so x = 0.498, the limited value is 0.469 and the
        // power is about 0.517. Zero angles leave the bell without visible effect.
        const double expected = std::pow(x / (x / cap + 1.0), 0.87);
        EXPECT_NEAR(out[i], expected, expected * 1e-4) << i;
        EXPECT_EQ(frequencyCorrectionAt(i, kCount, kSampleRate, 0.0f), out[i]) << i;
    }
    EXPECT_EQ(frequencyCorrectionAt(0, kCount, kSampleRate, 1.0f), 0.0f);

    // At the bell's own centre its linear gain of 3 multiplies the power law.
    const float centre = static_cast<float>(2.0 * M_PI * 8000.0 / kSampleRate);
    // The bell follows the angle passed in, not the bin's own frequency: bin 300 lies near 1757
    // Hz, yet with this angle it gets the full peak gain.
    std::vector<float> centre_angles(kCount, centre);
    std::vector<float> boosted(kCount);
    ASSERT_TRUE(buildFrequencyCorrection(kSampleRate, centre_angles, boosted));
    EXPECT_NEAR(boosted[300], 3.0f * out[300], 1e-4f * out[300]);
}

TEST(FrequencyCorrection, MismatchWritesNothing) {
    std::vector<float> angles(10, 0.0f);
    std::vector<float> out(11, -1.0f);
    EXPECT_FALSE(buildFrequencyCorrection(44100.0, angles, out));
    for (const float value : out) {
        EXPECT_EQ(value, -1.0f);
    }
    EXPECT_TRUE(buildFrequencyCorrection(44100.0, {}, {}));
}

TEST(EvaluateGroupedMagnitude, StatusPaths) {
    const Curve bell = generate(InternalType::bell, {1000, 6, 1, kRate});
    const std::vector<float> freqs{0, 100, 1000, 10000};

    std::vector<float> out(4, -1.0f);
    std::vector<float> short_out(3, -1.0f);
    GroupedMagnitudeResult r = evaluateGroupedMagnitude(bell, InternalType::bell, freqs, kRate, short_out, {});
    EXPECT_EQ(r.status, GroupedMagnitudeResult::length_mismatch);
    EXPECT_EQ(r.count, 0u);
    for (const float v : short_out) {
        EXPECT_EQ(v, -1.0f);
    }

    Curve too_long = bell;
    too_long.stage_count = 10;
    EXPECT_EQ(evaluateGroupedMagnitude(too_long, InternalType::bell, freqs, kRate, out, {}).status, GroupedMagnitudeResult::too_many_stages);

    // With 1 as the first option the result is exactly 1 everywhere, even at 1000 Hz where the
    // bell is centred.
    r = evaluateGroupedMagnitude(bell, InternalType::bell, freqs, kRate, out, {1u, 6.0f});
    EXPECT_EQ(r.status, GroupedMagnitudeResult::ok);
    EXPECT_EQ(r.count, 4u);
    for (const float v : out) {
        EXPECT_EQ(v, 1.0f);
    }

    // A value-initialised curve evaluates to 0 rather than to unity gain, and this still counts as
    // ok.
    r = evaluateGroupedMagnitude(Curve{}, InternalType::bell, freqs, kRate, out, {});
    EXPECT_EQ(r.status, GroupedMagnitudeResult::ok);
    EXPECT_EQ(r.count, 4u);
    for (const float v : out) {
        EXPECT_EQ(v, 0.0f);
    }

    r = evaluateGroupedMagnitude(bell, InternalType::bell, std::span<const float>{}, kRate,
                                 std::span<float>{}, {});
    EXPECT_EQ(r.status, GroupedMagnitudeResult::ok);
    EXPECT_EQ(r.count, 0u);
}

// A stage that is 0/0 everywhere: only the first frequency is repaired, with
// the DC gain the curve type leads one to expect there.
TEST(EvaluateGroupedMagnitude, FirstFrequencyNaNFixUp) {
    Curve broken{};
    broken.stages[0] = {0, 0, 0, 0, 0, 0};
    broken.group_end[0] = true;
    broken.stage_count = 1;
    const std::vector<float> freqs{0, 500};
    struct Case {
        const char* name;
        InternalType type;
        float gain_db;
        float first;
    };
    // The gain converts as 10^(dB/20): 6 dB gives 1.9953 and, negated for the tilt, 0.5012.
    const Case cases[] = {
        {"low shelf settles at its gain", InternalType::low_shelf, 6.0f, 1.9952623f},
        {"tilt settles at the negated gain", InternalType::tilt, 6.0f, 0.5011872f},
        {"bell falls back to unity", InternalType::bell, 6.0f, 1.0f},
    };
    for (const Case& c : cases) {
        std::vector<float> out(2);
        const GroupedMagnitudeResult r =
            evaluateGroupedMagnitude(broken, c.type, freqs, kRate, out, {0u, c.gain_db});
        EXPECT_EQ(r.status, GroupedMagnitudeResult::ok) << c.name;
        EXPECT_EQ(r.nan_fixups, 1) << c.name;
        EXPECT_NEAR(out[0], c.first, 1e-5f) << c.name;
        EXPECT_TRUE(std::isnan(out[1])) << c.name;
    }
}

struct ComposeFixture : ::testing::Test {
    static constexpr std::size_t kBins = 4;
    std::array<std::vector<float>, 7> responses;
    std::vector<float> exponents = std::vector<float>(kBins, 1.0f);
    SensitivityInputs inputs{};

    ComposeFixture() {
        responses.fill(std::vector<float>(kBins, 1.0f));
        inputs.balance.fill(0.5f);
        rewire();
    }
    // Must be called after a test replaces or resizes a vector and before it composes, or inputs
    // would still describe the earlier data.
    void rewire() {
        for (std::size_t k = 0; k < 7; ++k) {
            inputs.responses[k] = responses[k];
        }
        inputs.exponents = exponents;
    }
    float limit(float g) const { return harmonicLimit(g, sourceCapScale()); }
};

TEST_F(ComposeFixture, NeutralResponsesGiveTheSoftLimitOfOne) {
    exponents = {0.0f, 1.0f, 2.0f, 6.68f};
    rewire();
    std::vector<float> out(kBins);
    ASSERT_EQ(composeSensitivity(inputs, out), 0);
    for (std::size_t i = 0; i < kBins; ++i) {
        const double limited = 1.0 / (1.0 / 7.943282347242815 + 1.0);  // about 0.8881
        // The exponent applies after the limit: 0 gives 1, while 6.68 gives about 0.453.
        const double expected = std::pow(limited, exponents[i]);
        EXPECT_NEAR(out[i], expected, expected * 1e-5) << i;
    }
}

TEST_F(ComposeFixture, BalanceWeightsEachChannel) {
    responses[2] = std::vector<float>(kBins, 0.5f);
    inputs.balance[2] = 0.25f;  // channel 0 weight 1, channel 1 weight 0.5
    responses[4] = std::vector<float>(kBins, 2.0f);
    inputs.balance[4] = 1.0f;  // channel 1 only
    rewire();
    std::vector<float> left(kBins);
    std::vector<float> right(kBins);
    inputs.channel = 0;
    ASSERT_EQ(composeSensitivity(inputs, left), 0);
    inputs.channel = 1;
    ASSERT_EQ(composeSensitivity(inputs, right), 0);
    // A weight blends a response towards 1. On the left, 0.5 counts fully and 2.0 not at all; on
    // the right, 0.5 at half weight becomes 0.75 and 2.0 counts fully.
    EXPECT_NEAR(left[0], limit(0.5f), 1e-6f);
    EXPECT_NEAR(right[0], limit(0.75f * 2.0f), 1e-6f);

    inputs.mono = true;  // ignores balances: plain product
    // Out of range for a single channel, but mono does not look at it, so the call still returns
    // 0.
    inputs.channel = 7;
    std::vector<float> mono(kBins);
    ASSERT_EQ(composeSensitivity(inputs, mono), 0);
    EXPECT_NEAR(mono[0], limit(1.0f), 1e-6f);
}

TEST_F(ComposeFixture, NegativeProductClampsToZero) {
    responses[0] = std::vector<float>(kBins, -3.0f);
    rewire();
    inputs.mono = true;
    std::vector<float> out(kBins, -1.0f);
    ASSERT_EQ(composeSensitivity(inputs, out), 0);
    // Without the clamp, -3 would pass through the limit as about -4.82, and a fractional exponent
    // would then yield NaN.
    EXPECT_EQ(out[0], 0.0f);
}

TEST_F(ComposeFixture, Errors) {
    std::vector<float> out(kBins);
    inputs.channel = 2;
    EXPECT_EQ(composeSensitivity(inputs, out), 2);
    inputs.channel = 0;
    std::vector<float> longer(kBins + 1);
    EXPECT_EQ(composeSensitivity(inputs, longer), 1);
    // Shortening the last of the seven responses shows that the length check reaches every entry.
    responses[6].pop_back();
    rewire();
    EXPECT_EQ(composeSensitivity(inputs, out), 1);
}

}  // namespace
