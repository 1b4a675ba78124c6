/*
 * Converts text between UTF-16 and UTF-8 and reads fixed-size char fields. Unpaired surrogates and
 * broken or cut-off byte sequences do not fail the conversion; they turn into U+FFFD and decoding
 * goes on behind them.
 */
#include "tools/harness/utf16_text.h"

#include <cstdint>
#include <cstring>

namespace veyra::harness {

namespace {

// The lead byte encodes the sequence length and each following byte carries six bits: U+20AC
// becomes E2 82 AC. Surrogates must not be passed in; toUtf8() replaces unpaired ones beforehand.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

constexpr std::uint32_t kReplacement = 0xFFFD;

}  // namespace

std::string toUtf8(const char16_t* text, std::size_t maxUnits) {
    std::string out;
    if (text == nullptr) {
        return out;
    }
    for (std::size_t i = 0; i < maxUnits && text[i] != 0; ++i) {
        std::uint32_t unit = text[i];
        if (unit >= 0xD800 && unit < 0xDC00) {
            // The bound is tested before looking ahead, so a high surrogate in the last unit of a
            // full field is replaced without reading past it.
            const bool pairFollows = i + 1 < maxUnits && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
            if (pairFollows) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<std::uint32_t>(text[i + 1]) - 0xDC00);
                ++i;
            } else {
                unit = kReplacement;
            }
        } else if (unit >= 0xDC00 && unit < 0xE000) {
            unit = kReplacement;
        }
        appendUtf8(out, unit);
    }
    return out;
}

std::u16string toUtf16(std::string_view utf8) {
    std::u16string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp = kReplacement;
        std::size_t length = 1;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead >> 5) == 0x6) {
            length = 2;
        } else if ((lead >> 4) == 0xE) {
            length = 3;
        } else if ((lead >> 3) == 0x1E) {
            length = 4;
        }
        if (length > 1) {
            if (i + length > utf8.size()) {
                // The input ends inside the sequence. Only the lead byte is consumed, with cp
                // still the replacement, so a final E2 82 yields two U+FFFD.
                length = 1;
            } else {
                // Strips the length marker from the lead byte: the mask is 0x1F, 0x0F or 0x07 for
                // two, three or four bytes.
                cp = lead & (0x7F >> length);
                for (std::size_t k = 1; k < length; ++k) {
                    const auto next = static_cast<unsigned char>(utf8[i + k]);
                    if ((next >> 6) != 0x2) {
                        cp = kReplacement;
                        // Consumes just the bytes before the offending one, which then starts the
                        // next round: E2 41 gives U+FFFD followed by "A".
                        length = k;
                        break;
                    }
                    cp = (cp << 6) | (next & 0x3F);
                }
            }
        }
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            // The low ten bits go here and the high ten above: U+1F600 leaves 0xF600, which splits
            // into D83D and DE00.
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
            out.push_back(static_cast<char16_t>(kReplacement));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += length;
    }
    return out;
}

// A field filled to its last byte has no terminator, so the length search stops at capacity.
std::string fixedText(const char* text, std::size_t capacity) {
    return std::string(text, strnlen(text, capacity));
}

}  // namespace veyra::harness
