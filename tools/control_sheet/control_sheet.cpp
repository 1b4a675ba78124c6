// Writes a PNG showing every standard control in every role and state, and
// text in each face and alignment, at scale 1 and scale 2, for eyeballing
// changes to the drawing kit.
//
//   veyra-control-sheet out.png [--fonts DIR]

#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "draw/controls/controls.h"
#include "draw/gdiplus/graphics.h"
#include "draw/text/font_directory.h"

namespace {

using namespace veyra::design::win;
using Gdiplus::Color;
using Gdiplus::RectF;

// Size of one sheet before scaling. The image is twice as wide and three times as high, 1640 by
// 1800: the sheet at scale 1 takes the top 600 rows and the one at scale 2 the other 1200.
constexpr float kSheetWidth = 820.0f;
constexpr float kSheetHeight = 600.0f;

// Runs parallel to kRoleNames. The drawing loops count to a literal 5, so a new role needs both
// arrays, the loops and the layout changed together.
constexpr ColorRole kRoles[] = {ColorRole::cyan, ColorRole::amber, ColorRole::magenta,
                                ColorRole::red, ColorRole::green};
constexpr const wchar_t* kRoleNames[] = {L"cyan", L"amber", L"magenta", L"red", L"green"};
constexpr double kValues[] = {0.0, 0.25, 0.5, 1.0};

void caption(Gdiplus::Graphics& g, const wchar_t* text, float x, float y, float w) {
    drawText(g, text, RectF(x, y, w, 16.0f), 11.0f, scaleColor, true, false);
}

void drawButtons(Gdiplus::Graphics& g, float top) {
    caption(g, L"Buttons: active (upper row) and inactive (lower row)", 20, top, 400);
    for (int i = 0; i < 5; ++i) {
        // Left edges run from 20 to 644, so the last button ends at 784, inside the sheet's 820.
        const float x = 20.0f + 156.0f * i;
        drawButton(g, RectF(x, top + 24.0f, 140.0f, 28.0f), kRoleNames[i], kRoles[i], true);
        drawButton(g, RectF(x, top + 62.0f, 140.0f, 28.0f), kRoleNames[i], kRoles[i], false);
    }
}

void drawKnobs(Gdiplus::Graphics& g, float top) {
    caption(g, L"Knobs at 0, 0.25, 0.5, 1: big (left) and small (right) in each role", 20, top,
            500);
    for (int r = 0; r < 5; ++r) {
        // With top at 112 the rows run from y 160 to 408, ahead of the text block at 460. Captions
        // are 16 high, so starting 8 above y centres them on the row.
        const float y = top + 48.0f + 62.0f * r;
        caption(g, kRoleNames[r], 10, y - 8.0f, 60);
        for (int v = 0; v < 4; ++v) {
            drawKnob(g, 110.0f + 78.0f * v, y, 24.0f, kValues[v], kRoles[r], true);
            drawKnob(g, 460.0f + 62.0f * v, y, 16.0f, kValues[v], kRoles[r], false);
        }
    }
}

void drawTexts(Gdiplus::Graphics& g, float top) {
    struct Face {
        const wchar_t* name;
        const wchar_t* family;
        int style;
    };
    constexpr Face kFaces[] = {{L"Regular 14 Hz", L"Segoe UI", 0},
                               {L"Bold 14 Hz", L"Segoe UI", 1},
                               {L"Light 14 Hz", L"Segoe UI Light", 0}};
    // The frame outlines the layout box, which makes the alignment of the text inside it visible.
    const Gdiplus::Pen frame(Color(90, 205, 210, 210), 1.0f);
    const Gdiplus::SolidBrush ink(labelColor);
    for (int f = 0; f < 3; ++f) {
        const Gdiplus::Font font(kFaces[f].family, 14.0f, kFaces[f].style);
        for (int a = 0; a < 3; ++a) {
            const RectF box(20.0f + 260.0f * a, top + 30.0f * f, 240.0f, 24.0f);
            g.DrawRectangle(&frame, box);
            // The column number doubles as the alignment, so the boxes at x 20, 280 and 540 show
            // alignments 0, 1 and 2.
            const Gdiplus::StringFormat format(a, 1);
            g.DrawString(kFaces[f].name, -1, &font, box, &format, &ink);
        }
    }
    drawText(g, L"drawText: light, centred", RectF(20.0f, top + 92.0f, 240.0f, 24.0f), 16.0f,
             valueColor, true, false);
    drawText(g, L"drawText: bold wins", RectF(280.0f, top + 92.0f, 240.0f, 24.0f), 16.0f,
             amber, true, true);
}

void drawSheet(cairo_t* cr, double scale, double offsetY) {
    Gdiplus::Graphics g(cr);
    g.Save();  // hands the context back untransformed and unclipped
    // Translating before scaling keeps the offset in image pixels. For the second sheet, y 12
    // lands at 600 + 2 * 12 = 624; with the order swapped the offset itself would double to 1200.
    g.TranslateTransform(0.0f, static_cast<float>(offsetY));
    g.ScaleTransform(static_cast<float>(scale), static_cast<float>(scale));
    // The clip must precede Clear, which would otherwise spread the second sheet's background over
    // the first.
    g.IntersectClip(RectF(0, 0, kSheetWidth, kSheetHeight));
    g.Clear(Color(24, 26, 27));
    drawButtons(g, 12.0f);
    drawKnobs(g, 112.0f);
    drawTexts(g, 460.0f);
}

}  // namespace

int main(int argc, char** argv) {
    const char* out = nullptr;
    std::string fonts = VEYRA_DEFAULT_FONT_DIR;
    for (int i = 1; i < argc; ++i) {
        // Counts as an option only when a value follows it. Of the other arguments the first is
        // the output path and later ones are ignored.
        if (std::strcmp(argv[i], "--fonts") == 0 && i + 1 < argc)
            fonts = argv[++i];
        else if (out == nullptr)
            out = argv[i];
    }
    if (out == nullptr) {
        std::fprintf(stderr, "usage: %s out.png [--fonts DIR]\n", argv[0]);
        return 2;
    }
    // Has to come before any text is drawn. A missing font directory only causes a warning, and
    // the sheet is still written.
    veyra::draw::setFontDirectory(fonts);
    if (!veyra::draw::usingBundledFonts())
        std::fprintf(stderr, "bundled fonts not found in %s; using the system sans-serif\n",
                     fonts.c_str());

    const int width = static_cast<int>(kSheetWidth * 2);
    const int height = static_cast<int>(kSheetHeight * 3);
    // Cairo reports failure through an error surface, not a null pointer, and drawing on one does
    // nothing. A failed allocation therefore shows up in the status of the PNG write below.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.05, 0.05, 0.06);
    // Stays visible to the right of the first sheet, which covers only half of the image's width.
    cairo_paint(cr);
    drawSheet(cr, 1.0, 0.0);
    drawSheet(cr, 2.0, kSheetHeight);
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(surface, out);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "cannot write %s: %s\n", out, cairo_status_to_string(status));
        return 1;
    }
    return 0;
}
