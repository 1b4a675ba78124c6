#pragma once

#include <string>
#include <string_view>

namespace veyra::kest {

// Wide text (one code point per character) as UTF-8 for the bus. Anything
// that is not a scalar value, and NUL, which a bus string cannot carry,
// becomes U+FFFD: the bus library refuses malformed strings outright.
std::string utf8FromWide(std::wstring_view text);

}  // namespace veyra::kest
