/*
 * Converts a wide string to UTF-16 one element at a time; a null pointer gives an empty string.
 */
#include "draw/gdiplus/veyra_text.h"

#include <cstdint>

namespace Gdiplus {

std::u16string VeyraText::utf16(const wchar_t* text) {
    std::u16string out;
    if (text == nullptr) return out;
    for (; *text != L'\0'; ++text) {
        const auto cp = static_cast<std::uint32_t>(*text);
        if (cp <= 0xFFFF) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            // 0x1F600 leaves 0xF600, which splits into 0x3D and 0x200 and gives 0xD83D 0xDE00.
            const std::uint32_t v = cp - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + ((v >> 10) & 0xFFFF)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        }
    }
    return out;
}

}  // namespace Gdiplus
