// The editor snapshot after a render: options, and the picture the real
// bundle's render leaves, checked by pixel probes where the layout fixes them.
#include "temp_folder.h"

#include <cairo.h>

#include <cmath>
#include <numbers>
#include <random>

#include "editor/core/editor_core.h"
#include "editor/graph/axis_laws.h"
#include "editor/graph/editor_geometry.h"
#include "editor/support/fake_bridge.h"
#include "editor/support/reference_image.h"
#include "params/parameter_catalogue.h"
#include "tools/render/editor_snapshot.h"
#include "tools/render/render_error.h"
#include "tools/render/render_options.h"
#include "tools/render/renderer.h"
#include "tools/render/wav_file.h"

namespace {

using namespace veyra;
using namespace veyra::render;

ParsedOptions parse(std::vector<std::string_view> args) { return parseRenderOptions(args, "/default.vst3"); }

TEST(SnapshotOptions, FileAndScale) {
    const auto parsed = parse({"--snapshot", "out.png", "--snapshot-scale", "2", "a.wav", "b.wav"});
    // The options are empty when parsing fails, so this has to stop the test before they are
    // dereferenced.
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->snapshot, "out.png");
    EXPECT_EQ(parsed.options->snapshotScale, 2);
    const auto plain = parse({"a.wav", "b.wav"});
    ASSERT_TRUE(plain.options);
    EXPECT_TRUE(plain.options->snapshot.empty());
    EXPECT_EQ(plain.options->snapshotScale, 1);
    // The demo always paints the editor, so a scale alone is enough there.
    const auto demo = parse({"--snapshot-scale", "2"});
    ASSERT_TRUE(demo.options) << demo.error;
    EXPECT_EQ(demo.options->snapshotScale, 2);

    struct Case {
        std::vector<std::string_view> args;
        const char* error;
    };
    // A whole number out of range and a fraction get the same message. The scale that was accepted
    // alone above is refused once two files are named without a snapshot, and an empty value is
    // told apart from a missing one.
    const Case cases[] = {
        {{"--snapshot-scale", "3"}, "--snapshot-scale expects 1 or 2"},
        {{"--snapshot-scale", "1.5"}, "--snapshot-scale expects 1 or 2"},
        {{"--snapshot-scale", "2", "a.wav", "b.wav"}, "--snapshot-scale needs --snapshot"},
        {{"--snapshot", "", "a.wav", "b.wav"}, "--snapshot needs a non-empty value"},
        {{"--snapshot"}, "--snapshot needs a value"},
    };
    for (const auto& c : cases) {
        const auto p = parse(c.args);
        EXPECT_FALSE(p.options) << c.error;
        EXPECT_NE(p.error.find(c.error), std::string::npos) << p.error;
    }
}

struct Rgb {
    int r, g, b;
};

// Owns a PNG loaded through cairo. Loading doesn't throw: a missing or broken file yields a
// surface in an error state without pixels, so check valid() before calling at().
class Picture {
public:
    explicit Picture(const std::string& path) : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
    ~Picture() { cairo_surface_destroy(surface_); }
    bool valid() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }
    // The picture is 1000 units wide at either scale, so one probe position serves both: x = 500.5
    // is column 500 at 1000 pixels and column 1001 at 2000. The stride counts bytes, hence the row
    // is found before the cast to 32-bit pixels. Nothing is clamped; points must lie inside the
    // picture.
    Rgb at(double x, double y) const {  // design units
        const double unit = width() / 1000.0;
        const auto* row = cairo_image_surface_get_data(surface_) +
                          static_cast<int>(y * unit) * cairo_image_surface_get_stride(surface_);
        const std::uint32_t v = reinterpret_cast<const std::uint32_t*>(row)[static_cast<int>(x * unit)];
        return {static_cast<int>(v >> 16 & 0xff), static_cast<int>(v >> 8 & 0xff), static_cast<int>(v & 0xff)};
    }

private:
    cairo_surface_t* surface_;
};

// Bounds instead of exact colours leave room for blending. 0xFF1EC8DC unpacks to 30, 200, 220 and
// passes as soft. No colour can pass both tests, and one that passes neither counts as not filled.
bool softFill(Rgb c) { return c.r < 40 && c.g > 190 && c.b > 205; }
bool hardFill(Rgb c) { return c.r > 200 && c.g < 80 && c.b > 140; }

// The plot spans x = 226 to the right edge at 1000, so a position of 0.5 on the frequency axis
// lands at 613.
double xOf(double frequency) { return 226.0 + 774.0 * kest::visual::presentationPosition(frequency); }

