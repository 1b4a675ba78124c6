// Whole frames of the editor in its main states, at one and two device
// pixels per design unit, against committed reference images.
//
// Two pixels match when no channel is off by more than kChannelTolerance. A
// pixel counts as differing only when it matches none of the other image's
// pixels around it (3 x 3) and the other image's pixel matches none of its
// own around it either: glyphs that a font rasteriser change moves by up to a
// pixel still match, while a stroke that is missing, added or recoloured
// does not. A frame fails when any 32 x 32-pixel block holds more than
// kBlockLimit differing pixels or the whole frame more than kFrameShare.
//
// VEYRA_UPDATE_REFERENCES=1 rewrites the references from what is drawn now.
// A failing frame leaves <name>.png (what was drawn) and <name>.diff.png
// (differing pixels in red over a faded reference) in the failure folder.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "editor/core/editor_core.h"
#include "editor/graph/editor_geometry.h"
#include "editor/support/fake_bridge.h"
#include "params/parameter_catalogue.h"
#include "support/raster.h"

namespace veyra::kest {
namespace {

constexpr int kChannelTolerance = 24;
constexpr int kBlock = 32;
constexpr int kBlockLimit = 24;
constexpr double kFrameShare = 0.0001;

bool updating() {
    const char* flag = std::getenv("VEYRA_UPDATE_REFERENCES");
    return flag != nullptr && std::string(flag) == "1";
}

struct Image {
    explicit Image(cairo_surface_t* s) : surface(s) {}
    ~Image() { cairo_surface_destroy(surface); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface); }
    int height() const { return cairo_image_surface_get_height(surface); }
    std::uint32_t at(int x, int y) const {
        const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    }
    cairo_surface_t* surface;
};

bool matches(std::uint32_t a, std::uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 255u) - static_cast<int>((b >> shift) & 255u);
        if (std::abs(d) > kChannelTolerance) return false;
    }
    return true;
}

bool matchesNear(const Image& image, int x, int y, std::uint32_t pixel) {
    for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, image.height() - 1); ++ny)
        for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, image.width() - 1); ++nx)
            if (matches(image.at(nx, ny), pixel)) return true;
    return false;
}

bool differs(const Image& reference, const Image& actual, int x, int y) {
    const std::uint32_t r = reference.at(x, y), a = actual.at(x, y);
    return !matches(r, a) && (!matchesNear(reference, x, y, a) || !matchesNear(actual, x, y, r));
}

// Differing pixels in red over the reference faded to a third.
void writeDiff(const Image& reference, const Image& actual, const std::string& path) {
    Image diff(cairo_image_surface_create(CAIRO_FORMAT_RGB24, actual.width(), actual.height()));
    cairo_surface_flush(diff.surface);
    unsigned char* data = cairo_image_surface_get_data(diff.surface);
    const int stride = cairo_image_surface_get_stride(diff.surface);
    for (int y = 0; y < actual.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < actual.width(); ++x) {
            const std::uint32_t r = reference.at(x, y);
            const std::uint32_t grey = (((r >> 16) & 255u) + ((r >> 8) & 255u) + (r & 255u)) / 9 + 170;
            row[x] = differs(reference, actual, x, y) ? 0xFF0000u : grey << 16 | grey << 8 | grey;
        }
    }
    cairo_surface_mark_dirty(diff.surface);
    cairo_surface_write_to_png(diff.surface, path.c_str());
}

class ReferenceFrames : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() { draw::testing::useBuildFonts(); }

    Widget widget(WidgetKind kind, const std::wstring& label) {
        core.buildWidgets();
        for (const Widget& w : core.widgets())
            if (w.kind == kind && w.label == label) return w;
        throw std::runtime_error("no such widget");
    }
    void openTab(const wchar_t* label) { core.activate(widget(WidgetKind::PanelTab, label)); }

    // Draws the frame and compares it with (or, updating, writes) its reference.
    void check(const std::string& state) {
        const int scale = GetParam();
        const std::string name = state + "_" + std::to_string(1000 * scale) + "x" + std::to_string(614 * scale);
        SCOPED_TRACE(name);
        cairo_surface_t* frame = core.composeFrame(scale);
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(cairo_image_surface_get_width(frame), 1000 * scale);
        ASSERT_EQ(cairo_image_surface_get_height(frame), 614 * scale);

        const std::filesystem::path reference = std::filesystem::path(VEYRA_REFERENCE_DIR) / (name + ".png");
        if (updating()) {
            ASSERT_EQ(cairo_surface_write_to_png(frame, reference.c_str()), CAIRO_STATUS_SUCCESS);
            return;
        }
        Image expected(cairo_image_surface_create_from_png(reference.c_str()));
        ASSERT_TRUE(expected.ok()) << "missing reference " << reference
                                   << " (VEYRA_UPDATE_REFERENCES=1 writes it)";
        Image actual(cairo_surface_reference(frame));
        ASSERT_EQ(expected.width(), actual.width());
        ASSERT_EQ(expected.height(), actual.height());
        cairo_surface_flush(expected.surface);

        long total = 0;
        int worstBlock = 0;
        for (int by = 0; by < actual.height(); by += kBlock) {
            for (int bx = 0; bx < actual.width(); bx += kBlock) {
                int count = 0;
                for (int y = by; y < std::min(by + kBlock, actual.height()); ++y)
                    for (int x = bx; x < std::min(bx + kBlock, actual.width()); ++x)
                        count += differs(expected, actual, x, y) ? 1 : 0;
                total += count;
                worstBlock = std::max(worstBlock, count);
            }
        }
        const double share = static_cast<double>(total) / (static_cast<double>(actual.width()) * actual.height());
        if (share > kFrameShare || worstBlock > kBlockLimit) {
            const std::filesystem::path failures(VEYRA_REFERENCE_FAILURE_DIR);
            std::filesystem::create_directories(failures);
            cairo_surface_write_to_png(frame, (failures / (name + ".png")).c_str());
            writeDiff(expected, actual, (failures / (name + ".diff.png")).string());
            ADD_FAILURE() << name << ": " << total << " pixels differ, " << worstBlock
                          << " in the worst block; see " << failures / (name + ".diff.png");
        }
    }

    testing::FakeBridge bridge;
    EditorCore core{bridge};
};

TEST_P(ReferenceFrames, Default) { check("default"); }

TEST_P(ReferenceFrames, StereoPopup) {
    bridge.set(param::kStereoMode, 1.0f);
    openTab(L"STEREO");
    check("stereo");
}

TEST_P(ReferenceFrames, QualityPopup) {
    openTab(L"QUALITY");
    check("quality");
}

TEST_P(ReferenceFrames, SidechainPopup) {
    bridge.set(param::kSidechain, 1.0f);
    openTab(L"SIDECHAIN");
    check("sidechain");
}

TEST_P(ReferenceFrames, LowCutPanel) {
    core.selectNode(0);
    check("lowcut_panel");
}

TEST_P(ReferenceFrames, BandPanel) {
    core.selectNode(2);
    check("band_panel");
}

// The band's curve-type list opens upwards in the panel's dark style.
TEST_P(ReferenceFrames, OpenDropdownList) {
    core.selectNode(2);
    core.dropdown(widget(WidgetKind::Dropdown, L"Curve type"));
    ASSERT_TRUE(core.dropdownOpen());
    check("dropdown_list");
}

INSTANTIATE_TEST_SUITE_P(Scales, ReferenceFrames, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "x"; });

}  // namespace
}  // namespace veyra::kest
