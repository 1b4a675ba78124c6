/*
 * Checks the conversion between raw parameter values and text in both directions. format_raw_value
 * gives the host's wording and format_native_value the editor's, while parse_raw_value has to read
 * either style. Tables pin down single texts, and round trips then feed formatted text back into
 * the parser. A refused parse must leave its output alone, which the tests see by presetting it to
 * kUntouched. The last test swaps the global locale for a moment and puts it back before it checks
 * anything.
 */
#include "params/value_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <locale>
#include <string>

#include "params/normalized_mapping.h"
#include "params/parameter_catalogue.h"

namespace veyra::kest {
namespace {

// No row expects this value, so finding it after a parse means that the output was not written.
constexpr float kUntouched = -12345.0f;

// Used for failure messages only. Characters outside ASCII become '?', so the result is not fit
// for comparing texts.
std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out.push_back(c < 128 ? static_cast<char>(c) : '?');
    return out;
}

// One row for either formatter. The value is raw, in the parameter's own unit, and not the
// normalized 0 to 1 value of a host.
struct FormatCase {
    const char* label;
    std::size_t index;
    float raw;
    const wchar_t* expected;
};

TEST(ValueText, HostStyle) {
    const FormatCase cases[] = {
        {"freq 450", param::kLowCutFreq, 450.0f, L"450 Hz"},
        {"freq one decimal under 100", param::kLowCutFreq, 99.96f, L"100.0 Hz"},
        {"freq 100", param::kLowCutFreq, 100.0f, L"100 Hz"},
        {"freq bottom", param::band_freq(0), 20.0f, L"20.0 Hz"},
        {"freq top undershoot", param::kHighCutFreq, 19999.986f, L"20000 Hz"},
        {"band q", param::band_q(0), 1.0f, L"1.000"},
        {"cut q", param::kLowCutQ, 0.707f, L"0.707"},
        {"balance", param::kLowCutBalance, 0.5f, L"0.50"},
        {"stereo balance", param::kStereoBalance, 0.25f, L"0.25"},
        {"sens", param::band_sens(2), 6.0f, L"6.0 dB"},
        {"negative sens", param::band_sens(0), -3.25f, L"-3.2 dB"},  // exact tie goes to even, as printf
        {"trim", param::kTrim, 3.0f, L"3.0 dB"},
        {"input trim", param::kInputTrim, -24.0f, L"-24.0 dB"},
        {"mix", param::kMix, 100.0f, L"100.0%"},
        {"stereo link", param::kStereoLink, 12.5f, L"12.5%"},
        {"depth", param::kDepth, 3.0f, L"3.0"},
        {"sharpness", param::kSharpness, 4.6f, L"4.6"},
        {"attack 0", param::kAttack, 0.0f, L"Fast"},
        {"attack 1", param::kAttack, 1.0f, L"1.0"},
        {"release 10", param::kRelease, 10.0f, L"Slow"},
        {"release 9.99", param::kRelease, 9.99f, L"10.0"},
        {"selected band none", param::kSelectedBand, -1.0f, L"None"},
        {"selected band low cut", param::kSelectedBand, 0.0f, L"Low Cut"},
        {"selected band 3", param::kSelectedBand, 3.0f, L"Band 3"},
        {"selected band high cut", param::kSelectedBand, 5.0f, L"High Cut"},
        {"host bypass", param::kHostBypass, 1.0f, L"On"},
        {"host bypass off", param::kHostBypass, 0.0f, L"Off"},
        {"delta", param::kDelta, 1.0f, L"on"},
        {"band solo off", param::kBandSoloOn, 0.0f, L"off"},
        {"mode", param::kMode, 1.0f, L"hard"},
        {"band mode", param::band_mode(1), 4.0f, L"band reject"},
        {"band mode tilt", param::band_mode(3), 5.0f, L"tilt"},
        {"slope", param::kLowCutSlope, 3.0f, L"48 dB/oct"},
        {"slope 6", param::kHighCutSlope, 0.0f, L"6 dB/oct"},
        {"stereo mode", param::kStereoMode, 0.0f, L"left | right"},
        {"offline oversample", param::kOfflineOversample, 3.0f, L"same as real-time"},
        {"offline resolution", param::kOfflineResolution, 4.0f, L"same as real-time"},
        {"oversample", param::kOversample, 2.0f, L"4x"},
        {"resolution", param::kResolution, 3.0f, L"ultra"},
    };
    // The left side is a std::wstring, so this compares characters and not pointers.
    for (const FormatCase& c : cases)
        EXPECT_EQ(format_raw_value(c.index, c.raw), c.expected) << c.label;
}

// Here frequencies are rounded before the form is chosen: 999.4 gives "999" but 999.6 becomes 1000
// and so "1k". From 1000 up, k takes the place of the decimal point, 2500 being "2k5". 9960 rounds
// to 10.0 thousand and drops its decimal, giving "10k".
TEST(ValueText, EditorStyle) {
    // In the balance rows the favoured side stays at 100% and the other one falls off linearly. At
    // 0.75 the left gets 2 * (1 - 0.75) = 50%, and at 0.25 the right gets 2 * 0.25 = 50%. The
    // middle and the two ends have words of their own.
    const FormatCase cases[] = {
        {"freq 1000", param::kLowCutFreq, 1000.0f, L"1k"},
        {"freq 2500", param::band_freq(0), 2500.0f, L"2k5"},
        {"freq 999.4", param::band_freq(1), 999.4f, L"999"},
        {"freq 999.6", param::band_freq(1), 999.6f, L"1k"},
        {"freq 9960 rounds to 10k", param::band_freq(2), 9960.0f, L"10k"},
        {"freq 9900", param::band_freq(2), 9900.0f, L"9k9"},
        {"freq 16000", param::kHighCutFreq, 16000.0f, L"16k"},
        {"freq top undershoot", param::kHighCutFreq, 19999.986f, L"20k"},
        {"freq 20", param::kLowCutFreq, 20.0f, L"20"},
        {"q", param::band_q(0), 0.707f, L"0.7"},
        {"q top", param::band_q(3), 10.0f, L"10.0"},
        {"balance even", param::kLowCutBalance, 0.5f, L"even"},
        {"balance 0", param::band_balance(0), 0.0f, L"only left"},
        {"balance 1", param::band_balance(0), 1.0f, L"only right"},
        {"balance 0.75", param::band_balance(1), 0.75f, L"50% | 100%"},
        {"balance 0.25", param::band_balance(1), 0.25f, L"100% | 50%"},
        {"mix", param::kMix, 99.6f, L"100%"},
        {"stereo link", param::kStereoLink, 12.4f, L"12%"},
        {"trim", param::kTrim, 3.0f, L"3.0 dB"},
        {"host bypass", param::kHostBypass, 1.0f, L"On"},
        {"attack 0", param::kAttack, 0.0f, L"fast"},
        {"release 10", param::kRelease, 10.0f, L"slow"},
        {"attack middle", param::kAttack, 5.0f, L"5.0"},
        {"depth", param::kDepth, -3.0f, L"-3.0"},
        {"sens", param::band_sens(1), 1.5f, L"1.5 dB"},
        {"selected band", param::kSelectedBand, 2.0f, L"Band 2"},
        {"band mode", param::band_mode(0), 1.0f, L"bell"},
    };
    // With false as the last argument the ends of a balance are named left and right.
    for (const FormatCase& c : cases)
        EXPECT_EQ(format_native_value(c.index, c.raw, false), c.expected) << c.label;

    // With true the ends are named mid and side. The middle and the percentages read the same
    // under either flag, as the last two checks show.
    EXPECT_EQ(format_native_value(param::kLowCutBalance, 0.0f, true), L"only mid");
    EXPECT_EQ(format_native_value(param::kStereoBalance, 1.0f, true), L"only side");
    EXPECT_EQ(format_native_value(param::kStereoBalance, 0.5f, true), L"even");
    EXPECT_EQ(format_native_value(param::kStereoBalance, 0.75f, true), L"50% | 100%");
}

// Both formatters answer input they cannot show with an empty text, so a caller can tell it from a
// real one without a separate flag.
TEST(ValueText, InvalidInputFormatsAsEmpty) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 57 is the first index past the table, and the largest size_t would wrap to 0 in a bounds
    // check that adds one first. The other rows hold a NaN, values out of range, and values such
    // as 1.5 for slot 13 that fall between two steps.
    const std::pair<std::size_t, float> cases[] = {
        {57, 0.0f}, {4, nan}, {4, 19.0f}, {13, 1.5f}, {11, 10.0f}, {56, 0.5f},
        {std::numeric_limits<std::size_t>::max(), 0.0f}};
    for (const auto& [index, raw] : cases) {
        EXPECT_EQ(format_raw_value(index, raw), L"") << index << " " << raw;
        EXPECT_EQ(format_native_value(index, raw, true), L"") << index << " " << raw;
    }
}

