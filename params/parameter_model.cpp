/*
 * Keeps the current parameter values in atomic slots and lets callers read or change them in raw
 * or normalized form. Slots start from the factory values, and each later write first passes the
 * catalogue's validity check, so readers need not test what they load. Normalized values are not
 * stored but converted from and to raw on each call.
 */
#include "params/parameter_model.h"

#include <cmath>

#include "params/normalized_mapping.h"
#include "params/parameter_catalogue.h"

namespace veyra::kest {

ParameterModel::ParameterModel() noexcept {
    const float* factory = factory_raw_state();
    for (std::size_t i = 0; i < kParameterCount; ++i)
        slots_[i].store(factory[i], std::memory_order_relaxed);
}

float ParameterModel::getRaw(std::size_t index) const noexcept {
    if (index >= kParameterCount) return 0.0f;
    return slots_[index].load(std::memory_order_relaxed);
}

double ParameterModel::getNormalized(std::size_t index) const noexcept {
    if (index >= kParameterCount) return 0.0;
    double normalized = 0.0;
    if (!raw_to_normalized(index, getRaw(index), normalized)) return 0.0;
    return normalized;
}

bool ParameterModel::setRaw(std::size_t index, float value) noexcept {
    if (!valid_raw_value(index, value)) return false;
    slots_[index].store(value, std::memory_order_relaxed);
    return true;
}

bool ParameterModel::setNormalized(std::size_t index, double normalized) noexcept {
    if (index >= kParameterCount) return false;
    // NaN compares false with both bounds, so it needs its own test.
    if (!std::isfinite(normalized) || normalized < 0.0 || normalized > 1.0) return false;
    // Narrowed before comparing and converting, so a double that rounds to the present float
    // counts as an echo.
    const float target = static_cast<float>(normalized);

    // A host echoing back the value it was given must not re-round the slot
    // (a typed 999.7 Hz would otherwise drift to what the law yields).
    double present = 0.0;
    const float current =
        raw_to_normalized(index, getRaw(index), present) ? static_cast<float>(present) : 0.0f;
    if (current == target) return true;

    float raw = 0.0f;
    if (!normalized_to_raw(index, static_cast<double>(target), raw)) return false;
    // The converted value gets the same check as in setRaw; one outside the range or off the step
    // grid leaves the slot as it was.
    if (!valid_raw_value(index, raw)) return false;
    slots_[index].store(raw, std::memory_order_relaxed);
    return true;
}

RawState ParameterModel::snapshot() const noexcept {
    RawState values{};
    for (std::size_t i = 0; i < kParameterCount; ++i)
        values[i] = slots_[i].load(std::memory_order_relaxed);
    return values;
}

bool ParameterModel::replaceRaw(const RawState& values) noexcept {
    // The whole set is checked before the first store, since a failure found halfway would leave
    // earlier slots already changed.
    if (!valid_raw_state(values)) return false;
    for (std::size_t i = 0; i < kParameterCount; ++i)
        slots_[i].store(values[i], std::memory_order_relaxed);
    return true;
}

}  // namespace veyra::kest
