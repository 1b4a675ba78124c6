/*
 * Carries two independent alignment codes for a line of text, both near unless set.
 */
#pragma once

#include <cstdint>

namespace Gdiplus {

// Plain integers rather than an enum, so a value from elsewhere needs no cast.
inline constexpr std::int32_t StringAlignmentNear = 0;
inline constexpr std::int32_t StringAlignmentCenter = 1;
inline constexpr std::int32_t StringAlignmentFar = 2;

// Horizontal and line (vertical) alignment of one line of text.
class StringFormat {
public:
    constexpr StringFormat() noexcept = default;
    constexpr StringFormat(std::int32_t alignment, std::int32_t lineAlignment) noexcept
        : alignment_(alignment), lineAlignment_(lineAlignment) {}

    // Stored unchecked, here and in the constructor, so code reading it back can meet values other
    // than the three constants.
    constexpr void SetAlignment(std::int32_t a) noexcept { alignment_ = a; }
    constexpr void SetLineAlignment(std::int32_t a) noexcept { lineAlignment_ = a; }
    constexpr std::int32_t GetAlignment() const noexcept { return alignment_; }
    constexpr std::int32_t GetLineAlignment() const noexcept { return lineAlignment_; }

private:
    std::int32_t alignment_ = StringAlignmentNear;
    std::int32_t lineAlignment_ = StringAlignmentNear;
};

}  // namespace Gdiplus
