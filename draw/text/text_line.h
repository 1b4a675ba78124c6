#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <string>
#include <string_view>

#include "draw/text/font_context.h"

namespace veyra::draw::detail {

// Typographic measures of a line in user-space units: advance width, and
// ascent and descent of the fonts' lines around the baseline.
struct LineMetrics {
    double width = 0.0;
    double ascent = 0.0;
    double descent = 0.0;
};

// One line of text laid out with the kit's fonts: no wrapping, line breaks
// kept in the line. Holds the font lock for its lifetime.
class TextLine {
public:
    // The layout follows the target's transformation and surface so glyphs
    // are chosen for the pixels they land on; a null target lays out in plain
    // user space (outlines, measuring without a surface).
    TextLine(cairo_t* target, const PangoFontDescription* font, std::string_view utf8);
    ~TextLine();
    TextLine(const TextLine&) = delete;
    TextLine& operator=(const TextLine&) = delete;

    bool ok() const noexcept { return line_ != nullptr; }
    LineMetrics metrics() const noexcept { return metrics_; }

    // Both put the left end of the baseline at the target's current point.
    void show(cairo_t* target) const;
    void appendOutline(cairo_t* target) const;

private:
    FontAccess access_;
    PangoContext* context_ = nullptr;
    PangoLayout* layout_ = nullptr;
    PangoLayoutLine* line_ = nullptr;
    LineMetrics metrics_;
};

// Wide text as the drawing calls take it: converted to UTF-16, cut to length
// units when length is not negative, then to UTF-8 for layout (a pair cut in
// half or a lone surrogate becomes U+FFFD).
std::string preparedText(const wchar_t* text, int length);
std::string toUtf8(std::u16string_view text);

}  // namespace veyra::draw::detail
