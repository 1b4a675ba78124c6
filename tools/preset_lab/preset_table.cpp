/*
 * Converts measured preset figures to a Markdown table and back. formatPresetTable writes the
 * rows, replacePresetTable puts that text between the README's two markers, and parsePresetTable
 * finds the same markers and refills rows from the cells by position. Writer and reader share the
 * column order, the slash between figures and the "-" for an absent pair, so a change to a column
 * has to be made on both sides. The round trip is lossy: figures come back rounded to 0.1 dB, and
 * one bed figure is copied into every steady change.
 */
#include "tools/preset_lab/preset_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace veyra::preset_lab {

namespace {

// Written in the last column when a row has no vocalKey; the parser compares the trimmed cell with
// it and then leaves the optional unset.
constexpr std::string_view kNone = "-";

std::string number(double db) {
    char text[32];
    // Rounding a small negative value must not print "-0.0".
    const double rounded = std::round(db * 10.0) / 10.0;
    // For -0.04 the rounding gives -0.0, which compares equal to 0.0 and is replaced by a plain
    // 0.0, so "0.0" is printed.
    std::snprintf(text, sizeof text, "%.1f", rounded == 0.0 ? 0.0 : rounded);
    return text;
}

// Peak first, bed second: pairOf in parsePresetTable fills Change in the same order.
std::string pair(const Change& change) { return number(change.peakDb) + " / " + number(change.bedDb); }

// The result is a view into `text`, so the caller's buffer must outlive it. Spaces alone are
// stripped, and a blank cell gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Reads exactly `count` figures separated by spaces or slashes, so "-3.1 / -0.2" with a count of 2
// gives -3.1 and -0.2. `row` serves the error message alone.
std::vector<double> numbers(std::string_view cell, std::size_t count, const std::string& row) {
    std::vector<double> values;
    // strtod needs a terminating null, which a view into the middle of the README does not have,
    // hence the copy.
    std::string text(cell);
    const char* at = text.c_str();
    while (*at != '\0') {
        char* end = nullptr;
        const double value = std::strtod(at, &end);
        // strtod consumed nothing, so the text here is no number. Leaving `at` on it makes the
        // check below throw.
        if (end == at) break;
        values.push_back(value);
        at = end;
        while (*at == ' ' || *at == '/') ++at;
    }
    // Both tests are needed: an empty cell leaves no text over but has too few values, while "1.0
    // / 2.0 x" has two values and stops at the x.
    if (values.size() != count || *at != '\0') {
        std::string message = "preset table, row \"";
        message += row;
        message += "\": cannot read \"";
        message += text;
        message += '"';
        throw std::runtime_error(message);
    }
    return values;
}

// Gives the offsets just past the begin marker and at the start of the end marker, so the range
// excludes both and a replacement keeps them.
std::pair<std::size_t, std::size_t> section(std::string_view readme) {
    const auto begin = readme.find(kTableBegin);
    const auto end = readme.find(kTableEnd);
    if (begin == std::string_view::npos || end == std::string_view::npos || end < begin) {
        throw std::runtime_error("no preset table markers in the README");
    }
    return {begin + kTableBegin.size(), end};
}

}  // namespace

