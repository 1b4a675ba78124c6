// A stand-in for the plug-in module: links the drawing kit and reports what
// it found, so a test can load it from inside a bundle layout.
#include "draw/gdiplus/gdiplus.h"
#include "draw/text/font_directory.h"

extern "C" __attribute__((visibility("default"))) int veyra_probe_text(int* bundled) {
    *bundled = veyra::draw::usingBundledFonts() ? 1 : 0;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 60, 30);
    cairo_t* context = cairo_create(surface);
    {
        Gdiplus::Graphics g(context);
        const Gdiplus::Font font(L"Segoe UI", 14.0f);
        const Gdiplus::SolidBrush brush(Gdiplus::Color(255, 255, 255));
        g.DrawString(L"Hz", -1, &font, Gdiplus::RectF(0, 0, 60, 30), nullptr, &brush);
    }
    cairo_surface_flush(surface);
    int inked = 0;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int i = 0; i < cairo_image_surface_get_stride(surface) * 30; ++i) inked += data[i] != 0;
    cairo_destroy(context);
    cairo_surface_destroy(surface);
    return inked;
}
