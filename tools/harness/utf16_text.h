#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veyra::harness {

// VST 3 passes text as UTF-16 in fixed arrays that may lack a terminator;
// both conversions stop at the first 0 unit or at `maxUnits`.
std::string toUtf8(const char16_t* text, std::size_t maxUnits);
std::u16string toUtf16(std::string_view utf8);

// Fixed 8-bit arrays in class records may fill every byte without a terminator.
std::string fixedText(const char* text, std::size_t capacity);

}  // namespace veyra::harness
