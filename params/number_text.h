#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Locale-independent number text: '.' as decimal separator, no grouping, no
// matter what the user's locale says.
namespace veyra::kest::number_text {

// `value` in fixed notation with `decimals` digits after the point, rounded
// as printf does in the C locale (exact binary value, ties to even).
std::wstring fixed(double value, int decimals);

std::wstring integer(long long value);

struct ReadNumber {
    double value;
    std::size_t length;  // characters consumed from the start of the text
};

// Reads the longest decimal number at the start of `text`:
//   [+|-] digits [. digits] [(e|E) [+|-] digits]
// with at least one mantissa digit; an exponent marker without digits is left
// unread. No leading blanks, no hexadecimal, no "inf" or "nan". Empty when no
// number starts there or it is too large for a double; one too small for a
// double reads as zero.
std::optional<ReadNumber> read_number(std::wstring_view text);

}  // namespace veyra::kest::number_text
