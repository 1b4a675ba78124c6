/*
 * Tests the steps that turn a normalized position into a parameter value: checking the input and
 * range, applying a law or callback, then snapping and limiting the result. It also covers looking
 * up a range by key and the power-law callbacks that such a range may carry. Failures must be
 * reported without touching the output, so the tests preload it with a marker value and look for
 * that afterwards.
 */
#include "params/mapping_primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "params/mapping_tables.h"

namespace veyra::kest::primitives {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// A finite value that no case expects, so a write on a failing path is noticed.
constexpr float kUntouched = -12345.0f;

// Builds a range without callbacks; tests that need one set the flag and the pointer afterwards.
NormalizedRange linear(float start, float end, float interval = 0.0f, float skew = 1.0f,
                       bool symmetric = false) {
    NormalizedRange r;
    r.start = start;
    r.end = end;
    r.interval = interval;
    r.skew = skew;
    r.symmetric_skew = symmetric;
    return r;
}

bool failing_callback(const void*, float, float, float, float&) { return false; }
// Claims success while delivering an unusable value, so the caller has to check the result as well
// as the return value.
bool infinite_callback(const void*, float, float, float, float& out) {
    out = kInf;
    return true;
}
bool overshooting_snap(const void*, float, float, float, float, float& out) {
    out = 1000.0f;  // outside the range on purpose: a snap result is final
    return true;
}
bool failing_snap(const void*, float, float, float, float, float&) { return false; }

struct StatusCase {
    const char* label;
    NormalizedRange range;
    float x;
    MappingStatus convert_status;
};

TEST(MappingPrimitives, ConvertReportsTheFirstFailedCheck) {
    NormalizedRange missing_callback = linear(0, 1);
    missing_callback.has_from_normalized = true;
    NormalizedRange failing = linear(0, 1);
    failing.has_from_normalized = true;
    failing.from_normalized = &failing_callback;
    NormalizedRange infinite = linear(0, 1);
    infinite.has_from_normalized = true;
    infinite.from_normalized = &infinite_callback;

    // The input is checked before the range, as the case with both NaN shows. In the last case
    // each end is a valid float, but the span of 6e38 exceeds the float maximum of about 3.4e38.
    const StatusCase cases[] = {
        {"nan input", linear(0, 1), kNaN, MappingStatus::input_not_finite},
        {"infinite input", linear(0, 1), kInf, MappingStatus::input_not_finite},
        {"nan input beats bad range", linear(kNaN, 1), kNaN, MappingStatus::input_not_finite},
        {"infinite start", linear(kInf, 1), 0.5f, MappingStatus::invalid_range},
        {"nan end", linear(0, kNaN), 0.5f, MappingStatus::invalid_range},
        {"nan interval", linear(0, 1, kNaN), 0.5f, MappingStatus::invalid_range},
        {"zero skew", linear(0, 1, 0, 0.0f), 0.5f, MappingStatus::invalid_range},
        {"negative skew", linear(0, 1, 0, -1.0f), 0.5f, MappingStatus::invalid_range},
        {"infinite skew", linear(0, 1, 0, kInf), 0.5f, MappingStatus::invalid_range},
        {"callback flag without function", missing_callback, 0.5f,
         MappingStatus::missing_from_normalized},
        {"callback fails", failing, 0.5f, MappingStatus::callback_failed},
        {"callback gives infinity", infinite, 0.5f, MappingStatus::result_not_finite},
        {"overflowing linear law", linear(-3e38f, 3e38f), 1.0f, MappingStatus::result_not_finite},
    };
    for (const StatusCase& c : cases) {
        // One marker serves both calls, and both functions must report the same status for the
        // same fault.
        float out = kUntouched;
        EXPECT_EQ(convert_from_normalized(c.range, c.x, out), c.convert_status) << c.label;
        EXPECT_EQ(out, kUntouched) << c.label;
        EXPECT_EQ(map_normalized_to_display_raw(c.range, c.x, out), c.convert_status) << c.label;
        EXPECT_EQ(out, kUntouched) << c.label;
    }
}

// converted is the value straight from the law; displayed is the same value after rounding to the
// interval and limiting to the range.
struct ValueCase {
    const char* label;
    NormalizedRange range;
    float x;
    float converted;
    float displayed;
};

TEST(MappingPrimitives, LinearLawsSkewRoundAndClamp) {
    // Rounding counts steps from the start, not from zero. In the offset case -1 + 0.25 * 6 = 0.5
    // lies 1.5 steps above -1, which rounds up to 2 steps and gives 1. The reversed range converts
    // to 5 + 0.5 * (1 - 5) = 3, yet displays its start, 5.
    const ValueCase cases[] = {
        {"plain middle", linear(-18, 18), 0.5f, 0.0f, 0.0f},
        {"input clamped below", linear(-18, 18), -3.0f, -18.0f, -18.0f},
        {"input clamped above", linear(-18, 18), 7.0f, 18.0f, 18.0f},
        // t^(1/skew): 0.25^(1/2) = 0.5
        {"plain skew", linear(0, 10, 0, 2.0f), 0.25f, 5.0f, 5.0f},
        // u = -0.75 -> -(0.75^(1/2)); (u + 1) * 5
        {"symmetric skew", linear(0, 10, 0, 2.0f, true), 0.125f,
         (1.0f - std::sqrt(0.75f)) * 5.0f, (1.0f - std::sqrt(0.75f)) * 5.0f},
        {"symmetric middle", linear(0, 10, 0, 2.0f, true), 0.5f, 5.0f, 5.0f},
        {"half step rounds up", linear(0, 3, 1), 0.5f, 1.5f, 2.0f},
        {"grid offset from start", linear(-1, 5, 1), 0.25f, 0.5f, 1.0f},
        {"just under half step", linear(0, 3, 1), 0.16f, 0.48f, 0.0f},
        {"collapsed range gives start", linear(5, 5), 0.5f, 5.0f, 5.0f},
        {"reversed range gives start", linear(5, 1), 0.5f, 3.0f, 5.0f},
    };
    for (const ValueCase& c : cases) {
        float converted = kUntouched;
        ASSERT_EQ(convert_from_normalized(c.range, c.x, converted), MappingStatus::ok) << c.label;
        EXPECT_FLOAT_EQ(converted, c.converted) << c.label;
        float displayed = kUntouched;
        ASSERT_EQ(map_normalized_to_display_raw(c.range, c.x, displayed), MappingStatus::ok)
            << c.label;
        EXPECT_FLOAT_EQ(displayed, c.displayed) << c.label;
    }
}

TEST(MappingPrimitives, SnapCallbackIsFinalOrReported) {
    NormalizedRange r = linear(0, 10, 1);
    // The flag is set first and the pointer left empty, which must be reported instead of falling
    // back to the interval.
    r.has_snap = true;
    float out = kUntouched;
    EXPECT_EQ(map_normalized_to_display_raw(r, 0.5f, out), MappingStatus::missing_snap);
    r.snap = &failing_snap;
    EXPECT_EQ(map_normalized_to_display_raw(r, 0.5f, out), MappingStatus::callback_failed);
    // Covers both failing calls above, as out has not been reset between them.
    EXPECT_EQ(out, kUntouched);
    r.snap = &overshooting_snap;
    EXPECT_EQ(map_normalized_to_display_raw(r, 0.5f, out), MappingStatus::ok);
    // Neither the interval of 1 nor the upper end of 10 is applied after a snap callback.
    EXPECT_EQ(out, 1000.0f);
}

TEST(MappingPrimitives, BindingFindsRecordsAndPayloadsByKey) {
    NormalizedRange r;
    // Marks the range, so a failed lookup can be seen to leave it alone.
    r.start = kUntouched;
    EXPECT_FALSE(make_bound_captured_range(0xDEADBEEFu, r));
    EXPECT_FALSE(make_bound_captured_range(0x62797073u, r));  // host bypass: no range
    EXPECT_EQ(r.start, kUntouched);

    ASSERT_TRUE(make_bound_captured_range(0x52976EDDu, r));  // Low Cut Freq
    EXPECT_EQ(r.start, 20.0f);
    EXPECT_EQ(r.end, 20000.0f);
    EXPECT_TRUE(r.has_from_normalized);
    EXPECT_EQ(r.from_normalized, &forward_power_callback);
    // The context points at a field inside the payload, not at the payload as such, and
    // forward_power_callback expects exactly that pointer.
    EXPECT_EQ(r.context, &find_power_range_payload(0x52976EDDu)->input_exponent);
    EXPECT_FALSE(r.has_snap);

    // Reuses the range bound above, so the callback and context of the power law must be cleared
    // and not merely left unset.
    ASSERT_TRUE(make_bound_captured_range(0x05B0CAC3u, r));  // Depth
    EXPECT_FALSE(r.has_from_normalized);
    EXPECT_EQ(r.from_normalized, nullptr);
    EXPECT_EQ(r.context, nullptr);
    EXPECT_EQ(r.start, -18.0f);

    // The host bypass does have a record, though binding it fails; a key without a record gives
    // nullptr.
    EXPECT_EQ(find_captured_parameter_range(0x62797073u), &captured_parameter_ranges[56]);
    EXPECT_EQ(find_captured_parameter_range(0u), nullptr);
    EXPECT_EQ(find_power_range_payload(0x05B0CAC3u), nullptr);
}

TEST(MappingPrimitives, PowerCallbacksRejectBadInputs) {
    const PowerRangePayload& freq = *find_power_range_payload(0x52976EDDu);
    float out = kUntouched;
    // Each callback takes the address of its own field: input_exponent for the forward one,
    // inverse_offset for the inverse one.
    EXPECT_FALSE(forward_power_callback(nullptr, 20, 20000, 0.5f, out));
    EXPECT_FALSE(forward_power_callback(&freq.input_exponent, 20, 20000, kNaN, out));
    EXPECT_FALSE(inverse_power_callback(nullptr, 20, 20000, 100.0f, out));
    // Zero and negative values have no logarithm, so they are refused.
    EXPECT_FALSE(inverse_power_callback(&freq.inverse_offset, 20, 20000, 0.0f, out));
    EXPECT_FALSE(inverse_power_callback(&freq.inverse_offset, 20, 20000, -1.0f, out));
    EXPECT_FALSE(inverse_power_callback(&freq.inverse_offset, 20, 20000, kInf, out));
    EXPECT_EQ(out, kUntouched);

    // Works on a copy, so the shared table entry stays intact for the checks that follow.
    PowerRangePayload broken = freq;
    broken.base = kNaN;
    broken.inverse_scale = kInf;
    EXPECT_FALSE(forward_power_callback(&broken.input_exponent, 20, 20000, 0.5f, out));
    EXPECT_FALSE(inverse_power_callback(&broken.inverse_offset, 20, 20000, 100.0f, out));
    PowerRangePayload overflowing = freq;
    // All fields are finite here, but the power grows beyond the float range, so the result itself
    // has to be checked.
    overflowing.scale = 1000.0f;
    EXPECT_FALSE(forward_power_callback(&overflowing.input_exponent, 20, 20000, 1.0f, out));
    EXPECT_EQ(out, kUntouched);

    // A positive subnormal is a legal logarithm argument.
    ASSERT_TRUE(inverse_power_callback(&freq.inverse_offset, 20, 20000,
                                       std::numeric_limits<float>::denorm_min(), out));
    // The inverse does not clamp: a value far below 20 gives a position below 0.
    EXPECT_LT(out, 0.0f);
    ASSERT_TRUE(forward_power_callback(&freq.input_exponent, 20, 20000, 0.5f, out));
    // Halfway along the power law lies the geometric mean of the ends: sqrt(20 * 20000) is about
    // 632.455.
    EXPECT_NEAR(out, 632.455f, 0.001f);
}

}  // namespace
}  // namespace veyra::kest::primitives
