// The built bundle's editor in the editor host on a private X server, shown
// in the main states the way a user reaches them: clicks through XTest at the
// points the layout puts the tabs, nodes and fields, and host automation for
// the parameters a state needs. Nothing plays, so no display packet arrives.
// The window shows the frames the editor composes, so its screenshots are
// compared with the offscreen references of the widget tests, at 1000 x 614
// and, through the content scale a HiDPI host sets, at 2000 x 1228.
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/core/editor_core.h"
#include "editor/support/fake_bridge.h"
#include "editor/support/reference_image.h"
#include "params/parameter_catalogue.h"
#include "support/editor_host_run.h"
#include "support/xvfb_server.h"

namespace veyra::kest::testing {
namespace {

namespace fs = std::filesystem;

// Where the user clicks, read from the layout of an editor in the same state.
class Layout {
public:
    std::string tab(const wchar_t* label) { return at(find(WidgetKind::PanelTab, label).rect); }
    std::string node(int n) {
        const Gdiplus::PointF p = core_.nodePosition(n);
        return point(p.X, p.Y);
    }
    std::string bandField(const wchar_t* label) {
        core_.selectNode(2);
        return at(find(WidgetKind::Dropdown, label).rect);
    }

private:
    const Widget& find(WidgetKind kind, const wchar_t* label) {
        core_.buildWidgets();
        for (const Widget& w : core_.widgets())
            if (w.kind == kind && w.label == label) return w;
        throw std::runtime_error("the layout has no such widget");
    }
    static std::string at(const Gdiplus::RectF& r) { return point(r.X + r.Width / 2, r.Y + r.Height / 2); }
    static std::string point(double x, double y) { return "click " + std::to_string(x) + " " + std::to_string(y); }

    FakeBridge bridge_;
    EditorCore core_{bridge_};
};

// Host automation of a two-state parameter, by its id.
std::string set(std::size_t param, bool on) {
    return "set " + std::to_string(parameter_descriptor(param).id) + (on ? " 1" : " 0");
}

// The states of the offscreen references, in one session: the script, and
// the screenshots it takes in order.
std::string script(int scale) {
    Layout layout;
    std::ostringstream s;
    // Wherever the server starts the pointer, it hovers nothing.
    s << "leave\n";
    if (scale != 1) s << "scale " << scale << "\n";
    s << "shot default\n";
    s << set(param::kStereoMode, true) << "\n" << layout.tab(L"STEREO") << "\nleave\nshot stereo\n";
    s << set(param::kStereoMode, false) << "\n" << layout.tab(L"QUALITY") << "\nleave\nshot quality\n";
    s << set(param::kSidechain, true) << "\n" << layout.tab(L"SIDECHAIN") << "\nleave\nshot sidechain\n";
    // The tab again closes its popup.
    s << set(param::kSidechain, false) << "\n" << layout.tab(L"SIDECHAIN") << "\n";
    s << layout.node(0) << "\nleave\nshot lowcut_panel\n";
    s << layout.node(2) << "\nleave\nshot band_panel\n";
    s << layout.bandField(L"Curve type") << "\nleave\nshot dropdown_list\n";
    return s.str();
}

class HostReferenceScreens : public ::testing::TestWithParam<int> {};

TEST_P(HostReferenceScreens, WindowShowsTheOffscreenFrames) {
    const int scale = GetParam();
    const std::string size = std::to_string(1000 * scale) + "x" + std::to_string(614 * scale);
    const fs::path folder = fs::path(::testing::TempDir()) / ("veyra-reference-screens-" + size);
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        std::ofstream out(folder / "states.script");
        out << script(scale);
    }
    const HostRun run = runEditorHost(
        {"--no-audio", "--script", (folder / "states.script").string(), "--shots", folder.string()}, folder);
    ASSERT_EQ(run.status, 0) << run.output;

    // The widget tests own these images and rewrite them when updating;
    // then this only checks that every state could be reached and shown.
    const ReferenceImages folders{VEYRA_REFERENCE_DIR, VEYRA_REFERENCE_FAILURE_DIR};
    for (const char* state :
         {"default", "stereo", "quality", "sidechain", "lowcut_panel", "band_panel", "dropdown_list"}) {
        const fs::path shot = folder / (std::string(state) + ".png");
        cairo_surface_t* image = cairo_image_surface_create_from_png(shot.c_str());
        EXPECT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS) << shot << "\n" << run.output;
        if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS && !updatingReferences()) {
            EXPECT_EQ(cairo_image_surface_get_width(image), 1000 * scale);
            expectMatchesReference(image, std::string(state) + "_" + size, folders);
        }
        cairo_surface_destroy(image);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, HostReferenceScreens, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "x"; });

}  // namespace
}  // namespace veyra::kest::testing
