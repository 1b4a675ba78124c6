/*
 * Feeds single spectra to SpectralFrame through tables so neutral that the published gain can be
 * turned back into the level behind it, then compares that level with closed-form values. The
 * fixture's prepare starts a fresh history, run sends one mono frame through process with the
 * scalar operators, and hard_level inverts the resulting gain. The slow average and the envelope
 * carry state between frames, so an expected value depends on how many good frames ran since
 * prepare, and loops prepare again for each round. The last two tests instead compare whole
 * instances with each other, bit for bit.
 */
#include "spectral/engine/spectral_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace veyra::kest::frame {
namespace {

using Complex = std::complex<float>;

constexpr std::size_t fft_size = 16;
// A real transform of 16 points has 16 / 2 + 1 = 9 bins, numbered 0 to 8. Tables with 8 entries
// are therefore short, and bins - 1 is the topmost bin.
constexpr std::size_t bins = fft_size / 2 + 1;

// Window 8 with overlap 2 means a hop of 4 samples, which puts a at 0.1^0.8, about 0.158, and 1 -
// a at about 0.842. Another rate, window or overlap moves a, and the release test needs it below
// 0.25.
Geometry small_geometry(std::uint32_t channels = 1, std::uint32_t passes = 0) {
    // 25 frames per second, so the slow average keeps a = 0.1^(1/1.25) per
    // frame and a single frame moves it by a clearly visible 1 - a.
    return Geometry{100.0, fft_size, 8, 2, channels, passes};
}

// Tables that make every stage transparent: no neighbourhood (selectivity
// gain 0), no sharpness smoothing, an envelope that jumps to its target, and
// unit weights. With hard mode the published gain then reveals the level:
// gain = (1 + level)^(-0.5 * balance).
struct Tables {
    std::vector<SpatialCoefficient> sharpness = std::vector<SpatialCoefficient>(bins, {1.0f, 0.0f});
    std::vector<SpatialCoefficient> selectivity = std::vector<SpatialCoefficient>(bins, {0.0f, 0.0f});
    std::vector<float> attack = std::vector<float>(bins, 1.0f);
    std::vector<float> release = std::vector<float>(bins, 1.0f);
    std::vector<float> profile = std::vector<float>(bins, 1.0f);
    std::vector<float> correction = std::vector<float>(bins, 1.0f);
    // Sensitivity travels with each Channel and not with the shared tables, so arrays() leaves it
    // out and the tests hand it over themselves.
    std::vector<float> sensitivity = std::vector<float>(bins, 1.0f);

    Arrays arrays() const {
        return Arrays{sharpness, selectivity, attack, release, profile, correction};
    }
};

// Link 0 keeps two lanes apart, and balance 1 makes the hard-mode exponent exactly -0.5, which
// hard_level relies on. Each test then changes the controls it is about.
Parameters unit_scale(DetectionMode mode) {
    Parameters p{};
    p.mode = mode;
    p.selectivity = 0.0f;
    p.link = 0.0f;
    p.depth_gain = 8.0f;  // times 1/window_length: level = linked magnitude
    p.input_gain = 1.0f;
    p.balance = {1.0f, 1.0f};
    return p;
}

// The spike is purely imaginary while the base is real, so code that read only the real part would
// miss it. The bin is overwritten and not added to: spike(4, 200, 10) has magnitude 200 in bin 4,
// not 210.
std::vector<Complex> spike(std::size_t at, float height, float base = 0.0f) {
    std::vector<Complex> s(bins, Complex{base, 0.0f});
    s[at] = Complex{0.0f, height};
    return s;
}

class SpectralFrameTest : public ::testing::Test {
protected:
    void prepare(std::uint32_t channels = 1, std::uint32_t passes = 0) {
        frame_.prepare(small_geometry(channels, passes));
        // Starting from silence, one frame brings the slow average to (1 - a) times the magnitude,
        // so expected levels are scaled by this factor. It follows from the geometry and can only
        // be read after prepare.
        one_minus_a_ = 1.0f - frame_.slow_coefficient();
    }

