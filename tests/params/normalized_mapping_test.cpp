/*
 * Pins down the conversion between a host's normalized 0..1 value and the raw parameter value, in
 * both directions, along with the constant tables of ranges and power laws. Case tables give
 * expected results for linear, logarithmic, stepped and switch parameters, and refused input is
 * checked to leave the output argument alone. Round trips feed the result of normalized_to_raw
 * into raw_to_normalized and back again. The last two tests compare the captured tables with the
 * catalogue and with fixed bit patterns.
 */
#include "params/normalized_mapping.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "params/mapping_tables.h"
#include "params/parameter_catalogue.h"

namespace veyra::kest {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Placed in an output before a call. It lies far outside the results expected here, so finding it
// unchanged afterwards shows that a refused call wrote nothing.
constexpr float kUntouched = -12345.0f;

struct ToRawCase {
    const char* label;
    std::size_t index;
    double normalized;
    float expected;
    float tolerance;  // 0 = bit-exact
};

TEST(NormalizedMapping, NormalizedToRawFollowsEachLaw) {
    // Frequency and Q move by ratio, so their midpoint is the geometric mean: sqrt(20 * 20000) is
    // about 632.455, and sqrt(0.1 * 10) is 1. Depth and trim are linear: -24 + 0.25 * 48 = -12.
    // Stepped values snap after scaling: slope 0.5 * 3 = 1.5 gives 2, while 0.49 * 3 = 1.47 gives
    // 1.
    const ToRawCase cases[] = {
        {"freq middle", param::kLowCutFreq, 0.5, 632.455f, 0.001f},
        // The power law lands a hair below 20 Hz and is clamped up.
        {"freq bottom", param::kLowCutFreq, 0.0, 20.0f, 0},
        // The stored constants undershoot and only an overshoot is clamped.
        {"freq top undershoots", param::kHighCutFreq, 1.0, 19999.986f, 0.0005f},
        {"band q middle", param::band_q(0), 0.5, 1.0f, 0},
        {"band q bottom", param::band_q(1), 0.0, 0.1f, 0},
        {"cut q bottom", param::kLowCutQ, 0.0, 0.707f, 0},
        {"depth middle", param::kDepth, 0.5, 0.0f, 0},
        {"depth top", param::kDepth, 1.0, 18.0f, 0},
        {"input trim quarter", param::kInputTrim, 0.25, -12.0f, 0},
        {"slope rounds half up", param::kLowCutSlope, 0.5, 2.0f, 0},
        {"slope just below half step", param::kLowCutSlope, 0.49, 1.0f, 0},
        {"selected band bottom", param::kSelectedBand, 0.0, -1.0f, 0},
        {"selected band top", param::kSelectedBand, 1.0, 5.0f, 0},
        {"band mode 0.2", param::band_mode(0), 0.2, 1.0f, 0},
        {"switch half rounds on", param::kBandSoloOn, 0.5, 1.0f, 0},
        {"host bypass below half", param::kHostBypass, 0.4999, 0.0f, 0},
        {"host bypass half", param::kHostBypass, 0.5, 1.0f, 0},
        {"host bypass 0.7", param::kHostBypass, 0.7, 1.0f, 0},
        {"negative zero is zero", param::kDepth, -0.0, -18.0f, 0},
        {"negative zero host bypass", param::kHostBypass, -0.0, 0.0f, 0},
    };
    for (const ToRawCase& c : cases) {
        float raw = kUntouched;
        ASSERT_TRUE(normalized_to_raw(c.index, c.normalized, raw)) << c.label;
        if (c.tolerance == 0)
            EXPECT_EQ(raw, c.expected) << c.label;
        else
            EXPECT_NEAR(raw, c.expected, c.tolerance) << c.label;
    }
    // At 1.0 the low cut frequency also has to stay strictly below 20000, the nominal top of its
    // range. Code that forced the end point to the maximum would fail here.
    float top = 0.0f;
    ASSERT_TRUE(normalized_to_raw(param::kLowCutFreq, 1.0, top));
    EXPECT_LT(top, 20000.0f);
}

struct ToNormalizedCase {
    const char* label;
    std::size_t index;
    float raw;
    float expected;  // compared after narrowing, bit-exact
};

TEST(NormalizedMapping, RawToNormalizedFollowsEachLaw) {
    // The inverse undoes the scaling: 1000 Hz gives ln(1000 / 20) / ln(20000 / 20) = 3.912 / 6.908
    // = 0.5663, and depth 3 gives (3 + 18) / 36 = 0.58333. Band Q 10 is the top of its range yet
    // comes out one float step under 1, so a caller can't rely on a maximum mapping to exactly 1.
    const ToNormalizedCase cases[] = {
        {"freq 1000", param::band_freq(0), 1000.0f, 0.5663234f},
        {"freq 450", param::kLowCutFreq, 450.0f, 0.45072755f},
        {"freq 20000 clamped to one", param::kHighCutFreq, 20000.0f, 1.0f},
        {"freq 20 clamped to zero", param::kLowCutFreq, 20.0f, 0.0f},
        {"band q 10 stays under one", param::band_q(0), 10.0f, 0.99999994f},
        {"depth 3", param::kDepth, 3.0f, 0.5833333f},
        {"slope 3", param::kHighCutSlope, 3.0f, 1.0f},
        {"selected band -1", param::kSelectedBand, -1.0f, 0.0f},
        {"host bypass 1", param::kHostBypass, 1.0f, 1.0f},
    };
    for (const ToNormalizedCase& c : cases) {
        double normalized = -1.0;
        ASSERT_TRUE(raw_to_normalized(c.index, c.raw, normalized)) << c.label;
        // Narrowing first lets the expected values be float literals compared without a tolerance.
        // The two range checks below use the double itself, where an overshoot too small to
        // survive narrowing would still show.
        EXPECT_EQ(static_cast<float>(normalized), c.expected) << c.label;
        EXPECT_GE(normalized, 0.0) << c.label;
        EXPECT_LE(normalized, 1.0) << c.label;
    }
}

TEST(NormalizedMapping, InvalidNormalizedInputLeavesTheOutputUntouched) {
    // The negated denorm_min is the closest double below zero, so the lower bound has no slack,
    // although -0.0 is accepted in the law test above. NaN compares false with everything, so a
    // check of the form n < 0 || n > 1 would let it through.
    const double rejected[] = {-0.0001, 1.0001, kNaN, kInf, -kInf,
                               -std::numeric_limits<double>::denorm_min(), -1.0, 2.0};
    // Index 4 is linear, 11 logarithmic, 13 stepped and 56 the host bypass, so refusal is tested
    // on different kinds of mapping.
    for (std::size_t index : {std::size_t{4}, std::size_t{11}, std::size_t{13}, std::size_t{56}}) {
        for (double n : rejected) {
            float raw = kUntouched;
            EXPECT_FALSE(normalized_to_raw(index, n, raw)) << index << " " << n;
            EXPECT_EQ(raw, kUntouched);
        }
    }
    // kParameterCount is the first index past the end. The largest size_t would wrap to a small
    // number in a bounds check that adds to the index first.
    float raw = kUntouched;
    EXPECT_FALSE(normalized_to_raw(kParameterCount, 0.5, raw));
    EXPECT_FALSE(normalized_to_raw(std::numeric_limits<std::size_t>::max(), 0.5, raw));
    EXPECT_EQ(raw, kUntouched);
}

TEST(NormalizedMapping, InvalidRawInputLeavesTheOutputUntouched) {
    struct Case {
        const char* label;
        std::size_t index;
        float raw;
    };
    // Raw input is neither clamped nor snapped: 18.5 on a range that ends at 18 is refused, and so
    // is 1.5 on a grid of whole steps, whereas the normalized direction rounds an in-between slope
    // to a step.
    const Case cases[] = {
        {"freq below range", param::kLowCutFreq, 19.0f},
        {"freq above range", param::kLowCutFreq, 20001.0f},
        {"depth above range", param::kDepth, 18.5f},
        {"slope off grid", param::kLowCutSlope, 1.5f},
        {"host bypass off grid", param::kHostBypass, 0.5f},
        {"nan", param::kDepth, std::numeric_limits<float>::quiet_NaN()},
        {"infinity", param::kLowCutFreq, std::numeric_limits<float>::infinity()},
        {"index 57", kParameterCount, 0.0f},
    };
    for (const Case& c : cases) {
        // A successful call gives a value in 0..1, so -7 survives only if nothing was written.
        double normalized = -7.0;
        EXPECT_FALSE(raw_to_normalized(c.index, c.raw, normalized)) << c.label;
        EXPECT_EQ(normalized, -7.0) << c.label;
    }
}

// normalized -> raw -> normalized -> raw must come back to the same raw value
// for every parameter, or automation written by a host would drift.
TEST(NormalizedMapping, RoundTripIsStableForEveryParameter) {
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        const ParameterDescriptor& d = parameter_descriptor(i);
        // The positions include both ends, where clamping takes effect, and values such as 0.77,
        // which scales to 2.31 on a 0..3 slope and has to snap.
        for (double n : {0.0, 0.1, 0.25, 0.5, 0.77, 0.9, 1.0}) {
            float raw = 0.0f;
            ASSERT_TRUE(normalized_to_raw(i, n, raw)) << d.name << " " << n;
            double back = -1.0;
            ASSERT_TRUE(raw_to_normalized(i, raw, back)) << d.name << " " << raw;
            float again = 0.0f;
            ASSERT_TRUE(normalized_to_raw(i, back, again)) << d.name;
            // A stepped value must return exactly, because snapping absorbs the rounding. A
            // continuous one gets a relative allowance plus a small floor: about 0.0013 at 632 Hz,
            // and 1e-6 where raw is 0 and the relative part vanishes.
            if (d.step > 0.0f)
                EXPECT_EQ(again, raw) << d.name << " " << n;
            else
                EXPECT_NEAR(again, raw, std::fabs(raw) * 2e-6f + 1e-6f) << d.name << " " << n;
        }
    }
}

