#pragma once

#include <array>
#include <atomic>
#include <cstddef>

#include "params/raw_state.h"

namespace veyra::kest {

// Lock-free store of one RawState that only ever holds valid values.
//
// Each slot is an independent atomic float accessed with relaxed ordering;
// there is no atomicity across slots, so a snapshot taken during another
// thread's replaceRaw may mix old and new values, each valid on its own.
// Writers to the same slot race as last-writer-wins. Every call is lock-free
// and allocation-free, so all of them are safe on the audio thread.
class ParameterModel {
public:
    ParameterModel() noexcept;
    ParameterModel(const ParameterModel&) = delete;
    ParameterModel& operator=(const ParameterModel&) = delete;

    // 0 for an index above 56.
    float getRaw(std::size_t index) const noexcept;
    // 0 for an index above 56 or when the value cannot be converted.
    double getNormalized(std::size_t index) const noexcept;

    bool setRaw(std::size_t index, float value) noexcept;
    bool setNormalized(std::size_t index, double normalized) noexcept;

    RawState snapshot() const noexcept;
    // All or nothing: writes no slot unless all 57 values are valid.
    bool replaceRaw(const RawState& values) noexcept;

private:
    std::array<std::atomic<float>, kParameterCount> slots_;
    static_assert(std::atomic<float>::is_always_lock_free);
};

}  // namespace veyra::kest