// Columns across the plot where the area leaves a notch below the 0 dB line.
int notches(const Picture& p, bool (*fill)(Rgb)) {
    int n = 0;
    // Looks at 375 columns, 30 units below the line. The result counts uncovered columns, not
    // separate dips: one dip 10 units wide adds about 5.
    for (double x = 240.0; x < 990.0; x += 2.0) n += fill(p.at(x, kest::layout::kZeroDbY + 30)) ? 0 : 1;
    return n;
}

// Stereo noise with three steady resonances the detector cuts.
AudioData resonantNoise(double seconds) {
    AudioData audio;
    audio.sampleRate = 48000;
    const auto frames = static_cast<std::size_t>(seconds * audio.sampleRate);
    // A fixed seed gives the same noise on every run.
    std::minstd_rand random(11);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    audio.channels.assign(2, std::vector<float>(frames));
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / audio.sampleRate;
        float sample = 0.0f;
        // The three sines add up to at most 0.6 and the noise to 0.05, so samples stay within
        // ±0.65. Both channels share the sines but draw their own noise.
        for (const double f : {880.0, 2500.0, 6300.0})
            sample += 0.2f * static_cast<float>(std::sin(2.0 * std::numbers::pi * f * t));
        audio.channels[0][i] = sample + noise(random);
        audio.channels[1][i] = sample + noise(random);
    }
    return audio;
}

// Renders with the real plug-in binary, not the fixture, since the picture has to show real
// reduction.
class BundleSnapshot : public TempFolder {
protected:
    // Also writes the input file, so the returned options are ready to run; a further call
    // replaces in.wav.
    RenderOptions options(double seconds = 2.0) const {
        writeFloatWav(at("in.wav"), resonantNoise(seconds));
        RenderOptions o;
        o.plugin = VEYRA_PLUGIN_BINARY;
        o.input = at("in.wav");
        o.output = at("out.wav");
        o.snapshot = at("editor.png");
        o.quiet = true;
        return o;
    }
};

TEST_F(BundleSnapshot, PaintsTheEditorWithTheLastReduction) {
    const RenderReport report = runRender(options(), false);
    EXPECT_NE(std::find(report.written.begin(), report.written.end(), at("editor.png")), report.written.end());
    Picture picture(at("editor.png"));
    ASSERT_TRUE(picture.valid());
    EXPECT_EQ(picture.width(), 1000);
    EXPECT_EQ(picture.height(), 614);

    // Node markers where the axis laws put the factory nodes, in their colours.
    kest::testing::FakeBridge bridge;
    // This core only supplies node positions, so the expected places follow the layout code
    // instead of fixed numbers.
    kest::EditorCore core(bridge);
    for (const int node : {2, 3}) {
        const auto centre = core.nodePosition(node);
        const Rgb seen = picture.at(centre.X, centre.Y);
        const auto expected = kest::layout::nodeColors[static_cast<std::size_t>(node)];
        EXPECT_NEAR(seen.r, expected.GetR(), 16) << node;
        EXPECT_NEAR(seen.g, expected.GetG(), 16) << node;
        EXPECT_NEAR(seen.b, expected.GetB(), 16) << node;
    }
    // The area starts at the 0 dB line; the resonance at 2.5 kHz cuts into it.
    EXPECT_TRUE(softFill(picture.at(xOf(200.0), kest::layout::kZeroDbY + 4)));
    // Four units on either side of the line pin the area's upper edge. 200 Hz is well below the
    // lowest resonance at 880 Hz, so no cut is expected there.
    EXPECT_FALSE(softFill(picture.at(xOf(200.0), kest::layout::kZeroDbY - 4)));
    bool notch = false;
    // One uncovered column among the seven around 2.5 kHz is enough, so the notch needn't sit
    // exactly on the computed x.
    for (double dx = -3.0; dx <= 3.0; dx += 1.0)
        notch = notch || !softFill(picture.at(xOf(2500.0) + dx, kest::layout::kZeroDbY + 40));
    EXPECT_TRUE(notch);
}