TEST(NormalizedMapping, SteppedParametersRoundTripExactlyThroughEveryStep) {
    // The bound leaves out the last index, host bypass, which has no range in the captured table.
    for (std::size_t i = 0; i < kParameterCount - 1; ++i) {
        const ParameterDescriptor& d = parameter_descriptor(i);
        // A step of 0 marks a continuous parameter. The loop below would never advance on it, so
        // this skip must come first.
        if (d.step == 0.0f) continue;
        // Starts at min and not at 0: Selected Band walks -1, 0, 1 and so on up to 5. With a step
        // of 1 the additions are exact in float, so the walk ends on max itself.
        for (float v = d.min; v <= d.max; v += d.step) {
            double n = -1.0;
            ASSERT_TRUE(raw_to_normalized(i, v, n)) << d.name;
            float raw = kUntouched;
            ASSERT_TRUE(normalized_to_raw(i, n, raw)) << d.name;
            EXPECT_EQ(raw, v) << d.name;
        }
    }
}

TEST(MappingTables, RangesMirrorTheCatalogueAndKeysAreDistinct) {
    // Indices of the power-law parameters, in ascending order. next_log is a cursor into both this
    // list and the payload table and moves on only at a match, so an entry out of order would
    // block those after it.
    const std::size_t logarithmic[] = {10, 11, 15, 17, 21, 23, 27, 29, 33, 35, 39, 40};
    std::size_t next_log = 0;
    for (std::size_t i = 0; i < kParameterCount - 1; ++i) {
        const CapturedParameterRange& r = captured_parameter_ranges[i];
        const ParameterDescriptor& d = parameter_descriptor(i);
        SCOPED_TRACE(d.name);
        EXPECT_EQ(r.key, characterization_ids[i]);
        EXPECT_TRUE(r.has_range);
        EXPECT_EQ(r.start, d.min);
        EXPECT_EQ(r.end, d.max);
        EXPECT_EQ(r.interval, d.step);
        EXPECT_EQ(r.skew, 1.0f);
        EXPECT_FALSE(r.symmetric_skew);
        EXPECT_EQ(r.snap_kind, SnapKind::none);
        EXPECT_EQ(r.flags, static_cast<std::uint32_t>(d.flags));
        // The bound is tested first so that the list isn't read past its twelfth entry once the
        // cursor has used it up.
        const bool is_log = next_log < 12 && logarithmic[next_log] == i;
        EXPECT_EQ(r.forward_kind, is_log ? ForwardKind::power : ForwardKind::linear);
        EXPECT_EQ(r.inverse_kind, is_log ? InverseKind::power : InverseKind::linear);
        if (is_log) {
            EXPECT_EQ(captured_power_range_payloads[next_log++].key, r.key);
        }
        // Comparing with the earlier ids alone is enough to cover each pair once.
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(characterization_ids[j], r.key);
    }
    EXPECT_EQ(next_log, 12u);
    // Host bypass is handled outside the loop because its row has no range to compare with the
    // descriptor. Its flags still have to equal those of its catalogue row, 65537.
    const CapturedParameterRange& host_bypass = captured_parameter_ranges[56];
    EXPECT_EQ(host_bypass.key, 0x62797073u);
    EXPECT_FALSE(host_bypass.has_range);
    EXPECT_EQ(host_bypass.flags, 65537u);
    EXPECT_EQ(host_bypass.forward_kind, ForwardKind::unranged);
    EXPECT_EQ(host_bypass.inverse_kind, InverseKind::unranged);
    EXPECT_EQ(host_bypass.snap_kind, SnapKind::unranged);
}

