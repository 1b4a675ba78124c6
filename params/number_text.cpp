#include "params/number_text.h"

#include <array>
#include <charconv>
#include <system_error>

namespace veyra::kest::number_text {
namespace {

bool is_digit(wchar_t c) noexcept { return c >= L'0' && c <= L'9'; }

std::size_t skip_digits(std::wstring_view text, std::size_t at) noexcept {
    while (at < text.size() && is_digit(text[at])) ++at;
    return at;
}

std::wstring widen(const char* first, const char* last) {
    // Only ASCII ever reaches here, so widening is a plain copy.
    return std::wstring(first, last);
}

}  // namespace

std::wstring fixed(double value, int decimals) {
    // Enough for any double in fixed notation with a few decimals.
    std::array<char, 400> buffer;
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed, decimals);
    if (error != std::errc{}) return {};
    return widen(buffer.data(), end);
}

std::wstring integer(long long value) {
    std::array<char, 24> buffer;
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error != std::errc{}) return {};
    return widen(buffer.data(), end);
}

std::optional<ReadNumber> read_number(std::wstring_view text) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) {
        negative = text[at] == L'-';
        ++at;
    }
    const std::size_t mantissa_start = at;
    const std::size_t integer_end = skip_digits(text, at);
    std::size_t mantissa_end = integer_end;
    std::size_t mantissa_digits = integer_end - mantissa_start;
    if (mantissa_end < text.size() && text[mantissa_end] == L'.') {
        const std::size_t fraction_end = skip_digits(text, mantissa_end + 1);
        mantissa_digits += fraction_end - (mantissa_end + 1);
        mantissa_end = fraction_end;
    }
    if (mantissa_digits == 0) return std::nullopt;

    std::size_t end = mantissa_end;
    if (end < text.size() && (text[end] == L'e' || text[end] == L'E')) {
        std::size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == L'+' || text[exponent] == L'-'))
            ++exponent;
        const std::size_t exponent_end = skip_digits(text, exponent);
        if (exponent_end > exponent) end = exponent_end;
    }

    // from_chars is locale-independent and correctly rounded; it takes no
    // leading '+', so the sign is applied here.
    std::string ascii;
    ascii.reserve(end - mantissa_start);
    for (std::size_t i = mantissa_start; i < end; ++i) ascii.push_back(static_cast<char>(text[i]));
    double magnitude = 0.0;
    const auto [stop, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(),
                                               magnitude, std::chars_format::general);
    if (error != std::errc{} || stop != ascii.data() + ascii.size()) return std::nullopt;
    return ReadNumber{negative ? -magnitude : magnitude, end};
}

}  // namespace veyra::kest::number_text
