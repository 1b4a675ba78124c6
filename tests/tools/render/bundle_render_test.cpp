// The renderer against the real bundle.
#include "temp_folder.h"
#include "tools/render/demo_signal.h"
#include "tools/render/render_error.h"
#include "tools/render/renderer.h"
#include "tools/render/wav_file.h"

#include <cmath>

namespace {

using namespace veyra::render;
using BundleRender = TempFolder;

// The demo material, rendered as a file.
RenderOptions demoOptions(const TempFolder& folder, double seconds) {
    // Writes in.wav into the test's folder as a side effect, while out.wav is only named. A test
    // can therefore tell from the folder's contents whether a render wrote anything.
    writeFloatWav(folder.at("in.wav"), makeDemoSignal(48000, seconds));
    RenderOptions o;
    o.plugin = VEYRA_PLUGIN_BINARY;
    o.input = folder.at("in.wav");
    o.output = folder.at("out.wav");
    o.quiet = true;
    return o;
}

TEST_F(BundleRender, ResolvesParameterTextsThroughThePlugIn) {
    auto o = demoOptions(*this, 0.5);
    o.settings = {{"Mode", "loud"}};
    try {
        runRender(o, false);
        // Reached only if the render did not throw, so a silently accepted text fails the test.
        ADD_FAILURE() << "\"loud\" is no mode";
    } catch (const RenderError& error) {
        EXPECT_NE(std::string(error.what()).find("does not accept \"loud\""), std::string::npos) << error.what();
    }
    o.settings = {{"No Such Thing", "1"}};
    EXPECT_THROW(runRender(o, false), RenderError);
    // Neither refused setting may leave an output file behind, not even an empty one.
    EXPECT_EQ(entries(), std::vector<std::string>{"in.wav"});
}

// Until the processor's loop is complete, process calls may be refused.
bool render(const RenderOptions& options, RenderReport& report) {
    // Only a RenderError that speaks of failing to process becomes false, and the report is then
    // left as it was. Every other error is thrown on, so a bad path or setting still fails the
    // test with its own message.
    try {
        report = runRender(options, false);
        return true;
    } catch (const RenderError& error) {
        if (std::string(error.what()).find("failed to process") != std::string::npos) {
            return false;
        }
        throw;
    }
}

TEST_F(BundleRender, RendersTheDemoMaterial) {
    auto o = demoOptions(*this, 6.0);
    // The name is in lower case here and capitalised in the test above; the plug-in also has to
    // read 2k5 as a frequency.
    o.settings = {{"Band1 Freq", "2k5"}, {"mode", "hard"}};
    RenderReport report;
    ASSERT_TRUE(render(o, report));
    EXPECT_EQ(report.latency, 2048u);
    EXPECT_GT(report.reduction.displayPackets(), 0u);
    const auto processed = readAudioFile(at("out.wav"));
    // Six seconds at 48000 Hz are 288000 frames: the output is as long as the input, with no
    // latency added at either end.
    EXPECT_EQ(processed.frames(), 6u * 48000u);
    for (const auto& channel : processed.channels) {
        for (float x : channel) {
            // ASSERT stops at the first bad sample instead of reporting thousands.
            ASSERT_TRUE(std::isfinite(x));
        }
    }
}

}  // namespace

namespace {

// Host Bypass passes the input delayed by exactly the reported latency, so
// once the renderer removes it the file must come back sample for sample.
TEST_F(BundleRender, RemovesExactlyTheReportedLatency) {
    for (const int rate : {48000, 96000}) {
        SCOPED_TRACE(rate);
        AudioData input;
        input.sampleRate = rate;
        for (int c = 0; c < 2; ++c) {
            std::vector<float> channel(10000);
            for (std::size_t i = 0; i < channel.size(); ++i) {
                // A sawtooth-like pattern from -0.5 to just under 0.5 that repeats only every 997
                // samples. Latencies of 2048 and 4096 leave remainders of 54 and 108, so an
                // uncompensated delay cannot line up by chance. The offset of 7 makes the channels
                // differ, so swapping them shows too.
                channel[i] = static_cast<float>((i * 131 + static_cast<std::size_t>(c) * 7) % 997) / 997.0f - 0.5f;
            }
            input.channels.push_back(std::move(channel));
        }
        writeFloatWav(at("in.wav"), input);
        RenderOptions o;
        o.plugin = VEYRA_PLUGIN_BINARY;
        o.input = at("in.wav");
        o.output = at("out.wav");
        o.quiet = true;
        // 300 divides neither the latency nor the length: 10000 samples are 33 blocks and 100 left
        // over, so the start and end of the wanted audio fall inside a block.
        o.blockSize = 300;
        o.settings = {{"Host Bypass", "on"}};
        RenderReport report;
        ASSERT_TRUE(render(o, report));
        EXPECT_EQ(report.latency, rate >= 88200 ? 4096u : 2048u);
        const auto output = readAudioFile(at("out.wav"));
        ASSERT_EQ(output.frames(), input.frames());
        // Exact equality of floats, with no tolerance: one sample of shift or any change of value
        // fails.
        EXPECT_EQ(output.channels, input.channels);
    }
}

}  // namespace
