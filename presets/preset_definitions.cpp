/*
 * Turns readable preset text into complete parameter states. The text is walked once, line by
 * line: a header opens a definition that starts as a copy of the factory values, and the lines
 * below it change that copy. A parameter line goes through the title lookup and then the plug-in's
 * own value parser, so its value must be text that parser takes. Helpers throw errors without a
 * position, and the line parser catches them to put source and line number in front. The file-name
 * rule takes part in the duplicate check, since two presets must not end up in one file.
 */
#include "presets/preset_definitions.h"

#include "params/parameter_catalogue.h"
#include "params/value_text.h"
#include "presets/preset_file.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace veyra::presets {

namespace {

// ASCII only and independent of the locale, unlike std::tolower. Bytes from 0x80 up pass through
// unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + string.
std::string quoted(std::string_view text) {
    std::string out(1, '"');
    out.append(text);
    out += '"';
    return out;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // The size test must come first: this form of std::equal reads as many characters from b as a
    // holds.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trimmed(std::string_view text) {
    // '\r' counts as blank, so lines that end in CRLF parse like lines that end in LF. The result
    // is a view into the caller's text.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::size_t> parameterIndex(std::string_view title) {
    for (std::size_t i = 0; i < kest::kParameterCount; ++i) {
        if (equalIgnoringCase(kest::parameter_descriptor(i).name, title)) return i;
    }
    return std::nullopt;
}

void applySetting(kest::RawState& values, std::string_view title, std::string_view text) {
    const auto index = parameterIndex(title);
    if (!index) {
        throw PresetError("unknown parameter " + quoted(title));
    }
    std::wstring wide;
    // Widening byte by byte is right only for ASCII, where byte and character code are the same. A
    // byte of a multi-byte character would turn into a wrong character.
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            throw PresetError(quoted(text) + " for " + kest::parameter_descriptor(*index).name +
                              ": only ASCII text is read");
        }
        wide += static_cast<wchar_t>(c);
    }
    float raw = 0;
    if (!kest::parse_raw_value(*index, wide, raw)) {
        throw PresetError("the plug-in does not accept " + quoted(text) + " for " +
                          kest::parameter_descriptor(*index).name);
    }
    // Reached only after a successful parse, so a refused value leaves the state as it was.
    values[*index] = raw;
}

std::vector<PresetDefinition> parsePresetDefinitions(std::string_view text, const std::string& source) {
    std::vector<PresetDefinition> presets;
    int lineNumber = 0;
    // Captures lineNumber by reference, so the message carries the line being read at the time of
    // the call.
    const auto fail = [&](const std::string& reason) {
        throw PresetError(source + ":" + std::to_string(lineNumber) + ": " + reason);
    };
    int headerLine = 0;
    // A "for" line may stand anywhere in its block, so its absence shows only when the block ends.
    // The line number is set back to the header so that the message points at the preset, not at
    // the line after it.
    const auto finish = [&] {
        if (!presets.empty() && presets.back().purpose.empty()) {
            lineNumber = headerLine;
            fail("preset " + quoted(presets.back().name) + " has no \"for\" line");
        }
    };
    std::size_t start = 0;
    // With <=, an empty text or one that ends in '\n' gives one last blank line, which is skipped.
    // At the end of the text start becomes size() + 1, which stops the loop.
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const auto line = trimmed(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;

        if (line.front() == '[') {
            if (line.back() != ']') fail("a preset header is \"[Name]\"");
            finish();
            // A lone "[" has failed the test for ']', so the line has at least two characters and
            // size() - 2 cannot wrap. "[ ]" gives an empty name, refused next.
            const auto name = std::string(trimmed(line.substr(1, line.size() - 2)));
            if (name.empty()) fail("a preset needs a name");
            // Different names can share a file name: "A/B" and "A:B" both become "A_B.vstpreset",
            // and the later one would overwrite the earlier.
            if (std::any_of(presets.begin(), presets.end(), [&](const PresetDefinition& p) {
                    return equalIgnoringCase(p.name, name) || presetFileName(p.name) == presetFileName(name);
                })) {
                fail("preset " + quoted(name) + " is defined twice");
            }
            headerLine = lineNumber;
            PresetDefinition preset;
            preset.name = name;
            std::copy_n(kest::factory_raw_state(), kest::kParameterCount, preset.values.begin());
            presets.push_back(std::move(preset));
            continue;
        }
        // The first '=' splits the line, so a value may itself contain '='.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) fail("expected \"key = value\"");
        if (presets.empty()) fail("settings before the first \"[Name]\"");
        auto& preset = presets.back();
        const auto key = trimmed(line.substr(0, equals));
        const auto value = std::string(trimmed(line.substr(equals + 1)));
        if (value.empty()) fail(quoted(key) + " has no value");
        // These three keys are matched with exact case, unlike parameter titles, and a repeated
        // one replaces the earlier value.
        if (key == "for") {
            preset.purpose = value;
        } else if (key == "instrument") {
            preset.instrument = value;
        } else if (key == "character") {
            preset.character = value;
        } else {
            try {
                applySetting(preset.values, key, value);
            } catch (const PresetError& error) {
                fail(error.what());
            }
            // applySetting has thrown by now if the title is unknown, so the lookup has a result.
            // Comparing indices catches a repeat written in different case.
            const auto index = *parameterIndex(key);
            if (std::any_of(preset.settings.begin(), preset.settings.end(),
                            [&](const PresetSetting& s) { return s.index == index; })) {
                fail(std::string(kest::parameter_descriptor(index).name) + " is set twice in " + quoted(preset.name));
            }
            preset.settings.push_back({index, value});
        }
    }
    // No header follows the last block, so it is checked here.
    finish();
    if (presets.empty()) {
        throw PresetError(source + ": no presets defined");
    }
    return presets;
}

std::vector<PresetDefinition> readPresetDefinitions(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw PresetError(path + ": cannot read");
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parsePresetDefinitions(text.str(), path);
}

std::string presetFileName(std::string_view name) {
    std::string file(name);
    // Replaces one character by one: "A/B: C" becomes "A_B_ C.vstpreset".
    for (char& c : file) {
        if (std::string_view("\\*?/:<>|").find(c) != std::string_view::npos) c = '_';
    }
    return file + ".vstpreset";
}

}  // namespace veyra::presets
