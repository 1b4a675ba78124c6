#pragma once

namespace veyra::kest {

using FromNormalizedFunction = bool (*)(const void* context, float start, float end,
                                        float normalized, float& out);
using SnapFunction = bool (*)(const void* context, float start, float end, float value,
                              float interval, float& out);

// A normalized range bound for one conversion; a plain value built per call.
struct NormalizedRange {
    float start = 0.0f;
    float end = 0.0f;
    float interval = 0.0f;
    float skew = 1.0f;
    bool symmetric_skew = false;
    bool has_from_normalized = false;
    FromNormalizedFunction from_normalized = nullptr;
    const void* context = nullptr;
    bool has_snap = false;
    SnapFunction snap = nullptr;
    const void* snap_context = nullptr;
};

// Each nonzero value names the first failed check.
enum class MappingStatus : int {
    ok = 0,
    input_not_finite = 1,
    invalid_range = 2,
    missing_from_normalized = 3,
    missing_snap = 4,
    callback_failed = 5,
    result_not_finite = 6,
};

}  // namespace veyra::kest
