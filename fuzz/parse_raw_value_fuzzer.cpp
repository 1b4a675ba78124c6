// Typed value text for every parameter, as the host's and the editor's text
// entry hand it over. Input: a first byte choosing how the rest becomes wide
// characters (bytes, UTF-16 units or raw 32-bit values), then the text.
//
// A parse that succeeds gives a valid value whose own text parses again; a
// parse that fails leaves the output alone.
#include <bit>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "params/parameter_catalogue.h"
#include "params/value_text.h"

namespace {

using namespace Steinberg;
using veyra::fuzz::require;

std::wstring wideText(const std::uint8_t* data, std::size_t size) {
    std::wstring text;
    if (size == 0) return text;
    const std::uint8_t mode = data[0] % 3;
    ++data;
    --size;
    const std::size_t width = mode == 0 ? 1 : mode == 1 ? 2 : 4;
    for (std::size_t at = 0; at + width <= size; at += width) {
        std::uint32_t unit = 0;
        std::memcpy(&unit, data + at, width);
        text.push_back(static_cast<wchar_t>(unit));
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veyra::kest;
    const std::wstring text = wideText(data, size);
    constexpr float kUntouched = -12345.5f;
    for (std::size_t index = 0; index <= kParameterCount; ++index) {
        float raw = kUntouched;
        if (!parse_raw_value(index, text, raw)) {
            require(std::bit_cast<std::uint32_t>(raw) == std::bit_cast<std::uint32_t>(kUntouched));
            continue;
        }
        require(index < kParameterCount && valid_raw_value(index, raw));
        const std::wstring own = format_raw_value(index, raw);
        require(!own.empty());
        float again = kUntouched;
        require(parse_raw_value(index, own, again));
    }
    // The host's way in: UTF-16, at most 128 units read.
    Vst::String128 units{};
    std::size_t n = 0;
    for (; n < text.size() && n < 127; ++n) units[n] = static_cast<Vst::TChar>(text[n]);
    units[n] = 0;
    for (std::size_t index = 0; index < kParameterCount; ++index) {
        Vst::ParamValue value = -1.0;
        const tresult result =
            veyra::fuzz::controller().getParamValueByString(static_cast<Vst::ParamID>(1000 + index), units, value);
        if (result == kResultOk)
            require(value >= 0.0 && value <= 1.0);
        else
            require(value == -1.0);
    }
    return 0;
}
