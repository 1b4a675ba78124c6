// Whole frames of the editor in its main states, at one and two device
// pixels per design unit, against committed reference images under the
// tolerance of editor/support/reference_image.h. The editor host's test
// compares the window's pixels with these same images.
//
// VEYRA_UPDATE_REFERENCES=1 rewrites the references from what is drawn now.
// A failing frame leaves <name>.png (what was drawn) and <name>.diff.png
// (differing pixels in red over a faded reference) in the failure folder.

#include <gtest/gtest.h>

#include <cairo.h>

#include <stdexcept>
#include <string>

#include "editor/core/editor_core.h"
#include "editor/graph/editor_geometry.h"
#include "editor/support/fake_bridge.h"
#include "editor/support/reference_image.h"
#include "params/parameter_catalogue.h"
#include "support/raster.h"

namespace veyra::kest {
namespace {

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
        testing::expectMatchesReference(frame, name, {VEYRA_REFERENCE_DIR, VEYRA_REFERENCE_FAILURE_DIR});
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
