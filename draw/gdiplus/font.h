#pragma once

#include <memory>

#include "draw/gdiplus/font_family.h"

typedef struct _PangoFontDescription PangoFontDescription;

namespace Gdiplus {

struct PlatformFontDeleter {
    void operator()(PangoFontDescription* description) const noexcept;
};
// The platform font: a Pango description whose absolute size is the em size
// in user-space units.
using PlatformFont = std::unique_ptr<PangoFontDescription, PlatformFontDeleter>;

// Style 1 asks for bold; any other value for regular. The families
// "Segoe UI" and "Segoe UI Light" are set in the bundled Open Sans faces
// (the system sans-serif when those are missing), and a name containing
// "Light" gets the light face even when bold is asked for. Other names are
// looked up as given.
PlatformFont font(const wchar_t* name, float size, int style);

class Font {
public:
    Font(PlatformFont platform, float emSize) noexcept
        : platform_(std::move(platform)), emSize_(emSize) {}
    Font(const FontFamily* family, float emSize, int style = 0);
    Font(const wchar_t* familyName, float emSize, int style = 0);

    // Null when the font could not be created; such a font draws nothing.
    const PangoFontDescription* platform() const noexcept { return platform_.get(); }
    float GetSize() const noexcept { return emSize_; }

private:
    PlatformFont platform_;
    float emSize_;
};

}  // namespace Gdiplus
