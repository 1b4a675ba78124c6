/*
 * Resolves requested font names and styles to faces, then draws text to show that the result is
 * usable. The font directory is state shared by the whole process, so the fixture points it at the
 * build's fonts before and after each test, and one test moves it to a missing path in between.
 * Resolution is checked by family and weight, drawing by the pixels left on a canvas.
 */
#include <gtest/gtest.h>

#include <pango/pango.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "draw/gdiplus/graphics.h"
#include "draw/text/font_context.h"
#include "draw/text/font_directory.h"
#include "support/raster.h"

namespace {

using veyra::draw::detail::resolveFont;

class Fonts : public ::testing::Test {
protected:
    void SetUp() override { veyra::draw::testing::useBuildFonts(); }
    // Runs even when a test stops at a fatal assertion, so a changed directory does not reach the
    // next test.
    void TearDown() override { veyra::draw::testing::useBuildFonts(); }
};

struct FaceCase {
    const wchar_t* name;
    int style;
    const char* family;
    int weight;
};

TEST_F(Fonts, SegoeFamiliesMapToTheBundledFaces) {
    ASSERT_TRUE(veyra::draw::usingBundledFonts());
    const FaceCase cases[] = {
        {L"Segoe UI", 0, "Open Sans", PANGO_WEIGHT_NORMAL},
        {L"Segoe UI", 1, "Open Sans", PANGO_WEIGHT_BOLD},
        {L"Segoe UI", 3, "Open Sans", PANGO_WEIGHT_NORMAL},  // only 1 means bold
        {L"Segoe UI Light", 0, "Open Sans", PANGO_WEIGHT_LIGHT},
        {L"Segoe UI Light", 1, "Open Sans", PANGO_WEIGHT_LIGHT},  // light wins over bold
        // Installed system fonts are invisible to the kit.
        {L"DejaVu Sans", 0, "Open Sans", PANGO_WEIGHT_NORMAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.style));
        const auto font = Gdiplus::font(c.name, 12.0f, c.style);
        const auto resolved = resolveFont(font.get());
        EXPECT_EQ(resolved.family, c.family);
        EXPECT_EQ(resolved.weight, c.weight);
    }
}

TEST_F(Fonts, MissingBundleFallsBackToTheSystemSansSerif) {
    veyra::draw::setFontDirectory("/nonexistent/fonts");
    EXPECT_FALSE(veyra::draw::usingBundledFonts());
    const auto regular = resolveFont(Gdiplus::font(L"Segoe UI", 12.0f, 0).get());
    const auto bold = resolveFont(Gdiplus::font(L"Segoe UI", 12.0f, 1).get());
    // Asks for bold as well: the light name must still win, as it does with the bundled faces.
    const auto light = resolveFont(Gdiplus::font(L"Segoe UI Light", 12.0f, 1).get());
    EXPECT_FALSE(regular.family.empty());
    EXPECT_GT(bold.weight, regular.weight);
    EXPECT_LT(light.weight, regular.weight);

    // Text still draws.
    veyra::draw::testing::Canvas canvas(60, 30);
    Gdiplus::Graphics g(canvas.context());
    const Gdiplus::Font font(L"Segoe UI", 14.0f);
    const Gdiplus::SolidBrush white(Gdiplus::Color(255, 255, 255));
    g.DrawString(L"Hz", -1, &font, Gdiplus::RectF(0, 0, 60, 30), nullptr, &white);
    EXPECT_FALSE(canvas.blank());

    veyra::draw::testing::useBuildFonts();
    EXPECT_TRUE(veyra::draw::usingBundledFonts());
}

// Several editors of several plug-in instances may draw at once.
TEST_F(Fonts, ConcurrentDrawingGivesTheSamePicture) {
    // The canvases are all made before the first thread starts, so the vector does not move while
    // threads index it, and each thread draws only on its own.
    constexpr int kThreads = 4;
    std::vector<std::unique_ptr<veyra::draw::testing::Canvas>> canvases;
    for (int i = 0; i < kThreads; ++i)
        canvases.push_back(std::make_unique<veyra::draw::testing::Canvas>(160, 40));
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&canvases, i] {
            for (int n = 0; n < 20; ++n) {
                Gdiplus::Graphics g(canvases[i]->context());
                const Gdiplus::Font font(L"Segoe UI", 14.0f, n % 2);
                const Gdiplus::SolidBrush white(Gdiplus::Color(255, 255, 255));
                // Wipes the previous round, so the final picture holds only the last one, n = 19,
                // drawn with style 1.
                g.Clear(Gdiplus::Color(0, 0, 0, 0));
                g.DrawString(L"Selectivity", -1, &font, Gdiplus::RectF(0, 0, 160, 40), nullptr,
                             &white);
            }
        });
    }
    for (auto& t : threads) t.join();
    // Equal pictures prove nothing if all are empty, so the reference must hold ink.
    EXPECT_FALSE(canvases[0]->blank());
    for (int i = 1; i < kThreads; ++i) EXPECT_TRUE(canvases[i]->sameAs(*canvases[0]));
}

}  // namespace
