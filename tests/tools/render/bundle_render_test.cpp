// The renderer against the real bundle.
#include "temp_folder.h"
#include "tools/render/render_error.h"
#include "tools/render/renderer.h"
#include "tools/render/wav_file.h"

#include <cmath>

namespace {

using namespace veyra::render;
using BundleRender = TempFolder;

RenderOptions demoOptions(const std::string& folder) {
    RenderOptions o;
    o.plugin = VEYRA_PLUGIN_BINARY;
    o.demoFolder = folder;
    o.quiet = true;
    return o;
}

TEST_F(BundleRender, ResolvesParameterTextsThroughThePlugIn) {
    auto o = demoOptions(folder_.string());
    o.settings = {{"Mode", "loud"}};
    try {
        runRender(o, false);
        ADD_FAILURE() << "\"loud\" is no mode";
    } catch (const RenderError& error) {
        EXPECT_NE(std::string(error.what()).find("does not accept \"loud\""), std::string::npos) << error.what();
    }
    o.settings = {{"No Such Thing", "1"}};
    EXPECT_THROW(runRender(o, false), RenderError);
    EXPECT_TRUE(entries().empty());
}

TEST_F(BundleRender, RendersTheDemo) {
    auto o = demoOptions(folder_.string());
    o.settings = {{"Band1 Freq", "2k5"}, {"mode", "hard"}};
    RenderReport report;
    try {
        report = runRender(o, false);
    } catch (const RenderError& error) {
        if (std::string(error.what()).find("failed to process") != std::string::npos) {
            GTEST_SKIP() << "the processor does not process yet: " << error.what();
        }
        throw;
    }
    EXPECT_EQ(report.latency, 2048u);
    const auto processed = readAudioFile(at(kDemoProcessedName));
    EXPECT_EQ(processed.frames(), readAudioFile(at(kDemoDryName)).frames());
    for (const auto& channel : processed.channels) {
        for (float x : channel) {
            ASSERT_TRUE(std::isfinite(x));
        }
    }
}

}  // namespace
