#pragma once

#include <string>

namespace Gdiplus {

class VeyraText {
public:
    // Code points above 0xFFFF become surrogate pairs. Nothing is validated:
    // lone surrogates and values past U+10FFFF go through the same arithmetic,
    // so the result is always a pure function of the input.
    static std::u16string utf16(const wchar_t* text);
};

}  // namespace Gdiplus
