/*
 * Converts parameter values between the host's normalized scale and raw units. Both directions go
 * from index to characterization key to range record, treat the host bypass separately, and write
 * their output only on success. The forward path takes its limits from the record, while the
 * inverse takes them from the parameter descriptor, so the two must agree for values to
 * round-trip.
 */
#include "params/normalized_mapping.h"

#include <algorithm>
#include <cmath>

#include "params/mapping_primitives.h"
#include "params/mapping_tables.h"
#include "params/parameter_catalogue.h"

namespace veyra::kest {

bool normalized_to_raw(std::size_t index, double normalized, float& raw) noexcept {
    if (index >= kParameterCount) return false;
    // -0.0 passes as zero; any negative value, even a subnormal, does not.
    if (!std::isfinite(normalized) || normalized < 0.0 || normalized > 1.0) return false;
    // Narrowing can round up: a double just below 0.5 may become 0.5f and switch the bypass on.
    const float t = static_cast<float>(normalized);

    // The host's bypass switch has no range record: it flips at the middle.
    if (index == param::kHostBypass) {
        raw = t >= 0.5f ? 1.0f : 0.0f;
        return true;
    }

    NormalizedRange range;
    if (!primitives::make_bound_captured_range(characterization_ids[index], range)) return false;
    float value = 0.0f;
    if (primitives::map_normalized_to_display_raw(range, t, value) != MappingStatus::ok)
        return false;
    // The mapped value must also pass the parameter's own check before it is handed out.
    if (!std::isfinite(value) || !valid_raw_value(index, value)) return false;
    raw = value;
    return true;
}

bool raw_to_normalized(std::size_t index, float raw, double& normalized) noexcept {
    if (!valid_raw_value(index, raw)) return false;
    if (index == param::kHostBypass) {
        normalized = static_cast<double>(raw);
        return true;
    }

    const CapturedParameterRange* record =
        primitives::find_captured_parameter_range(characterization_ids[index]);
    if (record == nullptr || !record->has_range) return false;

    const ParameterDescriptor& d = parameter_descriptor(index);
    float n = 0.0f;
    if (record->inverse_kind == InverseKind::linear) {
        // The formula below has no skew term, so a skewed record is refused instead of inverted
        // wrongly.
        if (record->skew != 1.0f || record->symmetric_skew) return false;
        const float span = d.max - d.min;
        if (span <= 0.0f) return false;
        // For -12..12, raw 6 gives 18 / 24 = 0.75.
        n = (raw - d.min) / span;
    } else if (record->inverse_kind == InverseKind::power) {
        const PowerRangePayload* payload =
            primitives::find_power_range_payload(characterization_ids[index]);
        if (payload == nullptr) return false;
        if (!primitives::inverse_power_callback(&payload->inverse_offset, d.min, d.max, raw, n))
            return false;
    } else {
        return false;
    }
    // Checked before the clamp, which would pass NaN on.
    if (!std::isfinite(n)) return false;
    // Clamped: raw 20000 Hz comes out a hair above 1 through the stored law.
    n = n < 0.0f ? 0.0f : std::min(n, 1.0f);
    normalized = static_cast<double>(n);
    return true;
}

}  // namespace veyra::kest
