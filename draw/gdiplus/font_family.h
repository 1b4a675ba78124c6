/*
 * Keeps a font family name as its own string, with null stored as empty.
 */
#pragma once

#include <string>

namespace Gdiplus {

class FontFamily {
public:
    explicit FontFamily(const wchar_t* name) : name_(name != nullptr ? name : L"") {}

    const std::wstring& name() const noexcept { return name_; }

private:
    std::wstring name_;
};

}  // namespace Gdiplus
