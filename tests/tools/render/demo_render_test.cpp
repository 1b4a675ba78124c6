// The demo as README command (1) runs it, through the real bundle, on short
// material: both renders, the measurement of every resonance, the files.
#include "temp_folder.h"

#include <cairo.h>

#include <filesystem>
#include <sstream>

#include "editor/core/editor_core.h"
#include "editor/graph/editor_geometry.h"
#include "editor/support/fake_bridge.h"
#include "params/state_block.h"
#include "tools/render/demo_render.h"
#include "tools/render/demo_signal.h"
#include "tools/render/editor_snapshot.h"
#include "tools/render/preset_loading.h"
#include "tools/render/wav_file.h"

namespace {

using namespace veyra;
using namespace veyra::render;
using Demo = TempFolder;

// No input is named: the demo makes its own material and writes everything into this folder.
RenderOptions demoOptions(const std::string& folder) {
    RenderOptions o;
    o.plugin = VEYRA_PLUGIN_BINARY;
    o.demoFolder = folder;
    o.quiet = true;
    return o;
}

// Cairo reports an unreadable file through an error surface rather than null, so the status is
// checked before the size is used. Failure gives 0 by 0, which matches no expected size, and the
// surface is destroyed either way.
std::pair<int, int> pngSize(const std::string& path) {
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    const bool ok = cairo_surface_status(png) == CAIRO_STATUS_SUCCESS;
    const std::pair<int, int> size =
        ok ? std::pair{cairo_image_surface_get_width(png), cairo_image_surface_get_height(png)} : std::pair{0, 0};
    cairo_surface_destroy(png);
    return size;
}

TEST_F(Demo, RendersFactoryAndShowcaseAndMeasuresEveryResonance) {
    const DemoReport report = runDemo(demoOptions(folder_.string()), false, 2.0);

    // The order counts as well as the names: the dry signal, the two renders, then the two
    // pictures.
    EXPECT_EQ(report.written, (std::vector<std::string>{at(kDemoDryName), at(kDemoFactoryName), at(kDemoShowcaseName),
                                                        at(kDemoEditorName), at(kDemoSpectrogramName)}));
    for (const char* wav : {kDemoDryName, kDemoFactoryName, kDemoShowcaseName}) {
        const auto audio = readAudioFile(at(wav));
        EXPECT_EQ(audio.frames(), 2u * kDemoRate) << wav;
        EXPECT_EQ(audio.channelCount(), 2) << wav;
    }
    EXPECT_EQ(pngSize(at(kDemoEditorName)), std::pair(1000, 614));
    // Only the width is fixed here; the height is left open.
    EXPECT_EQ(pngSize(at(kDemoSpectrogramName)).first, 1100);

    // The passes are used by index below, the user's or factory render first and the showcase
    // second, so their number and labels are checked beforehand.
    ASSERT_EQ(report.passes.size(), 2u);
    EXPECT_EQ(report.passes[0].label, "factory settings");
    EXPECT_EQ(report.passes[1].label, "showcase: Clear Resonances");
    const auto tracks = demoResonances();
    const auto& factory = report.passes[0].measurement;
    const auto& showcase = report.passes[1].measurement;
    ASSERT_EQ(showcase.resonances.size(), tracks.size());
    for (std::size_t r = 0; r < tracks.size(); ++r) {
        SCOPED_TRACE(tracks[r].name);
        // A resonance with no measured frames would make the level changes below meaningless.
        EXPECT_GT(showcase.resonances[r].frames, 0u);
        // The showcase's point: every resonance clearly down, deeper than
        // the gentle factory state takes it.
        EXPECT_LT(showcase.resonances[r].changeDb(), -4.0);
        // Changes are negative, so deeper means smaller: if the factory state takes 3 dB off, the
        // showcase has to take off more than 5.
        EXPECT_LT(showcase.resonances[r].changeDb(), factory.resonances[r].changeDb() - 2.0);
        // Exact equality holds because both passes measure their before level on the same signal.
        EXPECT_EQ(showcase.resonances[r].beforeDb, factory.resonances[r].beforeDb) << "one dry signal";
    }
    EXPECT_LT(std::abs(showcase.bedChangeDb()), 1.0) << "while the noise bed stays put";

    // The editor shows the showcase: its band nodes where the preset puts them.
    kest::testing::FakeBridge bridge;
    // An editor core over the preset's own state tells where the nodes belong; the written picture
    // is then sampled at those places. Without a decoded state the positions would mean nothing,
    // hence the ASSERT.
    ASSERT_TRUE(kest::decode_state_bytes(readPreset(showcasePresetPath()).contents.componentState, bridge.raw));
    kest::EditorCore core(bridge);
    cairo_surface_t* editor = cairo_image_surface_create_from_png(at(kDemoEditorName).c_str());
    for (const int node : {2, 3}) {
        const auto centre = core.nodePosition(node);
        // The stride is in bytes, so the row is found on a byte pointer first; only then is it
        // read as 32-bit pixels and indexed by x.
        const auto* row = cairo_image_surface_get_data(editor) +
                          static_cast<int>(centre.Y) * cairo_image_surface_get_stride(editor);
        const std::uint32_t seen = reinterpret_cast<const std::uint32_t*>(row)[static_cast<int>(centre.X)];
        const auto expected = kest::layout::nodeColors[static_cast<std::size_t>(node)];
        // Cairo packs a 32-bit pixel as alpha, red, green, blue from the top byte down, so
        // 0xFF3366CC gives red 0x33, green 0x66 and blue 0xCC. The tolerance of 16 allows for
        // blending at the node's centre.
        EXPECT_NEAR(static_cast<int>(seen >> 16 & 0xff), expected.GetR(), 16) << node;
        EXPECT_NEAR(static_cast<int>(seen >> 8 & 0xff), expected.GetG(), 16) << node;
        EXPECT_NEAR(static_cast<int>(seen & 0xff), expected.GetB(), 16) << node;
    }
    cairo_surface_destroy(editor);

    // The summary: a row of five figures for each resonance, then the bed,
    // then every file.
    const std::string summary = formatDemoSummary(report);
    for (const auto& track : tracks) {
        // The spaces around the name keep it from matching as part of a longer one. Inside this
        // loop the local variable hides the fixture's at().
        const auto at = summary.find("  " + track.name + " ");
        ASSERT_NE(at, std::string::npos) << track.name << "\n" << summary;
        std::istringstream row(summary.substr(at + 2 + track.name.size(), summary.find('\n', at) - at));
        double figures[5] = {};
        // Extraction fails on anything that is no number, so this also proves that five figures
        // follow the name.
        for (double& f : figures) EXPECT_TRUE(row >> f) << summary;
        // The address difference is the index of the track, which works only because the loop
        // takes each one by reference. The fifth figure is the showcase's change, rounded to a
        // tenth, so it may be 0.05 off.
        EXPECT_NEAR(figures[4], showcase.resonances[&track - tracks.data()].changeDb(), 0.051);
    }
    EXPECT_NE(summary.find("  noise bed, broadband "), std::string::npos);
    for (const auto& path : report.written) EXPECT_NE(summary.find("wrote " + path + "\n"), std::string::npos);
}

TEST_F(Demo, TheFirstRenderTakesTheUsersSettings) {
    auto o = demoOptions(folder_.string());
    // Giving any setting here turns the first pass from the factory state into the user's, which
    // the label reports.
    o.settings = {{"Depth", "12"}};
    o.spectrogram = at("elsewhere.png");
    const DemoReport report = runDemo(o, false, 1.0);
    EXPECT_EQ(report.passes[0].label, "your settings");
    EXPECT_TRUE(std::filesystem::exists(at("elsewhere.png")));
    // The chosen path replaces the default picture; it must not be written in addition to it.
    EXPECT_FALSE(std::filesystem::exists(at(kDemoSpectrogramName)));
}

}  // namespace
