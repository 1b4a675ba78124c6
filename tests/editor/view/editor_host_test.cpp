// The built bundle's editor in the editor host, under every host profile,
// on a private X server: it opens, keeps its aspect across sizes, draws the
// live reduction and closes without X errors. Screenshots are checked by
// pixel probes at places the layout fixes.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/core/editor_core.h"
#include "editor/graph/axis_laws.h"
#include "editor/graph/editor_geometry.h"
#include "editor/support/fake_bridge.h"
#include "params/parameter_catalogue.h"
#include "support/editor_host_run.h"
#include "support/xvfb_server.h"

namespace veyra::kest::testing {
namespace {

namespace fs = std::filesystem;

// Lines of the host's report that start with `prefix` and end in " ok".
std::size_t okLines(const std::string& text, const std::string& prefix) {
    std::istringstream lines(text);
    std::size_t n = 0;
    for (std::string line; std::getline(lines, line);)
        n += line.rfind(prefix, 0) == 0 && line.size() >= 3 && line.compare(line.size() - 3, 3, " ok") == 0 ? 1 : 0;
    return n;
}

struct Rgb {
    int r, g, b;
};

class Screenshot {
public:
    explicit Screenshot(const fs::path& path) : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
    ~Screenshot() { cairo_surface_destroy(surface_); }
    bool valid() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }
    // At a point in design units.
    Rgb at(double x, double y) const {
        const double unit = width() / 1000.0;
        const int px = static_cast<int>(x * unit);
        const int py = static_cast<int>(y * unit);
        const auto* row = cairo_image_surface_get_data(surface_) + py * cairo_image_surface_get_stride(surface_);
        const std::uint32_t v = reinterpret_cast<const std::uint32_t*>(row)[px];
        return {static_cast<int>(v >> 16 & 0xff), static_cast<int>(v >> 8 & 0xff), static_cast<int>(v & 0xff)};
    }

private:
    cairo_surface_t* surface_;
};

bool near(Rgb a, Gdiplus::Color b, int tolerance = 16) {
    return std::abs(a.r - b.GetR()) <= tolerance && std::abs(a.g - b.GetG()) <= tolerance &&
           std::abs(a.b - b.GetB()) <= tolerance;
}

// The soft-mode reduction fill, anywhere in its gradient.
bool reductionFill(Rgb c) { return c.r < 40 && c.g > 190 && c.b > 205; }

double xOf(double frequency) { return 226.0 + 774.0 * visual::presentationPosition(frequency); }

// One of the resonances the host plays sits at 2.5 kHz; 1.5 kHz is between them.
constexpr double kTone = 2500.0;
constexpr double kBetween = 1500.0;

// What the layout says about the factory settings the host shows.
void probe(const fs::path& png, bool resonances) {
    Screenshot shot(png);
    ASSERT_TRUE(shot.valid()) << png;
    ASSERT_EQ(shot.height(), static_cast<int>(std::lround(shot.width() * 0.614))) << png;
    const double zero = layout::kZeroDbY;

    // The 0 dB line: where nothing is reduced, the fill begins there.
    EXPECT_TRUE(reductionFill(shot.at(xOf(kBetween), zero + 4))) << png;
    EXPECT_FALSE(reductionFill(shot.at(xOf(kBetween), zero - 4))) << png;

    // Node markers in their colours, where the axis laws put them.
    FakeBridge bridge;
    EditorCore core(bridge);
    for (const int node : {2, 3}) {
        const Gdiplus::PointF centre = core.nodePosition(node);
        const bool on = bridge.getRaw(layout::nodeOn[static_cast<std::size_t>(node)]) >= 0.5f;
        const Gdiplus::Color expected = on ? layout::nodeColors[static_cast<std::size_t>(node)] : Gdiplus::Color(170, 181, 175);
        const Rgb seen = shot.at(centre.X, centre.Y);
        EXPECT_TRUE(near(seen, expected)) << png << " node " << node << ": " << seen.r << "," << seen.g << "," << seen.b;
    }

    // The gain reduction: at a resonance the fill leaves a notch below the
    // 0 dB line; with silence the fill is whole.
    bool notch = false;
    for (double dx = -3.0; dx <= 3.0; dx += 1.0) notch = notch || !reductionFill(shot.at(xOf(kTone) + dx, zero + 40));
    EXPECT_EQ(notch, resonances) << png;
}

class EditorHostProfiles : public ::testing::TestWithParam<const char*> {};

TEST_P(EditorHostProfiles, OpensDrawsResizesAndClosesCleanly) {
    const std::string profile = GetParam();
    const fs::path folder = fs::path(::testing::TempDir()) / ("veyra-editor-host-" + profile);
    fs::remove_all(folder);
    // The timer-only host plays silence, so the pictures cover both cases.
    const bool silence = profile == "timer-only";
    std::vector<std::string> arguments = {"--profile", profile, "--shots", folder.string(), "--seconds", "1"};
    if (silence) arguments.push_back("--silence");
    const HostRun run = runEditorHost(arguments, folder);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("profile " + profile + " ok"), std::string::npos) << run.output;

    if (profile == "default" || profile == "timer-only" || profile == "host-context-loop") {
        EXPECT_EQ(okLines(run.output, "size "), 11u) << "every size of the sweep\n" << run.output;
        probe(folder / (profile + "-1000x614.png"), !silence);
        probe(folder / (profile + "-2000x1228.png"), !silence);
    }
    if (profile == "size-before-attach") probe(folder / "size-before-attach-1500x921.png", true);
    if (profile == "two-editors") {
        probe(folder / "two-editors-first.png", true);
        probe(folder / "two-editors-second.png", true);
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, EditorHostProfiles,
                         ::testing::Values("default", "timer-only", "size-before-attach", "duplicate-fd",
                                           "two-editors", "removed-with-input", "cycles", "host-context-loop"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

TEST(EditorHost, RefusesUnknownProfilesAndFailsWithoutAPlugin) {
    const fs::path folder = fs::path(::testing::TempDir()) / "veyra-editor-host-bad";
    EXPECT_EQ(runEditorHost({"--profile", "nonsense"}, folder).status, 2);
    std::vector<std::string> arguments = {"--plugin", "/nonexistent.vst3"};
    const HostRun run = runEditorHost(arguments, folder);
    EXPECT_EQ(run.status, 1) << run.output;
}

TEST(EditorHost, StopsAtTheFirstBadScriptLine) {
    const fs::path folder = fs::path(::testing::TempDir()) / "veyra-editor-host-script";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {nullptr, "cannot read the script"},
        {"leave\nclick 500 700\n", ":2: click needs a point inside 1000 x 614"},
        {"# a comment\n\nshake 1 2\n", ":3: unknown action \"shake\""},
        {"set 1003 1 0\n", ":1: unexpected \"0\""},
    };
    for (const auto& c : cases) {
        const fs::path script = folder / "actions.script";
        fs::remove(script);
        if (c.text != nullptr) std::ofstream(script) << c.text;
        const HostRun run = runEditorHost({"--no-audio", "--script", script.string()}, folder);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.error), std::string::npos) << run.output;
    }
}

}  // namespace
}  // namespace veyra::kest::testing
