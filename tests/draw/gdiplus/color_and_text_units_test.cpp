/*
 * Checks colour packing, the wide-to-UTF-16 conversion and the cutting of text to a length, all by
 * value and without a canvas. The conversion and the cutting share one unit: lengths count UTF-16
 * code units, so a wide character above 0xFFFF counts as two.
 */
#include <gtest/gtest.h>

#include <string>

#include "draw/gdiplus/color.h"
#include "draw/gdiplus/veyra_text.h"
#include "draw/text/text_line.h"

namespace {

using Gdiplus::Color;
using Gdiplus::VeyraText;

TEST(Color, PacksAlphaLowThenRedGreenBlue) {
    const Color c(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(c.GetValue(), 0x44332211u);
    const Color unpacked(0x44332211u);
    EXPECT_EQ(unpacked.GetA(), 0x11);
    EXPECT_EQ(unpacked.GetR(), 0x22);
    EXPECT_EQ(unpacked.GetG(), 0x33);
    EXPECT_EQ(unpacked.GetB(), 0x44);
    EXPECT_EQ(Color(1, 2, 3).GetA(), 255);
    EXPECT_EQ(c.withAlpha(7), Color(7, 0x22, 0x33, 0x44));
}

struct Utf16Case {
    const char* name;
    std::wstring in;
    std::u16string out;
};

// A pair comes from subtracting 0x10000 and splitting the rest: 0x1F600 leaves 0xF600, whose upper
// part 0x3D gives 0xD83D and lower ten bits 0x200 give 0xDE00. 0x110000 leaves 0x100000, whose
// upper part 0x400 carries the first unit past 0xDBFF to 0xDC00.
TEST(VeyraTextUtf16, EncodesEachCodePoint) {
    const Utf16Case cases[] = {
        {"ascii", L"Hz", u"Hz"},
        {"bmp", L"\u00B5s \u2013", u"\u00B5s \u2013"},
        {"astral", std::wstring(1, static_cast<wchar_t>(0x1F600)), {0xD83D, 0xDE00}},
        {"last plane end", std::wstring(1, static_cast<wchar_t>(0x10FFFF)), {0xDBFF, 0xDFFF}},
        {"lone surrogate kept", std::wstring(1, static_cast<wchar_t>(0xD800)), {0xD800}},
        {"beyond unicode, same arithmetic", std::wstring(1, static_cast<wchar_t>(0x110000)),
         {0xDC00, 0xDC00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VeyraText::utf16(c.in.c_str()), c.out);
    }
    EXPECT_EQ(VeyraText::utf16(nullptr), u"");
}

TEST(TextPreparation, CutsToLengthInUtf16Units) {
    using veyra::draw::detail::preparedText;
    const std::wstring smile = L"a" + std::wstring(1, static_cast<wchar_t>(0x1F600)) + L"b";
    EXPECT_EQ(preparedText(L"Hzzz", 2), "Hz");
    EXPECT_EQ(preparedText(L"Hz", -1), "Hz");
    EXPECT_EQ(preparedText(L"Hz", 9), "Hz");
    EXPECT_EQ(preparedText(L"Hz", 0), "");
    // The a takes one unit and the smile two, so 3 ends just before b.
    EXPECT_EQ(preparedText(smile.c_str(), 3), "a\xF0\x9F\x98\x80");
    // Half a pair cannot be laid out; it shows as the replacement character.
    EXPECT_EQ(preparedText(smile.c_str(), 2), "a\xEF\xBF\xBD");
    EXPECT_EQ(preparedText(nullptr, -1), "");
}

}  // namespace
