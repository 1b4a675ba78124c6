#pragma once

#include <string>

namespace veyra::kest {

// The editor's own single-line text field for value entry.
class TextField {
public:
    explicit TextField(std::u16string text) : text_(std::move(text)) {}
    const std::u16string& text() const noexcept { return text_; }

private:
    std::u16string text_;
};

}  // namespace veyra::kest
