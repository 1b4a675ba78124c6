/*
 * Draws one line of text through Graphics::DrawString, with the font, alignment and brush built
 * afresh for the call and the context's state saved around it.
 */
#include "draw/controls/draw_text.h"

namespace veyra::design::win {

void drawText(Gdiplus::Graphics& graphics, const wchar_t* text, Gdiplus::RectF rect, float size,
              Gdiplus::Color colour, bool light, bool bold) {
    const std::int32_t entry = graphics.Save();
    // Set after Save, so that Restore below also undoes this antialias change.
    graphics.SetAntiAlias(true);
    const Gdiplus::Font font(Gdiplus::font(light && !bold ? L"Segoe UI Light" : L"Segoe UI", size,
                                           bold ? 1 : 0),
                             size);
    const Gdiplus::StringFormat centred(Gdiplus::StringAlignmentCenter,
                                        Gdiplus::StringAlignmentCenter);
    const Gdiplus::SolidBrush brush(colour);
    graphics.DrawString(text != nullptr ? text : L"", -1, &font, rect, &centred, &brush);
    graphics.Restore(entry);
}

}  // namespace veyra::design::win