// expected counts only where ok is true. The zeros in refused rows are filler and are never
// compared.
struct ParseCase {
    const char* label;
    std::size_t index;
    const wchar_t* text;
    bool ok;
    float expected;
};

// Case and surrounding blanks do not matter, but a unit must suit its parameter: "6db" is fine for
// the trim, while "3 dB" is refused for the depth, which has no unit. The words for the ends are
// just as local, so "fast" works for the attack and not for the depth.
TEST(ValueText, ParsingReadsBothStylesUnitsAndChoices) {
    const ParseCase cases[] = {
        {"freq editor style with blanks", param::kLowCutFreq, L" 2K5 ", true, 2500.0f},
        {"freq khz", param::band_freq(0), L"1.2 kHz", true, 1200.0f},
        {"freq hz attached", param::band_freq(1), L"450hz", true, 450.0f},
        {"freq hz", param::band_freq(1), L"450 Hz", true, 450.0f},
        {"freq k", param::band_freq(2), L"20k", true, 20000.0f},
        {"freq plain", param::band_freq(2), L"1000", true, 1000.0f},
        {"freq tabs and crlf", param::band_freq(2), L"\t1k\r\n", true, 1000.0f},
        {"freq out of range", param::band_freq(3), L"25k", false, 0},
        {"freq k first", param::band_freq(3), L"k5", false, 0},
        {"freq k5 then hz", param::band_freq(3), L"1k5hz", false, 0},
        {"freq other unit", param::band_freq(3), L"450 db", false, 0},
        {"freq below range", param::kHighCutFreq, L"19.9", false, 0},
        {"sens db", param::band_sens(0), L"-3 dB", true, -3.0f},
        {"sens percent", param::band_sens(0), L"-3 %", false, 0},
        {"trim db", param::kTrim, L"6db", true, 6.0f},
        {"mix percent", param::kMix, L"50%", true, 50.0f},
        {"mix db", param::kMix, L"50 db", false, 0},
        {"depth with unit", param::kDepth, L"3 dB", false, 0},
        {"depth plain", param::kDepth, L"-17.5", true, -17.5f},
        {"depth exponent", param::kDepth, L"1.5e1", true, 15.0f},
        {"depth leading plus", param::kDepth, L"+2", true, 2.0f},
        {"depth leading point", param::kDepth, L".5", true, 0.5f},
        {"depth comma decimal", param::kDepth, L"3,5", false, 0},
        {"band mode text", param::band_mode(0), L"BELL", true, 1.0f},
        {"band mode number", param::band_mode(0), L"2", true, 2.0f},
        {"band mode off grid", param::band_mode(0), L"2.5", false, 0},
        {"band mode two words", param::band_mode(1), L"Band Reject", true, 4.0f},
        {"stereo mode", param::kStereoMode, L"mid | side", true, 1.0f},
        {"host bypass", param::kHostBypass, L"ON", true, 1.0f},
        {"switch", param::kDelta, L"Off", true, 0.0f},
        {"switch number", param::kDelta, L"1", true, 1.0f},
        {"selected band text", param::kSelectedBand, L"Band 4", true, 4.0f},
        {"selected band none", param::kSelectedBand, L"none", true, -1.0f},
        {"selected band high cut", param::kSelectedBand, L"HIGH CUT", true, 5.0f},
        {"slope text", param::kLowCutSlope, L"24 db/oct", true, 2.0f},
        {"offline resolution", param::kOfflineResolution, L"Same As Real-Time", true, 4.0f},
        {"attack fast", param::kAttack, L"FAST", true, 0.0f},
        {"release slow", param::kRelease, L" slow", true, 10.0f},
        {"depth fast", param::kDepth, L"fast", false, 0},
        {"empty", param::kDepth, L"", false, 0},
        {"blank", param::kDepth, L" \t\r\n ", false, 0},
        {"sign only", param::kDepth, L"-", false, 0},
        {"point only", param::kDepth, L".", false, 0},
        {"double sign", param::kDepth, L"--5", false, 0},
        {"hexadecimal", param::kDepth, L"0x10", false, 0},
        {"infinity word", param::kDepth, L"inf", false, 0},
        {"nan word", param::kDepth, L"nan", false, 0},
        {"overflow", param::kDepth, L"1e999", false, 0},
        {"huge exponent", param::kDepth, L"1e99999999999999999999", false, 0},
        {"dangling exponent", param::kDepth, L"1e", false, 0},
        {"out of float range", param::kDepth, L"1e300", false, 0},
        {"non-ascii digit", param::kDepth, L"\u0663", false, 0},
        {"non-ascii unit", param::kMix, L"50\u00a0%", false, 0},
        {"index 57", kParameterCount, L"1", false, 0},
    };
    for (const ParseCase& c : cases) {
        // Set anew for each row, so a value accepted by one row cannot pass for the result of the
        // next.
        float raw = kUntouched;
        EXPECT_EQ(parse_raw_value(c.index, c.text, raw), c.ok) << c.label;
        // Covers both outcomes: an accepted text must give its value exactly, and a refused one
        // must leave the output as it was.
        EXPECT_EQ(raw, c.ok ? c.expected : kUntouched) << c.label;
    }
}

