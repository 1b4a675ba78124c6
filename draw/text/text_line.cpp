/*
 * Lays out one line of text with Pango, then draws it or adds its outline to a cairo path.
 * preparedText turns wide text into UTF-8, and the TextLine constructor shapes and measures such
 * text once, so that show and appendOutline can reuse the result. On unusable input the
 * constructor returns early with line_ null, and both drawing methods then do nothing.
 */
#include "draw/text/text_line.h"

#include <pango/pangocairo.h>

#include "draw/gdiplus/veyra_text.h"

namespace veyra::draw::detail {

namespace {

// Unhinted outlines and metrics: the editor scales its whole drawing, and a
// line must measure the same at every scale for its alignment to hold.
void setLayoutOptions(PangoContext* context, cairo_t* target) {
    cairo_font_options_t* options = cairo_font_options_create();
    // Anti-aliasing switched off on the context applies to text as well.
    if (target != nullptr && cairo_get_antialias(target) == CAIRO_ANTIALIAS_NONE)
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // Rounded glyph positions would bring back the scale-dependent widths that switching off
    // hinting avoids.
    pango_context_set_round_glyph_positions(context, FALSE);
}

// The lead byte takes the top bits and each later byte six more: U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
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

}  // namespace

std::string toUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            appendUtf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            // The low half is already used; without this step it would come round again as a lone
            // surrogate.
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

std::string preparedText(const wchar_t* text, int length) {
    std::u16string units = Gdiplus::VeyraText::utf16(text);
    // The cut counts UTF-16 units, so it has to come before the UTF-8 conversion; a length past
    // the end changes nothing.
    if (length >= 0 && static_cast<std::size_t>(length) < units.size()) units.resize(length);
    return toUtf8(units);
}

// access_ is constructed before this body runs, so the Pango calls here are made under the font
// lock.
TextLine::TextLine(cairo_t* target, const PangoFontDescription* font, std::string_view utf8) {
    if (font == nullptr || access_.map() == nullptr) return;
    if (pango_font_description_get_size(font) <= 0) return;
    if (target != nullptr && cairo_status(target) != CAIRO_STATUS_SUCCESS) return;
    context_ = pango_font_map_create_context(access_.map());
    if (context_ == nullptr) return;
    setLayoutOptions(context_, target);
    if (target != nullptr) pango_cairo_update_context(target, context_);

    layout_ = pango_layout_new(context_);
    pango_layout_set_font_description(layout_, font);
    pango_layout_set_single_paragraph_mode(layout_, TRUE);
    pango_layout_set_text(layout_, utf8.data(), static_cast<int>(utf8.size()));
    // The layout owns this line, so it is not released separately and is valid only while layout_
    // lives.
    line_ = pango_layout_get_line_readonly(layout_, 0);
    if (line_ == nullptr) return;

    PangoRectangle logical{};
    pango_layout_line_get_extents(line_, nullptr, &logical);
    metrics_.width = static_cast<double>(logical.width) / PANGO_SCALE;
    // The rectangle's y is its top relative to the baseline, negative above it: y -12 and height
    // 16 give ascent 12 and descent 4.
    metrics_.ascent = static_cast<double>(-logical.y) / PANGO_SCALE;
    metrics_.descent = static_cast<double>(logical.height + logical.y) / PANGO_SCALE;
}

// Members are destroyed after this body, so the lock in access_ is still held during these
// releases.
TextLine::~TextLine() {
    if (layout_ != nullptr) g_object_unref(layout_);
    if (context_ != nullptr) g_object_unref(context_);
}

void TextLine::show(cairo_t* target) const {
    if (line_ != nullptr) pango_cairo_show_layout_line(target, line_);
}

void TextLine::appendOutline(cairo_t* target) const {
    if (line_ != nullptr) pango_cairo_layout_line_path(target, line_);
}

}  // namespace veyra::draw::detail