    int run(const std::vector<Complex>& spectrum, const Parameters& p) {
        // A single channel makes this a mono call; tests that prepare two channels build their own
        // pair and call process directly.
        const Channel channel{spectrum, tables_.sensitivity};
        return frame_.process({&channel, 1}, p, tables_.arrays(), ScalarMathOperators::operators());
    }

    // The level a hard-mode transparent frame saw in bin k.
    float hard_level(std::size_t k, std::size_t lane = 0) const {
        // Solves g = (1 + level)^-0.5 for the level: a gain of 0.5 gives 1 / 0.25 - 1 = 3. This
        // holds only after a hard-mode frame with profile 1 and balance 1. For small levels g is
        // close to 1 and the subtraction leaves fewer correct digits.
        const float g = frame_.published_gain(lane)[k];
        return 1.0f / (g * g) - 1.0f;
    }

    SpectralFrame frame_;
    Tables tables_;
    float one_minus_a_ = 0.0f;
};

TEST(SpectralFrameGeometry, RefusesEveryBrokenRuleWithTheExactMessage) {
    struct Case {
        const char* name;
        Geometry geometry;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The last two rows have rates that are valid doubles; it is the derived frame rate that
    // fails. 1e300 * 2 / 8 = 2.5e299 is beyond float range, and 1e-300 becomes 0 as a float. Size
    // 131074 is even, so it tests the upper limit and not the parity rule.
    const Case cases[] = {
        {"zero rate", {0.0, 16, 8, 2, 1, 0}},
        {"NaN rate", {nan, 16, 8, 2, 1, 0}},
        {"odd fft size", {48000.0, 15, 8, 2, 1, 0}},
        {"fft size 0", {48000.0, 0, 1, 2, 1, 0}},
        {"fft size above 131072", {48000.0, 131074, 8, 2, 1, 0}},
        {"window 0", {48000.0, 16, 0, 2, 1, 0}},
        {"window above fft size", {48000.0, 16, 17, 2, 1, 0}},
        {"overlap 0", {48000.0, 16, 8, 0, 1, 0}},
        {"overlap 65", {48000.0, 16, 8, 65, 1, 0}},
        {"no channel", {48000.0, 16, 8, 2, 0, 0}},
        {"three channels", {48000.0, 16, 8, 2, 3, 0}},
        {"65 averaging passes", {48000.0, 16, 8, 2, 1, 65}},
        {"frame rate overflows float", {1e300, 16, 8, 2, 1, 0}},
        {"frame rate underflows to 0", {1e-300, 16, 8, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SpectralFrame frame;
        // Caught by hand so that the message can be compared as well as the type. An exception of
        // another type is not caught here and fails the test.
        try {
            frame.prepare(c.geometry);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "invalid spectral frame geometry") << c.name;
        }
        EXPECT_FALSE(frame.prepared()) << c.name;
    }
}

TEST(SpectralFrameGeometry, SlowAverageFallsToTenPercentIn50Milliseconds) {
    SpectralFrame frame;
    frame.prepare({48000.0, 4096, 2048, 4, 2, 2});  // 93.75 frames per second
    EXPECT_EQ(frame.bins(), 2049u);
    // At 93.75 frames per second 50 ms is 4.6875 frames, so a raised to that power is what remains
    // of an old value after 50 ms.
    EXPECT_NEAR(std::pow(static_cast<double>(frame.slow_coefficient()), 93.75 * 0.05), 0.1, 1e-6);
    for (std::size_t c = 0; c < 2; ++c) {
        ASSERT_EQ(frame.published_gain(c).size(), 2049u);
        for (float g : frame.published_gain(c)) {
            ASSERT_EQ(g, 1.0f);
        }
    }
    // Asking for a channel beyond the prepared count yields an empty span, not an error.
    EXPECT_TRUE(frame.published_gain(2).empty());
}

TEST_F(SpectralFrameTest, ResultCodesFollowTheOrderOfChecks) {
    const auto spectrum = spike(3, 1.0f);
    // The fixture does not prepare by itself, so the first call meets an unprepared frame even
    // though its inputs are good.
    EXPECT_EQ(run(spectrum, unit_scale(DetectionMode::hard)), result::not_prepared);

    prepare();
    const Channel channel{spectrum, tables_.sensitivity};
    Operators missing = ScalarMathOperators::operators();
    missing.temporal_accumulate = nullptr;
    // Operators are checked before the inputs, so a null pointer wins over
    // a wrong channel count.
    EXPECT_EQ(frame_.process({}, unit_scale(DetectionMode::hard), tables_.arrays(), missing),
              result::missing_operator);
    EXPECT_EQ(frame_.process({}, unit_scale(DetectionMode::hard), tables_.arrays(), ScalarMathOperators::operators()),
              result::invalid_inputs);

    Operators refusing = ScalarMathOperators::operators();
    // An operator reports failure by returning false. Two different stages refuse in turn, the
    // first and the envelope, and both must surface as the same code.
    refusing.magnitude = [](std::span<const Complex>, std::span<float>, void*) { return false; };
    EXPECT_EQ(frame_.process({&channel, 1}, unit_scale(DetectionMode::hard), tables_.arrays(), refusing),
              result::operator_failed);

    Operators refusing_envelope = ScalarMathOperators::operators();
    refusing_envelope.temporal_accumulate = [](std::span<const float>, std::span<const float>,
                                               std::span<float>, void*) { return false; };
    EXPECT_EQ(frame_.process({&channel, 1}, unit_scale(DetectionMode::hard), tables_.arrays(), refusing_envelope),
              result::operator_failed);

    Operators negative = ScalarMathOperators::operators();
    // This operator claims success but delivers -1, which is finite and yet no possible magnitude.
    // The result shows that operator output is examined even when the operator returns true.
    negative.magnitude = [](std::span<const Complex>, std::span<float> out, void*) {
        for (float& m : out) {
            m = -1.0f;
        }
        return true;
    };
    EXPECT_EQ(frame_.process({&channel, 1}, unit_scale(DetectionMode::hard), tables_.arrays(), negative),
              result::non_finite_value);

    // Finite magnitudes whose level overflows: the envelope is not finite.
    const auto huge = spike(3, 3e38f, 3e38f);
    Parameters loud = unit_scale(DetectionMode::hard);
    // 3e38 still fits in a float, whose limit is about 3.4e38, so the inputs pass. Multiplied by a
    // gain of 3e38 / 8 the level does not fit.
    loud.depth_gain = 3e38f;
    EXPECT_EQ(run(huge, loud), result::non_finite_value);
}

TEST_F(SpectralFrameTest, InvalidInputsAreRefusedOneRuleAtATime) {
    prepare();
    const auto spectrum = spike(3, 1.0f);
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; each receives
        // the objects it has to spoil.
        void (*spoil)(Tables&, Parameters&);
    };
    const Case cases[] = {
        {"mode 2", [](Tables&, Parameters& p) { p.mode = static_cast<DetectionMode>(2); }},
        {"selectivity above 1", [](Tables&, Parameters& p) { p.selectivity = 1.5f; }},
        {"NaN link", [](Tables&, Parameters& p) { p.link = std::nanf(""); }},
        {"negative depth gain", [](Tables&, Parameters& p) { p.depth_gain = -1.0f; }},
        {"infinite input gain", [](Tables&, Parameters& p) { p.input_gain = INFINITY; }},
        {"balance above 1", [](Tables&, Parameters& p) { p.balance[0] = 1.5f; }},
        {"sharpness gain above 1", [](Tables& t, Parameters&) { t.sharpness[2].gain = 1.5f; }},
        {"selectivity feedback positive",
         [](Tables& t, Parameters&) { t.selectivity[2].feedback = 0.1f; }},
        {"selectivity feedback below -1",
         [](Tables& t, Parameters&) { t.selectivity[2].feedback = -1.5f; }},
        {"attack step above 1", [](Tables& t, Parameters&) { t.attack[4] = 1.1f; }},
        {"negative release step", [](Tables& t, Parameters&) { t.release[4] = -0.1f; }},
        {"infinite profile", [](Tables& t, Parameters&) { t.profile[0] = INFINITY; }},
        {"negative correction", [](Tables& t, Parameters&) { t.correction[8] = -1.0f; }},
        {"negative sensitivity", [](Tables& t, Parameters&) { t.sensitivity[1] = -1.0f; }},
        {"short profile", [](Tables& t, Parameters&) { t.profile.pop_back(); }},
        {"short sensitivity", [](Tables& t, Parameters&) { t.sensitivity.pop_back(); }},
    };
    for (const Case& c : cases) {
        // The spoiled table is put back after each row, or the next row would fail for the
        // previous row's reason.
        Tables saved = tables_;
        Parameters p = unit_scale(DetectionMode::hard);
        c.spoil(tables_, p);
        EXPECT_EQ(run(spectrum, p), result::invalid_inputs) << c.name;
        tables_ = saved;
    }
    // The second balance entry only matters with two channels.
    Parameters p = unit_scale(DetectionMode::hard);
    p.balance[1] = 7.0f;
    // This success also shows that the refusals above left the frame usable without another
    // prepare.
    EXPECT_EQ(run(spectrum, p), result::ok);
}

TEST_F(SpectralFrameTest, FailedFrameKeepsPublishedGainsAndHistory) {
    prepare();
    ASSERT_EQ(run(spike(3, 4.0f), unit_scale(DetectionMode::hard)), result::ok);
    const std::vector<float> before(frame_.published_gain(0).begin(),
                                    frame_.published_gain(0).end());
    // With level (1 - a) * 4 = 3.37 the gain is 4.37^-0.5, about 0.48. Without a gain clearly
    // below 1 the later comparison could not tell kept values from freshly reset ones.
    ASSERT_LT(before[3], 0.9f);

    auto poisoned = spike(3, 4.0f);
    // One infinite bin away from the spike is enough to refuse the whole frame.
    poisoned[5] = Complex{std::numeric_limits<float>::infinity(), 0.0f};
    EXPECT_EQ(run(poisoned, unit_scale(DetectionMode::hard)), result::invalid_inputs);
    EXPECT_EQ(std::vector<float>(frame_.published_gain(0).begin(), frame_.published_gain(0).end()),
              before);

    // History was not advanced by the failure: the next good frame sees the
    // slow average after exactly two frames, level = (1 - a)(1 + a) x.
    ASSERT_EQ(run(spike(3, 4.0f), unit_scale(DetectionMode::hard)), result::ok);
    // The average goes from 3.37 to about 3.90 on the second good frame. Had the failed frame
    // counted as a third, the level would be nearer 3.98.
    const float a = frame_.slow_coefficient();
    EXPECT_NEAR(hard_level(3), one_minus_a_ * (1.0f + a) * 4.0f, 1e-4f);
}

TEST_F(SpectralFrameTest, SilenceLeavesUnityGain) {
    for (DetectionMode mode : {DetectionMode::soft, DetectionMode::hard}) {
        prepare(2);
        const std::vector<Complex> silent(bins);
        const Channel channels[] = {{silent, tables_.sensitivity}, {silent, tables_.sensitivity}};
        ASSERT_EQ(frame_.process(channels, unit_scale(mode), tables_.arrays(),
                                 ScalarMathOperators::operators()),
                  result::ok);
        for (std::size_t c = 0; c < 2; ++c) {
            // Compared exactly: with all magnitudes zero there is no peak to set a floor from, and
            // neither mode may turn that into NaN or a gain slightly off 1.
            for (float g : frame_.published_gain(c)) {
                EXPECT_EQ(g, 1.0f) << "mode " << static_cast<unsigned>(mode);
            }
        }
    }
}

TEST_F(SpectralFrameTest, HardLevelIsTheSlowAverageAboveTheFloor) {
    // Selectivity 0 puts the floor 90 dB below the peak, 1 puts it 60 dB below.
    for (float selectivity : {0.0f, 1.0f}) {
        // Prepared again in each round because the expected peak is that of exactly one frame from
        // silence.
        prepare();
        Parameters p = unit_scale(DetectionMode::hard);
        p.selectivity = selectivity;
        ASSERT_EQ(run(spike(3, 1000.0f), p), result::ok);
        const float peak_level = one_minus_a_ * 1000.0f;
        EXPECT_NEAR(hard_level(3) / peak_level, 1.0f, 1e-4f);
        const float floor_db = selectivity == 0.0f ? -90.0f : -60.0f;
        // Bin 0 received no energy, so what is read there is the floor itself. For a peak level
        // near 842, 90 dB down is about 0.027 and 60 dB down about 0.84.
        EXPECT_NEAR(20.0f * std::log10(hard_level(0) / peak_level), floor_db, 0.05f)
            << "selectivity " << selectivity;
    }
}

TEST_F(SpectralFrameTest, OneAveragingPassSpreadsASpikeOverThreeBins) {
    prepare(1, 0);
    ASSERT_EQ(run(spike(4, 1000.0f), unit_scale(DetectionMode::hard)), result::ok);
    EXPECT_LT(hard_level(3), 1e-3f * hard_level(4));

    // A pass weighs neighbours 1/4, 1/2, 1/4, so a spike of 1000 becomes 250, 500, 250 before the
    // slow average scales all three by 1 - a. Bin 2 is out of reach of a single pass.
    prepare(1, 1);
    ASSERT_EQ(run(spike(4, 1000.0f), unit_scale(DetectionMode::hard)), result::ok);
    const float centre = one_minus_a_ * 500.0f;
    EXPECT_NEAR(hard_level(4), centre, centre * 1e-4f);
    EXPECT_NEAR(hard_level(3), centre * 0.5f, centre * 1e-4f);
    EXPECT_NEAR(hard_level(5), centre * 0.5f, centre * 1e-4f);
    EXPECT_LT(hard_level(2), 1e-3f * centre);

    // The ends are one-sided: the last bin becomes (x[n-2] + 3 x[n-1]) / 4.
    prepare(1, 1);
    // With x[n-2] = 0 and x[n-1] = 1000 the last bin keeps 3/4, which is 750 and not the 500 of an
    // inner bin.
    ASSERT_EQ(run(spike(bins - 1, 1000.0f), unit_scale(DetectionMode::hard)), result::ok);
    EXPECT_NEAR(hard_level(bins - 1), one_minus_a_ * 750.0f, 0.1f);
}

TEST_F(SpectralFrameTest, SoftGainFollowsTheLogLevel) {
    // Transparent tables, profile 1: v = log1p(exp(level) - 1) = level, so
    // gain = (1 + linked)^(-0.7).
    prepare();
    // The level is 0.842 * 50, about 42.1, so the expected gain is 43.1^-0.7, roughly 0.072.
    ASSERT_EQ(run(spike(6, 50.0f), unit_scale(DetectionMode::soft)), result::ok);
    const float expected = std::pow(1.0f + one_minus_a_ * 50.0f, -0.7f);
    EXPECT_NEAR(frame_.published_gain(0)[6], expected, 1e-5f);
}

TEST_F(SpectralFrameTest, EnvelopeRisesByTheAttackStepAndFallsByTheReleaseStep) {
    prepare();
    // Different steps for the two directions show which one was used: 0.25 when the level is above
    // the envelope, 0.5 when it is below.
    std::fill(tables_.attack.begin(), tables_.attack.end(), 0.25f);
    std::fill(tables_.release.begin(), tables_.release.end(), 0.5f);
    const float x = 1000.0f;
    // The envelope starts at zero and covers a quarter of the way to 842, giving about 210.
    ASSERT_EQ(run(spike(2, x), unit_scale(DetectionMode::hard)), result::ok);
    const float envelope = 0.25f * one_minus_a_ * x;
    EXPECT_NEAR(hard_level(2), envelope, envelope * 1e-4f);

    // Silence: the slow level decays to a (1 - a) x, below the envelope,
    // which then moves half way down to it.
    ASSERT_EQ(run(std::vector<Complex>(bins), unit_scale(DetectionMode::hard)), result::ok);
    const float a = frame_.slow_coefficient();
    // The second frame offers a (1 - a) x against an envelope of 0.25 (1 - a) x, so it falls only
    // while a is below 0.25. Here it goes from 210 half way towards 133, to about 172.
    ASSERT_LT(a, 0.25f);
    const float expected = envelope + 0.5f * (a * one_minus_a_ * x - envelope);
    EXPECT_NEAR(hard_level(2), expected, expected * 1e-4f);
}

TEST_F(SpectralFrameTest, HardModeWithProfileZeroTurnsEveryExcessIntoOne) {
    prepare();
    // Profile acts as an exponent in hard mode, and anything to the power 0 is 1, zero included.
    // The gain is then 2^-0.5 = 0.707 in silent bins too.
    std::fill(tables_.profile.begin(), tables_.profile.end(), 0.0f);
    ASSERT_EQ(run(spike(2, 10.0f), unit_scale(DetectionMode::hard)), result::ok);
    for (float g : frame_.published_gain(0)) {
        EXPECT_EQ(g, std::pow(2.0f, -0.5f));  // v = 1 in every bin, zero excess included
    }
}

TEST_F(SpectralFrameTest, ZeroBalanceLeavesThatLaneAtUnity) {
    prepare(2);
    const auto left = spike(3, 100.0f);
    const auto right = spike(5, 100.0f);
    const Channel channels[] = {{left, tables_.sensitivity}, {right, tables_.sensitivity}};
    Parameters p = unit_scale(DetectionMode::soft);
    // Balance scales the exponent per lane, and an exponent of 0 gives exactly 1 whatever the
    // level. The right lane carries a loud spike, so its unity gain cannot come from silence.
    p.balance = {1.0f, 0.0f};
    ASSERT_EQ(frame_.process(channels, p, tables_.arrays(), ScalarMathOperators::operators()),
              result::ok);
    EXPECT_LT(frame_.published_gain(0)[3], 0.5f);
    for (float g : frame_.published_gain(1)) {
        EXPECT_EQ(g, 1.0f);
    }
}

TEST_F(SpectralFrameTest, FullLinkGivesBothLanesTheSameGain) {
    const auto left = spike(3, 100.0f);
    const auto right = spike(5, 40.0f);
    const Channel channels[] = {{left, tables_.sensitivity}, {right, tables_.sensitivity}};
    for (float link : {1.0f, 0.5f}) {
        prepare(2);
        Parameters p = unit_scale(DetectionMode::soft);
        p.link = link;
        ASSERT_EQ(frame_.process(channels, p, tables_.arrays(), ScalarMathOperators::operators()),
                  result::ok);
        const auto g0 = frame_.published_gain(0);
        const auto g1 = frame_.published_gain(1);
        // At full link both lanes see only the average of the two, so the gains must agree bit for
        // bit although the spikes sit in different bins and have different heights.
        if (link == 1.0f) {
            EXPECT_TRUE(std::equal(g0.begin(), g0.end(), g1.begin()));
        } else {
            // Half link is a quarter share of the average:
            // linked_0 = 0.25 * (100 + 0) / 2 + 0.75 * 100 at bin 3.
            prepare(2);
            p.mode = DetectionMode::hard;
            // Hard mode is used so that hard_level can read the result, and the fresh prepare
            // discards the soft frame just run. The linked magnitude is 12.5 + 75 = 87.5, which
            // one frame turns into about 73.6.
            ASSERT_EQ(frame_.process(channels, p, tables_.arrays(),
                                     ScalarMathOperators::operators()),
                      result::ok);
            const float expected = one_minus_a_ * (0.25f * 50.0f + 0.75f * 100.0f);
            EXPECT_NEAR(hard_level(3, 0), expected, expected * 1e-4f);
        }
    }
}

TEST_F(SpectralFrameTest, APeakAboveItsNeighbourhoodIsCutAndTheBedIsNot) {
    prepare();
    // A non-zero gain brings in the neighbourhood that the neutral tables switch off. Entry 0 has
    // full gain and no feedback, so it does not lean on an earlier value.
    tables_.selectivity.assign(bins, SpatialCoefficient{0.3f, -0.7f});
    tables_.selectivity[0] = {1.0f, -0.0f};
    auto spectrum = spike(4, 200.0f, 10.0f);
    // Four frames bring the slow average to 1 - a^4, over 99.9 % of the input, so the limits below
    // judge the settled shape and not the start-up.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(run(spectrum, unit_scale(DetectionMode::soft)), result::ok);
    }
    const auto g = frame_.published_gain(0);
    EXPECT_LT(g[4], 0.5f);
    EXPECT_GT(g[1], 0.9f);
    EXPECT_GT(g[7], 0.9f);
}

// Soft mode raises the envelope to exp(u * profile): a large envelope, for
// instance one built in hard mode's linear units just before a switch to
// soft, must neither overflow into a refused frame nor carry over.
TEST_F(SpectralFrameTest, SwitchingHardToSoftRestartsTheEnvelope) {
    prepare();
    // A slow release, so a carried-over envelope would dominate the frame.
    std::fill(tables_.release.begin(), tables_.release.end(), 0.1f);
    const float x = 1.0e6f;
    const auto loud = spike(3, x);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(run(loud, unit_scale(DetectionMode::hard)), result::ok);
    // Confirms that a large linear envelope really exists before the switch; otherwise the next
    // check would pass with nothing to carry over.
    ASSERT_GT(hard_level(3), 1.0e5f);

    ASSERT_EQ(run(loud, unit_scale(DetectionMode::soft)), result::ok);
    // The soft envelope starts from zero and jumps (attack 1) to this
    // frame's log level: v = level, so gain = (1 + slow average)^-0.7.
    const float a = frame_.slow_coefficient();
    // The slow average does survive the switch of mode: three hard frames and one soft frame make
    // four, hence 1 - a^4. Only the envelope starts again.
    const float slow = (1.0f - a * a * a * a) * x;
    EXPECT_NEAR(frame_.published_gain(0)[3], std::pow(1.0f + slow, -0.7f), 1e-6f);
}

TEST_F(SpectralFrameTest, SoftGainStaysFiniteWhereTheExponentLeavesFloatRange) {
    prepare();
    // Profile 30 on a log level near 14: exp(u * profile) is far beyond
    // float range. Bin 5 has zero weight, so the direct form would give
    // inf * 0.
    tables_.profile.assign(bins, 30.0f);
    tables_.sensitivity[5] = 0.0f;
    std::vector<Complex> spectrum(bins, Complex{1.0e6f, 0.0f});
    // The log of 1e6 is about 13.8, and times 30 that is an exponent near 414, while a float
    // overflows at about 88.7.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(run(spectrum, unit_scale(DetectionMode::soft)), result::ok);
    const auto g = frame_.published_gain(0);
    for (std::size_t k = 0; k < bins; ++k) {
        EXPECT_TRUE(std::isfinite(g[k])) << "bin " << k;
        // The lower limit includes 0 because a gain too small for a float may round to it.
        EXPECT_GE(g[k], 0.0f) << "bin " << k;
        EXPECT_LE(g[k], 1.0f) << "bin " << k;
    }
    EXPECT_EQ(g[5], 1.0f) << "a zero weight leaves the bin untouched";
}

}  // namespace
}  // namespace veyra::kest::frame