TEST(ValueText, ParsingSurvivesHostileText) {
    float raw = kUntouched;
    // 100,000 nines form a well-written number that is far beyond the range of a float, so the
    // refusal has to come from its size.
    EXPECT_FALSE(parse_raw_value(param::kDepth, std::wstring(100'000, L'9'), raw));
    // A 1 after 10,000 zeros is smaller than the smallest double. Such an underflow is accepted as
    // 0, unlike an overflow, since 0 is a valid depth close to what was typed.
    std::wstring long_zero = L"0." + std::wstring(10'000, L'0') + L"1";
    EXPECT_TRUE(parse_raw_value(param::kDepth, long_zero, raw));
    EXPECT_EQ(raw, 0.0f);
    // The accepted text above has written 0, so the marker is needed again before the remaining
    // refusals.
    raw = kUntouched;
    EXPECT_FALSE(parse_raw_value(param::kLowCutFreq, std::wstring(100'000, L'k'), raw));
    // The length constructor keeps the three null characters as content. The text is therefore not
    // empty, and a parser that stopped at the first null would see something else than it was
    // given.
    EXPECT_FALSE(parse_raw_value(param::kDepth, std::wstring(3, L'\0'), raw));
    // Neither value is a usable character. Where wchar_t has 16 bits the first one is cut to
    // 0xFFFF, so the text still holds two odd units on such platforms.
    EXPECT_FALSE(parse_raw_value(param::kDepth, std::wstring{wchar_t(0x10FFFF), wchar_t(-1)}, raw));
    // One check is enough for the four refusals since the reset, because a write by any of them
    // would have replaced the marker.
    EXPECT_EQ(raw, kUntouched);
}

// Every host text must read back as a value that shows the same text, so
// typing what the host shows never changes the setting's display.
TEST(ValueText, HostTextReadsBackForEveryParameter) {
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        const ParameterDescriptor& d = parameter_descriptor(i);
        // Both ends and three points between them. The uneven 0.13 and 0.61 tend to give values
        // with more digits than the text shows, which is where reading back could go astray.
        for (double n : {0.0, 0.13, 0.5, 0.61, 1.0}) {
            float value = 0.0f;
            ASSERT_TRUE(normalized_to_raw(i, n, value));
            const std::wstring text = format_raw_value(i, value);
            float back = kUntouched;
            // Stops the whole test at the first unreadable text, since back would hold only the
            // marker in the checks that follow.
            ASSERT_TRUE(parse_raw_value(i, text, back)) << d.name << " '" << narrow(text) << "'";
            // Compares texts, because rounding can lose part of the value. A sens of -3.25 shows
            // "-3.2 dB" and reads back as -3.2, which is another value with the same text.
            EXPECT_EQ(format_raw_value(i, back), text) << d.name;
            // A stepped parameter has no digits to lose: its text stands for one step, so the
            // value itself must come back exactly.
            if (d.step > 0.0f) {
                EXPECT_EQ(back, value) << d.name;
            }
        }
    }
}

TEST(ValueText, EditorFrequencyTextReadsBack) {
    // Only frequencies that the short editor form holds in full. 2500 goes through "2k5" unharmed,
    // but 9960 would show "10k" and come back as 10000.
    for (float hz : {20.0f, 450.0f, 1000.0f, 2500.0f, 9900.0f, 16000.0f, 20000.0f}) {
        float back = kUntouched;
        ASSERT_TRUE(parse_raw_value(param::band_freq(0), format_native_value(param::band_freq(0), hz, false), back)) << hz;
        EXPECT_EQ(back, hz);
    }
}

// A decimal comma in the process's C++ locale must not leak into the texts.
TEST(ValueText, IgnoresTheGlobalLocale) {
    // Grouping by three with a point as separator would turn 12000 into "12.000" in any wide
    // stream that takes up the global locale, and 0.5 into "0,50".
    struct CommaPunct : std::numpunct<wchar_t> {
        wchar_t do_decimal_point() const override { return L','; }
        std::string do_grouping() const override { return "\3"; }
        wchar_t do_thousands_sep() const override { return L'.'; }
    };
    // The same comma for char, in case a number passes through narrow text on its way.
    struct NarrowCommaPunct : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // Each std::locale takes over the facet given to it and deletes it with the last locale that
    // uses it, so the bare new needs no delete. global() hands back the locale it replaces, which
    // is kept for restoring.
    const std::locale previous = std::locale::global(
        std::locale(std::locale(std::locale::classic(), new CommaPunct), new NarrowCommaPunct));
    // Only collects results while the changed locale is active. An ASSERT here could return early
    // and leave the comma in place for later tests, and the messages of gtest would be formatted
    // with it.
    float raw = kUntouched;
    const bool parsed = parse_raw_value(param::kDepth, L"1.5", raw);
    const std::wstring freq = format_raw_value(param::kLowCutFreq, 12000.0f);
    const std::wstring balance = format_raw_value(param::kLowCutBalance, 0.5f);
    std::locale::global(previous);

    EXPECT_TRUE(parsed);
    EXPECT_EQ(raw, 1.5f);
    EXPECT_EQ(freq, L"12000 Hz");
    EXPECT_EQ(balance, L"0.50");
}

}  // namespace
}  // namespace veyra::kest