std::string formatPresetTable(const std::vector<TableRow>& rows) {
    std::string table =
        "| Preset | For | 300 Hz resonance +12 / +20 / +30 dB | 3 kHz resonance | 7 kHz resonance | Noise bed | "
        "Sibilance / voice | Chord | Demo resonances 420 / 1250 / 3100 / 6800 Hz | Demo bed | "
        "Guitars under a vocal key: singing / resting |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|\n";
    for (const auto& row : rows) {
        const auto& f = row.figures;
        std::string purpose = row.purpose;
        for (char& c : purpose) {
            // A bar inside the purpose would split the cell and give the row more cells than the
            // parser accepts. It reads back as a slash.
            if (c == '|') c = '/';
        }
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + string.
        const auto cell = [&](const std::string& text) {
            table += ' ';
            table += text;
            table += " |";
        };
        // The row opens with one bar and each cell adds its closing one, which is the shape the
        // parser splits.
        table += '|';
        cell(row.name);
        cell(purpose);
        for (const auto& frequency : f.steady) {
            cell(number(frequency[0].peakDb) + " / " + number(frequency[1].peakDb) + " / " +
                 number(frequency[2].peakDb));
        }
        cell(number(f.steadyBedDb()));
        cell(pair(f.sibilance));
        cell(number(f.chordDb));
        const auto& d = f.demo.resonanceDb;
        cell(number(d[0]) + " / " + number(d[1]) + " / " + number(d[2]) + " / " + number(d[3]));
        cell(number(f.demo.bedDb));
        cell(f.vocalKey ? pair(*f.vocalKey) : std::string(kNone));
        table += '\n';
    }
    return table;
}

std::vector<TableRow> parsePresetTable(std::string_view readme) {
    const auto [begin, end] = section(readme);
    std::vector<TableRow> rows;
    std::size_t at = begin;
    // Stays true until the "|---" line, so the column titles are not read as figures.
    bool header = true;
    while (at < end) {
        auto stop = readme.find('\n', at);
        // Clamping to `end` keeps the end marker out of the last line; `at` then becomes end + 1
        // and the loop finishes.
        if (stop == std::string_view::npos || stop > end) stop = end;
        const auto line = trimmed(readme.substr(at, stop - at));
        at = stop + 1;
        if (line.empty() || line.front() != '|') continue;
        if (line.starts_with("|---")) {
            header = false;
            continue;
        }
        if (header) continue;
        std::vector<std::string_view> cells;
        // Starts after the opening bar. In "| a | b |" the closing bar leaves p at line.size(), so
        // the cells are "a" and "b" with no empty third one.
        for (std::size_t p = 1; p < line.size();) {
            auto bar = line.find('|', p);
            if (bar == std::string_view::npos) bar = line.size();
            cells.push_back(trimmed(line.substr(p, bar - p)));
            p = bar + 1;
        }
        if (cells.size() != 11) {
            throw std::runtime_error(std::string("preset table: a row with ") + std::to_string(cells.size()) + " cells");
        }
        TableRow row;
        row.name = std::string(cells[0]);
        row.purpose = std::string(cells[1]);
        auto& f = row.figures;
        // Cells 2 to 4 are the three resonance frequencies, and the three figures in each are its
        // levels in the order they were written.
        for (std::size_t i = 0; i < 3; ++i) {
            const auto values = numbers(cells[2 + i], 3, row.name);
            for (std::size_t l = 0; l < 3; ++l) f.steady[i][l].peakDb = values[l];
        }
        // The table keeps only the mean of the bed changes.
        const double bed = numbers(cells[5], 1, row.name)[0];
        for (auto& frequency : f.steady) {
            for (auto& change : frequency) change.bedDb = bed;
        }
        const auto pairOf = [&](std::string_view cell) {
            const auto values = numbers(cell, 2, row.name);
            return Change{values[0], values[1]};
        };
        f.sibilance = pairOf(cells[6]);
        f.chordDb = numbers(cells[7], 1, row.name)[0];
        const auto demo = numbers(cells[8], 4, row.name);
        std::copy(demo.begin(), demo.end(), f.demo.resonanceDb.begin());
        f.demo.bedDb = numbers(cells[9], 1, row.name)[0];
        if (cells[10] != kNone) f.vocalKey = pairOf(cells[10]);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The added newline puts the table on its own line below the begin marker. `table` has to end in a
// newline itself, as formatPresetTable's does, or the end marker would join its last row.
// Repeating the call with the same table gives the same text.
std::string replacePresetTable(std::string_view readme, std::string_view table) {
    const auto [begin, end] = section(readme);
    std::string out(readme.substr(0, begin));
    out += "\n";
    out += table;
    out += readme.substr(end);
    return out;
}

}  // namespace veyra::preset_lab
