// The README table: written to a tenth of a dB and read back by the tests.
#include "tools/preset_lab/preset_table.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace veyra::preset_lab;

// Builds figures that differ from cell to cell, so that a swapped row or column shows up on
// reading back. With base 0 the steady peaks run from 0 down to -9.872 in steps of 1.234. The bar
// in the purpose would split a table cell if it were written unchanged.
TableRow row(const std::string& name, double base, bool keyed) {
    TableRow r{name, "a use | with a bar", {}};
    for (std::size_t f = 0; f < 3; ++f) {
        for (std::size_t l = 0; l < 3; ++l) r.figures.steady[f][l] = {base - 1.234 * static_cast<double>(f * 3 + l), -0.04};
    }
    r.figures.sibilance = {base - 7.77, -0.449};
    // This value, like the -0.04 above, rounds to zero from below and would print as a negative
    // zero without special care.
    r.figures.chordDb = -0.0001;
    r.figures.demo = {{base - 1.06, base - 2.0, base - 3.95, -12.34}, -0.26};
    if (keyed) r.figures.vocalKey = Change{-7.81, 0.02};
    return r;
}

TEST(PresetTable, ReadsBackWhatItWroteToATenth) {
    const std::vector<TableRow> rows{row("First", 0.0, false), row("Keyed", -1.0, true)};
    const std::string readme = "# Title\n\ntext\n" + std::string(kTableBegin) + "\nold\n" + std::string(kTableEnd) + "\nafter\n";
    const auto rewritten = replacePresetTable(readme, formatPresetTable(rows));
    // rfind with position 0 can only match at the very start, so this is a prefix test: the text
    // before the table is untouched.
    EXPECT_EQ(rewritten.rfind("# Title\n\ntext\n", 0), 0u);
    EXPECT_NE(rewritten.find(std::string(kTableEnd) + "\nafter\n"), std::string::npos);
    EXPECT_EQ(rewritten.find("old"), std::string::npos);
    EXPECT_EQ(rewritten.find("-0.0 "), std::string::npos) << "negative zero printed";

    const auto parsed = parsePresetTable(rewritten);
    ASSERT_EQ(parsed.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& a = rows[i].figures;
        const auto& b = parsed[i].figures;
        EXPECT_EQ(parsed[i].name, rows[i].name);
        EXPECT_EQ(parsed[i].purpose, "a use / with a bar");
        for (std::size_t f = 0; f < 3; ++f) {
            // Rounding to a tenth moves a value by at most 0.05; the extra 0.001 leaves room for
            // floating-point error.
            for (std::size_t l = 0; l < 3; ++l) EXPECT_NEAR(b.steady[f][l].peakDb, a.steady[f][l].peakDb, 0.051);
        }
        // The steady bed is compared through the single figure steadyBedDb(), not cell by cell as
        // the peaks are.
        EXPECT_NEAR(b.steady[0][0].bedDb, a.steadyBedDb(), 0.051);
        EXPECT_NEAR(b.sibilance.peakDb, a.sibilance.peakDb, 0.051);
        EXPECT_NEAR(b.sibilance.bedDb, a.sibilance.bedDb, 0.051);
        EXPECT_NEAR(b.chordDb, a.chordDb, 0.051);
        for (std::size_t r = 0; r < 4; ++r) EXPECT_NEAR(b.demo.resonanceDb[r], a.demo.resonanceDb[r], 0.051);
        EXPECT_NEAR(b.demo.bedDb, a.demo.bedDb, 0.051);
        // Both sides must agree on whether there is a vocal key before either is dereferenced.
        ASSERT_EQ(b.vocalKey.has_value(), a.vocalKey.has_value());
        if (a.vocalKey) {
            EXPECT_NEAR(b.vocalKey->peakDb, a.vocalKey->peakDb, 0.051);
            EXPECT_NEAR(b.vocalKey->bedDb, a.vocalKey->bedDb, 0.051);
        }
    }
}

TEST(PresetTable, MissingMarkersAndBrokenRowsAreErrors) {
    EXPECT_THROW(parsePresetTable("no table here"), std::runtime_error);
    EXPECT_THROW(replacePresetTable("no table here", "x"), std::runtime_error);
    const std::string begin(kTableBegin), end(kTableEnd);
    // Both markers are present but in the wrong order, which must not be taken for an empty table.
    EXPECT_THROW(parsePresetTable(end + "\n" + begin), std::runtime_error);
    auto table = formatPresetTable({row("A", 0.0, false)});
    // With base 0 the second steady peak, -1.234, is written as -1.2. Replacing its sign with a
    // letter leaves a cell that is no number.
    table.replace(table.find("-1.2"), 4, "x1.2");
    EXPECT_THROW(parsePresetTable(begin + "\n" + table + end), std::runtime_error);
    // This table is well formed but has far too few columns for a preset row.
    EXPECT_THROW(parsePresetTable(begin + "\n| a | b |\n|---|---|\n| 1 | 2 |\n" + end), std::runtime_error);
}

}  // namespace
