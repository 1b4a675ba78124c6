#pragma once

#include "tools/preset_lab/preset_measurement.h"

#include <string>
#include <string_view>
#include <vector>

// The measured table as the README shows it, between two marker lines, so
// the lab can rewrite it and the tests can read it back.
namespace veyra::preset_lab {

inline constexpr std::string_view kTableBegin = "<!-- preset table: begin -->";
inline constexpr std::string_view kTableEnd = "<!-- preset table: end -->";

struct TableRow {
    std::string name;
    std::string purpose;
    PresetFigures figures;
};

// A Markdown table, one row per entry, figures to 0.1 dB.
std::string formatPresetTable(const std::vector<TableRow>& rows);

// The rows between the markers. Throws std::runtime_error when the markers
// or a row's cells are missing or unreadable.
std::vector<TableRow> parsePresetTable(std::string_view readme);

// `readme` with everything between the markers replaced by `table`.
// Throws std::runtime_error when the markers are missing.
std::string replacePresetTable(std::string_view readme, std::string_view table);

}  // namespace veyra::preset_lab
