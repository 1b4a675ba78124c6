/*
 * Turns numbers into wide text and reads decimal numbers back without consulting the locale. Both
 * directions pass through narrow ASCII characters, because std::to_chars and std::from_chars work
 * on char. Reading first scans the wide text to find how far the number extends, then converts
 * exactly that stretch. When the result does not fit a double, a separate look at the digits
 * decides between zero and no number.
 */
#include "params/number_text.h"

#include <array>
#include <charconv>
#include <system_error>

namespace veyra::kest::number_text {
namespace {

bool is_digit(wchar_t c) noexcept { return c >= L'0' && c <= L'9'; }

// Returns `at` unchanged when no digit stands there, so callers get the digit count by
// subtraction. `at` may equal text.size(), as it does after a trailing point.
std::size_t skip_digits(std::wstring_view text, std::size_t at) noexcept {
    while (at < text.size() && is_digit(text[at])) ++at;
    return at;
}

// For a syntactically valid unsigned number with a nonzero digit: whether its
// decimal order of magnitude is negative. Counts saturate, so any length of
// digits or exponent is safe.
bool below_one(std::wstring_view number) noexcept {
    // Far beyond a double's exponent range, yet small enough that one more `exponent * 10 + digit`
    // still fits a long long.
    constexpr long long kCap = 1'000'000'000'000LL;
    std::size_t at = 0;
    long long significant_integer_digits = 0;
    bool seen_nonzero = false;
    while (at < number.size() && is_digit(number[at])) {
        seen_nonzero = seen_nonzero || number[at] != L'0';
        if (seen_nonzero && significant_integer_digits < kCap) ++significant_integer_digits;
        ++at;
    }
    // The leading digit of 123 stands for hundreds, so three digits give order 2.
    long long order = significant_integer_digits - 1;
    if (significant_integer_digits == 0) {
        long long leading_zeros = 0;
        if (at < number.size() && number[at] == L'.') ++at;
        while (at < number.size() && number[at] == L'0') {
            if (leading_zeros < kCap) ++leading_zeros;
            ++at;
        }
        // In 0.05 one zero follows the point, which gives order -2.
        order = -leading_zeros - 1;
    }
    while (at < number.size() && number[at] != L'e' && number[at] != L'E') ++at;
    if (at < number.size()) {
        ++at;
        bool negative = false;
        if (at < number.size() && (number[at] == L'+' || number[at] == L'-'))
            negative = number[at++] == L'-';
        long long exponent = 0;
        for (; at < number.size() && is_digit(number[at]); ++at)
            if (exponent < kCap) exponent = exponent * 10 + (number[at] - L'0');
        // 1e-400 ends at order -400 and is too small; 0.001e400 ends at -3 + 400 = 397 and is too
        // large.
        order += negative ? -exponent : exponent;
    }
    return order < 0;
}

std::wstring widen(const char* first, const char* last) {
    // Only ASCII ever reaches here, so widening is a plain copy.
    return std::wstring(first, last);
}

}  // namespace

std::wstring fixed(double value, int decimals) {
    // Enough for any double in fixed notation with a few decimals.
    std::array<char, 400> buffer;
    // The largest double has 309 integer digits. If the requested decimals do not fit the buffer,
    // to_chars reports an error and the text comes back empty.
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed, decimals);
    if (error != std::errc{}) return {};
    return widen(buffer.data(), end);
}

std::wstring integer(long long value) {
    // A long long needs at most 20 characters, sign included.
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
    // Rejects "-", "." and "e5", while "5." and ".5" pass with one digit each.
    if (mantissa_digits == 0) return std::nullopt;

    std::size_t end = mantissa_end;
    if (end < text.size() && (text[end] == L'e' || text[end] == L'E')) {
        std::size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == L'+' || text[exponent] == L'-'))
            ++exponent;
        const std::size_t exponent_end = skip_digits(text, exponent);
        // The exponent joins the number only if digits follow it, so "2e+" ends after the 2 and
        // the rest stays for the caller.
        if (exponent_end > exponent) end = exponent_end;
    }

    // from_chars is locale-independent and correctly rounded; it takes no
    // leading '+', so the sign is applied here.
    std::string ascii;
    ascii.reserve(end - mantissa_start);
    // The scan admitted only digits, a point, an exponent marker and its sign, so the cast to char
    // loses nothing.
    for (std::size_t i = mantissa_start; i < end; ++i) ascii.push_back(static_cast<char>(text[i]));
    double magnitude = 0.0;
    const auto [stop, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), magnitude,
                                               std::chars_format::general);
    if (stop != ascii.data() + ascii.size()) return std::nullopt;
    // from_chars uses this one error for overflow and underflow alike, so the digits themselves
    // must tell which it was.
    if (error == std::errc::result_out_of_range) {
        // Too small reads as zero, as strtod has it; too large is no number.
        if (!below_one(text.substr(mantissa_start, end - mantissa_start))) return std::nullopt;
        magnitude = 0.0;
    } else if (error != std::errc{}) {
        return std::nullopt;
    }
    // `end` indexes the whole text, so the length includes a leading sign.
    return ReadNumber{negative ? -magnitude : magnitude, end};
}

}  // namespace veyra::kest::number_text
