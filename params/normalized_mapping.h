#pragma once

#include <cstddef>

// Conversion between host-normalized values (0..1) and raw values. Pure and
// thread-safe; the output is written only on success.
namespace veyra::kest {

bool normalized_to_raw(std::size_t index, double normalized, float& raw) noexcept;
bool raw_to_normalized(std::size_t index, float raw, double& normalized) noexcept;

}  // namespace veyra::kest