namespace veyra::kest::frame {
namespace {

// Without link the two lanes of a stereo frame are independent, so each must
// come out bit for bit as a mono frame of that channel alone, whatever order
// the detector works through them in. Real smoothing tables (non-zero
// feedback) and several frames exercise the recursions and the history.
TEST(SpectralFrameLanes, UnlinkedStereoLanesEqualTwoMonoFramesExactly) {
    std::vector<SpatialCoefficient> sharpness(bins);
    std::vector<SpatialCoefficient> selectivity(bins);
    std::vector<float> attack(bins);
    std::vector<float> release(bins);
    std::vector<float> profile(bins);
    std::vector<float> correction(bins);
    std::vector<float> sensitivity(bins);
    for (std::size_t k = 0; k < bins; ++k) {
        // x runs from 0 to 8/9, which keeps all entries in their permitted ranges: attack ends
        // near 0.74, and the feedbacks stay between -0.9 and -0.42. No two neighbouring bins share
        // a coefficient, so an index slip changes the result.
        const float x = static_cast<float>(k) / static_cast<float>(bins);
        sharpness[k] = {0.4f + 0.3f * x, -0.6f + 0.2f * x};
        selectivity[k] = {0.1f + 0.05f * x, -0.9f + 0.1f * x};
        attack[k] = 0.3f + 0.5f * x;
        release[k] = 0.2f + 0.1f * x;
        profile[k] = 0.8f + 0.4f * x;
        correction[k] = 1.0f + x;
        sensitivity[k] = 0.5f + x;
    }
    const Arrays arrays{sharpness, selectivity, attack, release, profile, correction};

    for (DetectionMode mode : {DetectionMode::soft, DetectionMode::hard}) {
        SCOPED_TRACE(mode == DetectionMode::soft ? "soft" : "hard");
        SpectralFrame stereo;
        SpectralFrame left;
        SpectralFrame right;
        // Three instances are needed because each keeps its own history; one averaging pass adds
        // the smoothing between bins to what is compared.
        stereo.prepare(small_geometry(2, 1));
        left.prepare(small_geometry(1, 1));
        right.prepare(small_geometry(1, 1));
        Parameters p = unit_scale(mode);
        p.balance = {1.0f, 0.6f};
        // A mono frame takes its balance from entry 0, so the right lane's 0.6 has to move there
        // for the run on its own.
        Parameters right_alone = p;
        right_alone.balance = {0.6f, 0.6f};
        for (int f = 0; f < 5; ++f) {
            // The left spike climbs from bin 2 to 6 while the right one descends from 6 to 2, and
            // they meet in bin 4 at f = 2. Five frames is the most that keeps both within these
            // bins.
            const auto a = spike(2 + static_cast<std::size_t>(f), 40.0f + 10.0f * static_cast<float>(f), 0.5f);
            const auto b = spike(6 - static_cast<std::size_t>(f), 90.0f - 5.0f * static_cast<float>(f), 1.5f);
            const Channel both[] = {{a, sensitivity}, {b, sensitivity}};
            const Channel only_a[] = {{a, sensitivity}};
            const Channel only_b[] = {{b, sensitivity}};
            const Operators ops = ScalarMathOperators::operators();
            ASSERT_EQ(stereo.process(both, p, arrays, ops), result::ok);
            ASSERT_EQ(left.process(only_a, p, arrays, ops), result::ok);
            ASSERT_EQ(right.process(only_b, right_alone, arrays, ops), result::ok);
            const auto as_vector = [](std::span<const float> s) { return std::vector<float>(s.begin(), s.end()); };
            EXPECT_EQ(as_vector(stereo.published_gain(0)), as_vector(left.published_gain(0))) << "frame " << f;
            EXPECT_EQ(as_vector(stereo.published_gain(1)), as_vector(right.published_gain(0))) << "frame " << f;
            // A gain below 1 at the spike rules out two lanes that agree only because nothing was
            // processed.
            EXPECT_LT(stereo.published_gain(1)[6 - static_cast<std::size_t>(f)], 1.0f);
        }
    }
}

// The core's path skips only the input checks: the same frames give the
// same bits, and the two checks it keeps still answer.
TEST(SpectralFrameValidated, SameGainsAsProcessAndKeepsItsOwnTwoChecks) {
    Tables tables;
    // Two instances see the same frames side by side, since running both calls on one would
    // advance its history twice.
    SpectralFrame checked;
    SpectralFrame trusted;
    const Operators ops = ScalarMathOperators::operators();
    const Channel none[] = {{spike(1, 1.0f), tables.sensitivity}};
    EXPECT_EQ(trusted.process_validated(none, unit_scale(DetectionMode::soft), tables.arrays(), ops), result::not_prepared);
    checked.prepare(small_geometry(1, 1));
    trusted.prepare(small_geometry(1, 1));
    // A default Operators offers nothing to call, so the unchecked path must still refuse it
    // before running a stage.
    EXPECT_EQ(trusted.process_validated(none, unit_scale(DetectionMode::soft), tables.arrays(), Operators{}),
              result::missing_operator);
    // The spike moves on each frame, so agreement has to hold for the carried history as well as
    // for the current input.
    for (int f = 0; f < 4; ++f) {
        const auto s = spike(3 + static_cast<std::size_t>(f), 30.0f, 0.2f);
        const Channel channel[] = {{s, tables.sensitivity}};
        ASSERT_EQ(checked.process(channel, unit_scale(DetectionMode::soft), tables.arrays(), ops), result::ok);
        ASSERT_EQ(trusted.process_validated(channel, unit_scale(DetectionMode::soft), tables.arrays(), ops), result::ok);
        EXPECT_EQ(std::vector<float>(checked.published_gain(0).begin(), checked.published_gain(0).end()),
                  std::vector<float>(trusted.published_gain(0).begin(), trusted.published_gain(0).end()));
    }
}

}  // namespace
}  // namespace veyra::kest::frame