TEST(MappingTables, PayloadsHoldTheStoredBitPatterns) {
    struct Law {
        std::uint32_t scale, offset, inverse_scale;
    };
    const Law freq{0x40DD0C54u, 0x403FBA14u, 0x3E143D3Cu};
    const Law band_q{0x40935D8Eu, 0xC0135D8Eu, 0x3E5E5BD8u};
    const Law cut_q{0x40298E4Au, 0xBEB185E3u, 0x3EC14205u};
    // Three laws serve the twelve payloads. The pointers follow the order of the logarithmic
    // indices in the test above, so the second entry belongs to index 11, Low Cut Freq.
    const Law* expected[] = {&cut_q, &freq, &freq, &band_q, &freq, &band_q,
                             &freq, &band_q, &freq, &band_q, &cut_q, &freq};
    for (std::size_t k = 0; k < 12; ++k) {
        const PowerRangePayload& p = captured_power_range_payloads[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(p.input_exponent, 1.0f);
        // Bits are compared instead of decimals, so a constant retyped and rounded to a
        // neighbouring float fails.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(p.scale), expected[k]->scale);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(p.offset), expected[k]->offset);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(p.base), 0x402DF854u);
        // The inverse shares the forward offset bit for bit but has its own stored scale, so a
        // changed law needs both scales updated.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(p.inverse_offset), expected[k]->offset);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(p.inverse_scale), expected[k]->inverse_scale);
        EXPECT_EQ(p.output_exponent, 1.0f);
    }
}

}  // namespace
}  // namespace veyra::kest
