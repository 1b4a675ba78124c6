/*
 * Converts raw parameter values to text in two styles and parses typed text back to a raw value.
 * The public functions catch exceptions, and the formatting ones also check the value first; the
 * unchecked helpers do the work. Helpers pick a format by parameter group, trying choice texts and
 * special words before plain numbers. Parsing compares input with the texts the raw formatter
 * produces, so a change to those texts also changes what is accepted.
 */
#include "params/value_text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string_view>

#include "params/choice_text.h"
#include "params/number_text.h"
#include "params/parameter_catalogue.h"

namespace veyra::kest {
namespace {

using number_text::fixed;
using number_text::integer;

bool is_balance(std::size_t i) noexcept {
    return i == param::kLowCutBalance || i == param::band_balance(0) ||
           i == param::band_balance(1) || i == param::band_balance(2) ||
           i == param::band_balance(3) || i == param::kHighCutBalance || i == param::kStereoBalance;
}

bool is_q(std::size_t i) noexcept {
    return i == param::kLowCutQ || i == param::band_q(0) || i == param::band_q(1) ||
           i == param::band_q(2) || i == param::band_q(3) || i == param::kHighCutQ;
}

bool is_freq(std::size_t i) noexcept {
    return i == param::kLowCutFreq || i == param::band_freq(0) || i == param::band_freq(1) ||
           i == param::band_freq(2) || i == param::band_freq(3) || i == param::kHighCutFreq;
}

bool is_decibel(std::size_t i) noexcept {
    return i == param::band_sens(0) || i == param::band_sens(1) || i == param::band_sens(2) ||
           i == param::band_sens(3) || i == param::kTrim || i == param::kInputTrim;
}

bool is_percent(std::size_t i) noexcept { return i == param::kStereoLink || i == param::kMix; }

bool is_time(std::size_t i) noexcept { return i == param::kAttack || i == param::kRelease; }

bool is_fold_blank(wchar_t c) noexcept {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// Trims blanks and lower-cases by the ASCII rule only, so the result never
// depends on the user's locale.
std::wstring folded(std::wstring_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && is_fold_blank(text[first])) ++first;
    while (last > first && is_fold_blank(text[last - 1])) --last;
    std::wstring out(text.substr(first, last - first));
    for (wchar_t& c : out)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return out;
}

// Covers the parameter's whole range of -1 to 5: -1 is none, 1 to 4 are the bands, and the two cut
// filters sit at either end.
std::wstring selected_band_text(int node) {
    if (node < 0) return L"None";
    if (node == 0) return L"Low Cut";
    if (node == 5) return L"High Cut";
    return L"Band " + integer(node);
}

std::wstring format_raw_unchecked(std::size_t i, float x) {
    // Whole values of continuous parameters enter here as well and carry on below when choice_text
    // returns null.
    if (x == std::trunc(x)) {
        const int choice = static_cast<int>(x);
        if (const wchar_t* text = choice_text(i, choice)) return text;
        if (i == param::kSelectedBand) return selected_band_text(choice);
    }
    if (is_time(i)) {
        if (x == 0.0f) return L"Fast";
        if (x == 10.0f) return L"Slow";
    }
    if (is_balance(i)) return fixed(x, 2);
    if (is_q(i)) return fixed(x, 3);
    // Below 100 Hz one decimal is kept: 45.5 gives "45.5 Hz", while 450 gives "450 Hz".
    if (is_freq(i)) return fixed(x, x < 100.0f ? 1 : 0) + L" Hz";
    std::wstring text = fixed(x, 1);
    if (is_decibel(i)) text += L" dB";
    if (is_percent(i)) text += L"%";
    return text;
}

// 2500 -> "2k5": kilohertz with the hundreds digit in place of the point.
std::wstring native_frequency_text(float x) {
    // The branch is chosen on the rounded value, so 999.7 counts as 1000 and reads "1k" instead of
    // "1000".
    const float whole = std::round(x);
    if (whole <= 999.0f) return integer(static_cast<long long>(whole));
    if (whole <= 9999.0f) {
        // 2540 rounds to 25 hundreds and gives "2k5". 9960 rounds to 100 hundreds, whose last
        // digit is 0, and gives "10k".
        const auto hundreds = static_cast<long long>(std::round(static_cast<double>(x) / 100.0));
        std::wstring text = integer(hundreds / 10) + L"k";
        if (hundreds % 10 != 0) text += integer(hundreds % 10);
        return text;
    }
    return integer(static_cast<long long>(std::round(static_cast<double>(x) / 1000.0))) + L"k";
}

// Balance as the two channel weights; 0.25 weighs left fully and right half.
std::wstring native_balance_text(float x, bool mid_side) {
    // Only exactly 0.5 is "even"; 0.499 rounds to "100% | 100%".
    if (x == 0.5f) return L"even";
    if (x == 0.0f) return mid_side ? L"only mid" : L"only left";
    if (x == 1.0f) return mid_side ? L"only side" : L"only right";
    const double weight = x;
    // Each side stays at full weight until the balance passes the middle away from it: 0.7 gives
    // min(0.6, 1) and min(1.4, 1), hence "60% | 100%".
    const double left = std::round(std::min(2.0 * (1.0 - weight), 1.0) * 100.0);
    const double right = std::round(std::min(2.0 * weight, 1.0) * 100.0);
    return integer(static_cast<long long>(left)) + L"% | " +
           integer(static_cast<long long>(right)) + L"%";
}

std::wstring format_native_unchecked(std::size_t i, float x, bool mid_side) {
    if (is_freq(i)) return native_frequency_text(x);
    if (is_time(i)) {
        if (x == 0.0f) return L"fast";
        if (x == 10.0f) return L"slow";
    }
    // kMix itself is not caught here; it goes on to the percent line, where 42.4 becomes "42%"
    // instead of the raw style's "42.4%".
    if (i > param::kMix) return format_raw_unchecked(i, x);
    if (is_balance(i)) return native_balance_text(x, mid_side);
    // Shorter than the raw style: 0.707 shows as "0.7".
    if (is_q(i)) return fixed(x, 1);
    if (is_percent(i)) return integer(static_cast<long long>(std::round(x))) + L"%";
    return format_raw_unchecked(i, x);
}

bool is_digit(wchar_t c) noexcept { return c >= L'0' && c <= L'9'; }

// Tries the parameter's own texts, then the time words, then a number with an optional unit. `raw`
// is written only on success.
bool parse_unchecked(std::size_t i, const std::wstring& text, float& raw) {
    if (i >= kParameterCount) return false;
    std::wstring t = folded(text);
    if (t.empty()) return false;

    // Choice and stepped parameters accept their own texts in any case.
    const ParameterDescriptor& d = parameter_descriptor(i);
    if (d.step > 0.0f) {
        // Each permitted value is formatted and compared, so Selected Band accepts "band 2". Text
        // that matches none is still tried as a number, and "2" gives the same value.
        for (float v = d.min; v <= d.max; v += d.step) {
            if (t == folded(format_raw_unchecked(i, v))) {
                raw = v;
                return true;
            }
        }
    }
    // The time parameters have step 0, so the loop above never offers these words.
    if (is_time(i)) {
        if (t == L"fast") {
            raw = 0.0f;
            return true;
        }
        if (t == L"slow") {
            raw = 10.0f;
            return true;
        }
    }
    if (is_freq(i)) {
        // The editor's "2k5" reads as "2.5k".
        const std::size_t k = t.find(L'k');
        // Needs something before the k and a digit after it: "2k5" becomes "2.5k", while "2k" and
        // "2khz" are left for the unit check below.
        if (k != std::wstring::npos && k != 0 && k + 1 < t.size() && is_digit(t[k + 1])) {
            t[k] = L'.';
            t.push_back(L'k');
        }
    }

    const auto number = number_text::read_number(t);
    if (!number || !std::isfinite(number->value)) return false;
    std::wstring_view rest = std::wstring_view(t).substr(number->length);
    // Only text up to the first line break counts as the unit; what follows it is ignored.
    rest = rest.substr(0, rest.find(L'\n'));
    // Folding again drops the blank between number and unit, as in "450 hz".
    const std::wstring unit = folded(rest);

    double value = number->value;
    // A bare number is taken as hertz. The factor is applied in double, before narrowing, so
    // "2.5k" gives 2500.
    if (is_freq(i)) {
        if (unit == L"k" || unit == L"khz")
            value *= 1000.0;
        else if (!unit.empty() && unit != L"hz")
            return false;
    } else if (!unit.empty()) {
        // The unit is optional but must belong to the parameter: "50%" suits Mix and is refused
        // for Trim.
        const bool accepted = (is_percent(i) && unit == L"%") || (is_decibel(i) && unit == L"db");
        if (!accepted) return false;
    }

    // Out-of-range doubles must not be narrowed (undefined behaviour); no
    // parameter range comes near FLT_MAX anyway.
    if (!(std::fabs(value) <= static_cast<double>(FLT_MAX))) return false;
    const float narrowed = static_cast<float>(value);
    // Range and step are checked last, so "2.5" is refused for a frequency, being under 20 Hz, and
    // for a stepped parameter, being off its grid.
    if (!valid_raw_value(i, narrowed)) return false;
    raw = narrowed;
    return true;
}

}  // namespace

std::wstring format_raw_value(std::size_t index, float raw) {
    // The helpers depend on this check: a value within its parameter's range can be cast to int
    // without overflow. An invalid index or value gives empty text.
    if (!valid_raw_value(index, raw)) return {};
    try {
        return format_raw_unchecked(index, raw);
    } catch (...) {
        return {};
    }
}

std::wstring format_native_value(std::size_t index, float raw, bool mid_side) {
    if (!valid_raw_value(index, raw)) return {};
    try {
        return format_native_unchecked(index, raw, mid_side);
    } catch (...) {
        return {};
    }
}

bool parse_raw_value(std::size_t index, const std::wstring& text, float& raw) noexcept {
    try {
        // Parsing into a local keeps the caller's `raw` untouched on failure. The string work can
        // throw, and an exception leaving a noexcept function would end the program, so it is
        // reported as false.
        float value = 0.0f;
        if (!parse_unchecked(index, text, value)) return false;
        raw = value;
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace veyra::kest
