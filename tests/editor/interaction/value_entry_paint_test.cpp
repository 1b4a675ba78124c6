/*
 * Checks the value entry field by its painted pixels, at scales 1.0 and 2.0. Each test sets the
 * scale, opens a field with a double click on a value text, composes a frame into a cairo surface
 * and looks for exact colours in it. Mouse positions and rectangles stay in design units, while
 * pixel reads multiply them by the scale. A surface shows the field as it was when composed, so a
 * new frame is composed after typing.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "draw/text/font_directory.h"
#include "editor/interaction/interaction_fixture.h"
#include "params/parameter_catalogue.h"

namespace veyra::kest::testing {
namespace {

struct Rgb {
    int r, g, b;
};

Rgb pixel(cairo_surface_t* s, double x, double y) {
    cairo_surface_flush(s);
    const int stride = cairo_image_surface_get_stride(s);
    // The stride counts bytes and may include padding, so the row is found on the byte pointer
    // before the cast to 32-bit pixels.
    const unsigned char* row = cairo_image_surface_get_data(s) + static_cast<int>(y) * stride;
    const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[static_cast<int>(x)];
    return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255), static_cast<int>(p & 255)};
}

// Whether any pixel of the design-unit rectangle has this colour.
bool anyPixel(cairo_surface_t* s, double unit, Gdiplus::RectF r, Rgb c) {
    // The far edges are exclusive: at scale 2 the rectangle {61, 311, 70, 28} scans x from 122 to
    // 261 and y from 622 to 677.
    for (int y = static_cast<int>(r.Y * unit); y < static_cast<int>((r.Y + r.Height) * unit); ++y)
        for (int x = static_cast<int>(r.X * unit); x < static_cast<int>((r.X + r.Width) * unit); ++x) {
            const Rgb p = pixel(s, x, y);
            if (p.r == c.r && p.g == c.g && p.b == c.b) return true;
        }
    return false;
}

class ValueEntryPaint : public InteractionTest, public ::testing::WithParamInterface<double> {
protected:
    ValueEntryPaint() { draw::setFontDirectory(VEYRA_TEST_FONT_DIR); }

    cairo_surface_t* frame(const char* name) {
        cairo_surface_t* s = editor.composeFrame(1.0);
        if (s != nullptr && std::getenv("VEYRA_INTERACTION_PNG_DIR") != nullptr) {
            // The scale times ten ends the name, as in depth_selected_10.png and
            // depth_selected_20.png, so the two runs don't overwrite each other.
            const std::string path = std::string(std::getenv("VEYRA_INTERACTION_PNG_DIR")) + "/" + name + "_" +
                                     std::to_string(static_cast<int>(GetParam() * 10)) + ".png";
            cairo_surface_write_to_png(s, path.c_str());
        }
        return s;
    }
};

// Depth's value text (62, 313, 68, 24): the field covers (61, 311, 70, 28).
TEST_P(ValueEntryPaint, TheLightFieldCoversTheValueTextWithItsSelection) {
    setScale(GetParam());
    doubleClick(96, 325);
    ASSERT_TRUE(editor.textEntryOpen());
    cairo_surface_t* s = frame("depth_selected");
    ASSERT_NE(s, nullptr);
    const double u = GetParam();
    // Half a unit inside the field's top left corner: pixel (61, 311) at scale 1 and (123, 623) at
    // scale 2.
    const Rgb corner = pixel(s, 61.5 * u, 311.5 * u);
    EXPECT_EQ(corner.r, 250);
    EXPECT_EQ(corner.g, 250);
    EXPECT_EQ(corner.b, 250);
    EXPECT_TRUE(anyPixel(s, u, {61, 311, 70, 28}, {181, 226, 229}));  // selection
    EXPECT_TRUE(anyPixel(s, u, {61, 311, 70, 28}, {54, 62, 59}));     // text

    // Typing clears the selection and shows the caret instead.
    type(u"-6");
    s = frame("depth_typed");
    EXPECT_FALSE(anyPixel(s, u, {61, 311, 70, 28}, {181, 226, 229}));
    EXPECT_TRUE(anyPixel(s, u, {61, 311, 70, 28}, {54, 62, 59}));
}

TEST_P(ValueEntryPaint, TheNodePanelFieldIsDark) {
    setScale(GetParam());
    editor.selectNode(1);
    doubleClick(638, 522);  // SENS value text (600, 514, 76, 17)
    ASSERT_TRUE(editor.textEntryOpen());
    keyDown(0, {}, TextKey::end);
    cairo_surface_t* s = frame("sens_caret");
    ASSERT_NE(s, nullptr);
    const double u = GetParam();
    const Rgb corner = pixel(s, 599.5 * u, 512.5 * u);
    EXPECT_EQ(corner.r, 50);
    EXPECT_EQ(corner.g, 50);
    EXPECT_EQ(corner.b, 50);
    EXPECT_TRUE(anyPixel(s, u, {599, 512, 78, 21}, {255, 255, 255}));
}

INSTANTIATE_TEST_SUITE_P(Scales, ValueEntryPaint, ::testing::Values(1.0, 2.0));

}  // namespace
}  // namespace veyra::kest::testing