TEST_F(BundleSnapshot, PaintsTheFinalStateAtTwiceTheSize) {
    RenderOptions o = options();
    o.snapshotScale = 2;
    o.settings = {{"Mode", "hard"}};
    runRender(o, false);
    // The probes below keep the same design units as at single size; only the pixel dimensions
    // double.
    Picture picture(o.snapshot);
    ASSERT_TRUE(picture.valid());
    EXPECT_EQ(picture.width(), 2000);
    EXPECT_EQ(picture.height(), 1228);
    // Hard mode, set for the render, colours the area.
    EXPECT_TRUE(hardFill(picture.at(xOf(200.0), kest::layout::kZeroDbY + 10)));
    // Shows that the area really follows the reduction: a flat fill in the right colour would pass
    // the check above but give 0 here.
    EXPECT_GT(notches(picture, hardFill), 0);
}

TEST_F(BundleSnapshot, OfflineRendersSendNoPacketsSoThereIsNoArea) {
    RenderOptions o = options(1.0);
    o.offline = true;
    runRender(o, false);
    Picture picture(o.snapshot);
    ASSERT_TRUE(picture.valid());
    // The first bundle test finds the soft colour at this very point without setting a mode, so
    // its absence here means no area was drawn. The second probe looks far down the plot as well.
    EXPECT_FALSE(softFill(picture.at(xOf(200.0), kest::layout::kZeroDbY + 4)));
    EXPECT_FALSE(softFill(picture.at(xOf(200.0), 540.0)));
}

TEST_F(BundleSnapshot, AnUnwritableSnapshotStopsTheRenderBeforeAnythingIsWritten) {
    RenderOptions o = options(0.5);
    // The parent folder doesn't exist. The render has to find that out before it writes the audio,
    // which is why the output's absence is checked too.
    o.snapshot = at("no-such-folder/editor.png");
    EXPECT_THROW(runRender(o, false), RenderError);
    EXPECT_FALSE(std::filesystem::exists(o.output));
}

// A render of silence in the plug-in's factory state leaves a picture that
// depends on nothing but the code: compared whole with committed images.
class SilentRenderSnapshot : public TempFolder, public ::testing::WithParamInterface<int> {
protected:
    // The snapshot of a short silent render, loaded; its name carries the size.
    cairo_surface_t* render(bool offline) {
        // Half a second of stereo silence, with no settings or state, so nothing but the scale and
        // the offline flag varies between pictures.
        AudioData silence;
        silence.sampleRate = 48000;
        silence.channels.assign(2, std::vector<float>(24000, 0.0f));
        writeFloatWav(at("silence.wav"), silence);
        RenderOptions o;
        o.plugin = VEYRA_PLUGIN_BINARY;
        o.input = at("silence.wav");
        o.output = at("out.wav");
        o.snapshot = at("editor.png");
        o.snapshotScale = GetParam();
        o.offline = offline;
        o.quiet = true;
        runRender(o, false);
        // The fixture keeps ownership and releases the surface in TearDown(), so callers only
        // borrow it and should render once per test. A failed load still returns a surface; its
        // status has to be checked.
        picture_ = cairo_image_surface_create_from_png(o.snapshot.c_str());
        return picture_;
    }
    // Gives 1000x614 or 2000x1228, which must match the names of the reference images.
    std::string size() const { return std::to_string(1000 * GetParam()) + "x" + std::to_string(614 * GetParam()); }
    void TearDown() override {
        // Still null when the render threw before loading a picture.
        if (picture_ != nullptr) cairo_surface_destroy(picture_);
        TempFolder::TearDown();
    }

    cairo_surface_t* picture_ = nullptr;
};

// The last packet says nothing is reduced: the area fills the plot below 0 dB.
TEST_P(SilentRenderSnapshot, MatchesItsReference) {
    cairo_surface_t* picture = render(false);
    ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    kest::testing::expectMatchesReference(picture, "silence_" + size(),
                                          {VEYRA_REFERENCE_DIR, VEYRA_REFERENCE_FAILURE_DIR});
}

// Offline there is no packet, so the picture is the editor's own default
// frame, whose reference the editor's widget tests keep (and rewrite).
TEST_P(SilentRenderSnapshot, OfflineShowsTheEditorsDefaultFrame) {
    cairo_surface_t* picture = render(true);
    ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    // While references are being rewritten this one belongs to the widget tests, so it is neither
    // compared nor written here. The render and the load have been checked by then.
    if (kest::testing::updatingReferences()) return;
    kest::testing::expectMatchesReference(picture, "default_" + size(),
                                          {VEYRA_EDITOR_REFERENCE_DIR, VEYRA_REFERENCE_FAILURE_DIR});
}

// Runs both tests at each scale; the suffixes 1x and 2x keep to the letters and digits that test
// names allow.
INSTANTIATE_TEST_SUITE_P(Scales, SilentRenderSnapshot, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "x"; });

}  // namespace
