/*
 * Builds Pango font descriptions from a family name, an em size and a style. Both Font
 * constructors end in font(), which picks family and weight, then sets an upright style and a size
 * kept within bounds. The result is owned by a PlatformFont, whose deleter frees the description.
 */
#include "draw/gdiplus/font.h"

#include <pango/pango.h>

#include <cmath>
#include <string_view>

#include "draw/gdiplus/veyra_text.h"
#include "draw/text/font_context.h"
#include "draw/text/text_line.h"

namespace Gdiplus {

void PlatformFontDeleter::operator()(PangoFontDescription* description) const noexcept {
    pango_font_description_free(description);
}

PlatformFont font(const wchar_t* name, float size, int style) {
    const std::wstring_view requested = name != nullptr ? name : L"";
    PlatformFont description(pango_font_description_new());
    if (!description) return description;

    PangoWeight weight = style == 1 ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL;
    // The match is by substring, so "Segoe UI Semibold" is substituted as well.
    if (requested.find(L"Segoe") != std::wstring_view::npos) {
        // Not a face we ship: substitute our own, where light wins over bold.
        const bool bundled = veyra::draw::detail::FontAccess().bundled();
        pango_font_description_set_family(description.get(),
                                          bundled ? veyra::draw::detail::kBundledFamily
                                                  : veyra::draw::detail::kFallbackFamily);
        if (requested.find(L"Light") != std::wstring_view::npos) weight = PANGO_WEIGHT_LIGHT;
    } else {
        const std::u16string units = VeyraText::utf16(name);
        pango_font_description_set_family(description.get(),
                                          veyra::draw::detail::toUtf8(units).c_str());
    }
    pango_font_description_set_weight(description.get(), weight);
    pango_font_description_set_style(description.get(), PANGO_STYLE_NORMAL);
    // Pango refuses sizes it cannot hold; such a font lays out as empty.
    const double units = static_cast<double>(size) * PANGO_SCALE;
    // PANGO_SCALE is 1024, so a size of 12 becomes 12288 units. NaN, negative sizes and sizes
    // below 1/1024 fail the test and are stored as 0.
    if (std::isfinite(units) && units >= 1.0 && units < 1e9)
        pango_font_description_set_absolute_size(description.get(), units);
    else
        pango_font_description_set_absolute_size(description.get(), 0.0);
    return description;
}

Font::Font(const FontFamily* family, float emSize, int style)
    : Font(family != nullptr ? family->name().c_str() : L"", emSize, style) {}

// emSize_ keeps the size as asked even where font() stored 0, so GetSize can differ from the
// description.
Font::Font(const wchar_t* familyName, float emSize, int style)
    : platform_(font(familyName, emSize, style)), emSize_(emSize) {}

}  // namespace Gdiplus
