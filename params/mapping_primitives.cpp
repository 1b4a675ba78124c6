/*
 * Turns a key into a usable range and evaluates the range's law in both directions. A captured
 * record is found by key and copied into a NormalizedRange; for a power law the range also gets a
 * callback and a pointer into the static payload table. Forward conversion runs that callback or
 * the skewed linear formula, and the display step then rounds and limits the result. The inverse
 * callback is not bound to the range: its caller passes the payload pointer itself.
 */
#include "params/mapping_primitives.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "params/mapping_tables.h"

namespace veyra::kest::primitives {
namespace {

// The callbacks receive a pointer into a payload, not the payload itself, and
// read the run of floats that starts there.
struct ForwardLaw {
    float input_exponent;
    float scale;
    float offset;
    float base;
};
// Filled from a payload starting at inverse_offset, so the members follow the payload's order.
struct InverseLaw {
    float inverse_offset;
    float inverse_scale;
    float output_exponent;
};
// The callbacks copy raw bytes into these structs. The assertions compare only the distance from
// first to last member, so the order of those between has to be kept by hand.
static_assert(offsetof(PowerRangePayload, base) - offsetof(PowerRangePayload, input_exponent) ==
              offsetof(ForwardLaw, base));
static_assert(offsetof(PowerRangePayload, output_exponent) -
                  offsetof(PowerRangePayload, inverse_offset) ==
              offsetof(InverseLaw, output_exponent));

// Skew must be positive because the laws divide by it. An end below start passes here; the display
// step then yields start.
bool range_is_valid(const NormalizedRange& r) noexcept {
    return std::isfinite(r.start) && std::isfinite(r.end) && std::isfinite(r.interval) &&
           std::isfinite(r.skew) && r.skew > 0.0f;
}

// 0 for negative input; keeps -0 as it is, which every law maps like 0.
float clamp_unit(float x) noexcept { return x < 0.0f ? 0.0f : std::min(x, 1.0f); }

}  // namespace

const CapturedParameterRange* find_captured_parameter_range(std::uint32_t key) noexcept {
    for (const CapturedParameterRange& r : captured_parameter_ranges)
        if (r.key == key) return &r;
    return nullptr;
}

const PowerRangePayload* find_power_range_payload(std::uint32_t key) noexcept {
    for (const PowerRangePayload& p : captured_power_range_payloads)
        if (p.key == key) return &p;
    return nullptr;
}

// Fails when the key has no record, the record has no range, or its law or snapping is of a kind
// not handled here.
bool make_bound_captured_range(std::uint32_t key, NormalizedRange& out) noexcept {
    const CapturedParameterRange* record = find_captured_parameter_range(key);
    if (record == nullptr || !record->has_range) return false;

    NormalizedRange range;
    range.start = record->start;
    range.end = record->end;
    range.interval = record->interval;
    range.skew = record->skew;
    range.symmetric_skew = record->symmetric_skew;
    if (record->forward_kind == ForwardKind::power) {
        const PowerRangePayload* payload = find_power_range_payload(key);
        // A power record without its constants is refused rather than mapped linearly.
        if (payload == nullptr) return false;
        range.has_from_normalized = true;
        range.from_normalized = &forward_power_callback;
        // Points into a static table, so the range can be copied and kept without owning anything.
        range.context = &payload->input_exponent;
    } else if (record->forward_kind != ForwardKind::linear) {
        return false;
    }
    if (record->snap_kind != SnapKind::none) return false;

    out = range;
    return true;
}

MappingStatus convert_from_normalized(const NormalizedRange& range, float normalized,
                                      float& out) noexcept {
    // Has to precede the clamp, which would let NaN through.
    if (!std::isfinite(normalized)) return MappingStatus::input_not_finite;
    if (!range_is_valid(range)) return MappingStatus::invalid_range;
    float t = clamp_unit(normalized);

    if (range.has_from_normalized) {
        if (range.from_normalized == nullptr) return MappingStatus::missing_from_normalized;
        float value = 0.0f;
        if (!range.from_normalized(range.context, range.start, range.end, t, value))
            return MappingStatus::callback_failed;
        if (!std::isfinite(value)) return MappingStatus::result_not_finite;
        out = value;
        return MappingStatus::ok;
    }

    float result;
    if (range.symmetric_skew) {
        // Skews both halves away from the centre alike. With skew 0.5 and t 0.25, u is -0.5, its
        // magnitude becomes 0.25, and on 0..10 the result is 0.75 * 5 = 3.75.
        float u = 2.0f * t - 1.0f;
        if (u != 0.0f && range.skew != 1.0f) {
            const float magnitude = std::exp(std::log(std::fabs(u)) / range.skew);
            u = u > 0.0f ? magnitude : -magnitude;
        }
        result = (u + 1.0f) * ((range.end - range.start) * 0.5f) + range.start;
    } else {
        // Zero is left alone to keep it out of the logarithm, and skew 1 skips the exp/log round
        // trip and its rounding error. With skew 0.5, t 0.5 becomes 0.25.
        if (t > 0.0f && range.skew != 1.0f) t = std::exp(std::log(t) / range.skew);
        result = (range.end - range.start) * t + range.start;
    }
    if (!std::isfinite(result)) return MappingStatus::result_not_finite;
    out = result;
    return MappingStatus::ok;
}

MappingStatus map_normalized_to_display_raw(const NormalizedRange& range, float normalized,
                                            float& out) noexcept {
    float v = 0.0f;
    const MappingStatus status = convert_from_normalized(range, normalized, v);
    if (status != MappingStatus::ok) return status;
    if (!std::isfinite(v)) return MappingStatus::input_not_finite;
    if (!range_is_valid(range)) return MappingStatus::invalid_range;

    float result;
    if (range.has_snap) {
        if (range.snap == nullptr) return MappingStatus::missing_snap;
        if (!range.snap(range.snap_context, range.start, range.end, v, range.interval, result))
            return MappingStatus::callback_failed;
    } else {
        // The grid starts at range.start, not at zero. For -1..5 in steps of 1, normalized 0.6
        // gives v = 2.6, floor(3.6 + 0.5) = 4 steps, so 3. Limiting comes afterwards because
        // rounding up can pass an end that is off the grid.
        if (range.interval > 0.0f)  // half up: 1.5 steps becomes 2
            v = std::floor((v - range.start) / range.interval + 0.5f) * range.interval +
                range.start;
        // Only an overshoot is limited to end: a law that lands a hair under
        // end (the stored frequency constants do) keeps its value.
        if (v <= range.start || range.end <= range.start)
            result = range.start;
        else
            result = v <= range.end ? v : range.end;
    }
    if (!std::isfinite(result)) return MappingStatus::result_not_finite;
    out = result;
    return MappingStatus::ok;
}

bool forward_power_callback(const void* context, float /*start*/, float /*end*/, float normalized,
                            float& out) noexcept {
    if (!std::isfinite(normalized) || context == nullptr) return false;
    ForwardLaw law;
    // Copies four consecutive floats, so context must have that many behind it.
    std::memcpy(&law, context, sizeof law);
    if (!std::isfinite(law.input_exponent) || !std::isfinite(law.scale) ||
        !std::isfinite(law.offset) || !std::isfinite(law.base))
        return false;
    // The range's ends are already contained in scale and offset. For 20..20000 Hz, normalized 0.5
    // gives y of about 0.5 * 6.908 + 2.996 = 6.45, and e^6.45 is about 632 Hz.
    const float y = std::pow(normalized, law.input_exponent) * law.scale + law.offset;
    const float v = std::pow(law.base, y);
    if (!std::isfinite(v)) return false;
    out = v;
    return true;
}

bool inverse_power_callback(const void* context, float /*start*/, float /*end*/, float raw,
                            float& out) noexcept {
    if (context == nullptr) return false;
    // The logarithm needs a positive value; zero is refused too.
    if (!std::isfinite(raw) || !(raw > 0.0f)) return false;
    InverseLaw law;
    std::memcpy(&law, context, sizeof law);
    if (!std::isfinite(law.inverse_offset) || !std::isfinite(law.inverse_scale) ||
        !std::isfinite(law.output_exponent))
        return false;
    // Undoes the forward example: ln 632 is about 6.45, less 2.996, times 0.1448, gives about 0.5.
    // The result is not clamped here and can fall slightly outside 0..1.
    const float n =
        std::pow((std::log(raw) - law.inverse_offset) * law.inverse_scale, law.output_exponent);
    if (!std::isfinite(n)) return false;
    out = n;
    return true;
}

}  // namespace veyra::kest::primitives
