// The spectrogram writer, read back by pixel probes: a sine of known
// frequency and level must land on its row in its colour, in every panel, at
// either pixel scale.
#include "temp_folder.h"
#include "tools/render/render_error.h"
#include "tools/render/renderer.h"
#include "tools/render/spectrogram.h"
#include "tools/render/wav_file.h"

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

using namespace veyra::render;

constexpr int kRate = 48000;
// Both on bin centres of the 2048-point transform (23.4375 Hz apart), where
// a sine's bin holds its exact level.
constexpr double kLowHz = 64 * 23.4375;    // 1500 Hz, clear of the grid lines
constexpr double kHighHz = 256 * 23.4375;  // 6000 Hz

struct Tone {
    double hz;
    double amplitude;
    double from = 0;  // seconds
};

AudioData tones(std::initializer_list<Tone> list, double seconds = 2.0, int channels = 1) {
    AudioData audio;
    audio.sampleRate = kRate;
    audio.channels.assign(static_cast<std::size_t>(channels),
                          std::vector<float>(static_cast<std::size_t>(seconds * kRate), 0.0f));
    for (auto& channel : audio.channels) {
        for (std::size_t i = 0; i < channel.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            double x = 0;
            for (const auto& tone : list) {
                if (t >= tone.from) x += tone.amplitude * std::sin(2.0 * std::numbers::pi * tone.hz * t);
            }
            channel[i] = static_cast<float>(x);
        }
    }
    return audio;
}

SpectrogramOptions fixedScale(int pixelScale) {
    SpectrogramOptions options;
    options.heading = "test";
    options.scale = SpectrogramScale{0.0, 80.0};
    options.pixelScale = pixelScale;
    options.fontFolder = VEYRA_TEST_FONT_DIR;
    return options;
}

class Probe {
public:
    explicit Probe(const SpectrogramPicture& picture)
        : picture_(picture), scale_(cairo_image_surface_get_width(picture.surface()) / picture.layout().width) {}

    // The device pixel under a point given in units.
    Rgb at(double x, double y) const {
        cairo_surface_t* s = picture_.surface();
        const auto* row = cairo_image_surface_get_data(s) +
                          static_cast<std::ptrdiff_t>(std::floor(y * scale_)) * cairo_image_surface_get_stride(s);
        const std::uint32_t v = reinterpret_cast<const std::uint32_t*>(row)[static_cast<int>(std::floor(x * scale_))];
        return {static_cast<int>(v >> 16 & 0xff), static_cast<int>(v >> 8 & 0xff), static_cast<int>(v & 0xff)};
    }
    // The colour a level must take in this picture.
    Rgb colourOf(double db) const {
        const auto& s = picture_.scale();
        return spectrogramColour((db - (s.topDb - s.rangeDb)) / s.rangeDb);
    }
    // The brightest device row of a panel's plot at a time, in units.
    double brightestY(std::size_t panel, double seconds) const {
        const auto& plot = picture_.layout().plots[panel];
        const double x = picture_.layout().xOf(panel, seconds);
        double best = -1;
        int bestSum = -1;
        for (double y = plot.y; y < plot.y + plot.height; y += 1.0 / scale_) {
            const Rgb c = at(x, y);
            if (c.r + c.g + c.b > bestSum) {
                bestSum = c.r + c.g + c.b;
                best = y;
            }
        }
        return best;
    }
    double unit() const { return 1.0 / scale_; }

private:
    const SpectrogramPicture& picture_;
    double scale_;
};

void expectColour(Rgb seen, Rgb expected, int tolerance, const char* what) {
    EXPECT_NEAR(seen.r, expected.r, tolerance) << what;
    EXPECT_NEAR(seen.g, expected.g, tolerance) << what;
    EXPECT_NEAR(seen.b, expected.b, tolerance) << what;
}

// y of the middle of the device row that holds a frequency.
double rowCentre(const SpectrogramPicture& picture, const Probe& probe, std::size_t panel, double hz) {
    const double y = picture.layout().yOf(panel, hz);
    return (std::floor(y / probe.unit()) + 0.5) * probe.unit();
}

TEST(Spectrogram, SinesLandOnTheirRowsInTheColourOfTheirLevel) {
    const AudioData steady = tones({{kLowHz, 0.1}, {kHighHz, 0.01}});
    const AudioData late = tones({{kLowHz, 0.1, 1.0}});
    for (const int pixelScale : {1, 2}) {
        SCOPED_TRACE(pixelScale);
        const auto picture = SpectrogramPicture::paint({{"steady", &steady, {}}, {"late", &late, "note"}},
                                                       fixedScale(pixelScale));
        const auto& layout = picture.layout();
        ASSERT_EQ(layout.plots.size(), 2u);
        EXPECT_EQ(cairo_image_surface_get_width(picture.surface()), static_cast<int>(layout.width) * pixelScale);
        const Probe probe(picture);

        // -20 dBFS and -40 dBFS on a scale from -80 to 0.
        EXPECT_NEAR(probe.brightestY(0, 1.0), layout.yOf(0, kLowHz), probe.unit());
        expectColour(probe.at(layout.xOf(0, 1.0), rowCentre(picture, probe, 0, kLowHz)), probe.colourOf(-20), 3,
                     "1.5 kHz at -20 dB");
        expectColour(probe.at(layout.xOf(0, 1.0), rowCentre(picture, probe, 0, kHighHz)), probe.colourOf(-40), 3,
                     "6 kHz at -40 dB");
        // Far from both, nothing but window leakage far under the scale.
        expectColour(probe.at(layout.xOf(0, 1.0), layout.yOf(0, 2500)), spectrogramColour(0), 2, "between");

        // The second panel shares the time axis: its sine starts half-way.
        EXPECT_LT(layout.plots[0].y + layout.plots[0].height, layout.plots[1].y);
        expectColour(probe.at(layout.xOf(1, 0.5), rowCentre(picture, probe, 1, kLowHz)), spectrogramColour(0), 2,
                     "before the sine starts");
        EXPECT_NEAR(probe.brightestY(1, 1.5), layout.yOf(1, kLowHz), probe.unit());
        expectColour(probe.at(layout.xOf(1, 1.5), rowCentre(picture, probe, 1, kLowHz)), probe.colourOf(-20), 3,
                     "after it starts");

        // The colour bar runs from the brightest colour at the top to the darkest.
        const auto& bar = layout.legend;
        expectColour(probe.at(bar.x + bar.width / 2, bar.y + 0.25), spectrogramColour(1), 3, "bar top");
        expectColour(probe.at(bar.x + bar.width / 2, bar.y + bar.height - 0.25), spectrogramColour(0), 3,
                     "bar bottom");
    }
}

TEST(Spectrogram, ScaleFollowsTheLoudestLevelUnlessGiven) {
    const AudioData audio = tones({{kLowHz, 0.1}}, 1.0, 2);
    SpectrogramOptions options = fixedScale(1);
    options.scale.reset();
    const auto picture = SpectrogramPicture::paint({{"a", &audio, {}}}, options);
    EXPECT_DOUBLE_EQ(picture.scale().topDb, -20.0);
    EXPECT_DOUBLE_EQ(picture.scale().rangeDb, 70.0);
    const Probe probe(picture);
    expectColour(probe.at(picture.layout().xOf(0, 0.5), rowCentre(picture, probe, 0, kLowHz)), spectrogramColour(1),
                 3, "the loudest level is the top of the scale");

    // Silence must not fill the scale and read as loud.
    const AudioData silence = tones({}, 1.0);
    const auto quiet = SpectrogramPicture::paint({{"silence", &silence, {}}}, options);
    EXPECT_DOUBLE_EQ(quiet.scale().topDb, -60.0);
    const Probe dark(quiet);
    expectColour(dark.at(quiet.layout().xOf(0, 0.5), rowCentre(quiet, dark, 0, kLowHz)), spectrogramColour(0), 0,
                 "silence");
}

TEST(Spectrogram, ShorterRecordingsLeaveTheRestOfTheirRowEmpty) {
    const AudioData full = tones({{kLowHz, 0.1}}, 2.0);
    const AudioData half = tones({{kLowHz, 0.1}}, 1.0);
    const auto picture = SpectrogramPicture::paint({{"full", &full, {}}, {"half", &half, {}}}, fixedScale(1));
    const Probe probe(picture);
    const auto& layout = picture.layout();
    EXPECT_DOUBLE_EQ(layout.seconds, 2.0);
    expectColour(probe.at(layout.xOf(1, 0.5), rowCentre(picture, probe, 1, kLowHz)), probe.colourOf(-20), 3, "sound");
    const Rgb empty = probe.at(layout.xOf(1, 1.5), rowCentre(picture, probe, 1, kLowHz));
    EXPECT_LT(empty.r + empty.g + empty.b, 90) << "past the end: background";
}

// Louder must always read brighter, or the picture misleads.
TEST(Spectrogram, ColourLightnessRisesWithLevel) {
    double previous = -1;
    for (int i = 0; i <= 200; ++i) {
        const Rgb c = spectrogramColour(i / 200.0);
        const double luma = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
        EXPECT_GE(luma, previous) << i;
        previous = luma;
    }
    expectColour(spectrogramColour(-3.0), spectrogramColour(0.0), 0, "below the scale");
    expectColour(spectrogramColour(7.0), spectrogramColour(1.0), 0, "above it");
    expectColour(spectrogramColour(std::nan("")), spectrogramColour(0.0), 0, "not a number");
}

TEST(Spectrogram, RefusesNothingToDraw) {
    const AudioData empty{kRate, {{}}};
    EXPECT_THROW(SpectrogramPicture::paint({}, fixedScale(1)), RenderError);
    EXPECT_THROW(SpectrogramPicture::paint({{"none", nullptr, {}}}, fixedScale(1)), RenderError);
    EXPECT_THROW(SpectrogramPicture::paint({{"empty", &empty, {}}}, fixedScale(1)), RenderError);
}

// --spectrogram for a user's file: the input above, the output below. The
// stand-in plug-in scales by its Gain, so 10 % puts the sine 20 dB down.
using RendererSpectrogram = TempFolder;

TEST_F(RendererSpectrogram, ShowsTheInputAboveTheOutput) {
    writeFloatWav(at("in.wav"), tones({{kLowHz, 0.1}}, 1.0, 2));
    RenderOptions o;
    o.input = at("in.wav");
    o.output = at("out.wav");
    o.spectrogram = at("both.png");
    o.plugin = VEYRA_FIXTURE_PLUGIN;
    o.quiet = true;
    o.settings = {{"Gain", "10%"}};
    const auto report = runRender(o, false);
    EXPECT_EQ(report.written, (std::vector<std::string>{at("out.wav"), at("both.png")}));

    cairo_surface_t* png = cairo_image_surface_create_from_png(at("both.png").c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    // The same picture painted here gives the layout and the scale to probe with.
    const AudioData in = readAudioFile(at("in.wav"));
    const AudioData out = readAudioFile(at("out.wav"));
    SpectrogramOptions look;
    look.fontFolder = VEYRA_TEST_FONT_DIR;
    const auto reference = SpectrogramPicture::paint({{"in", &in, {}}, {"out", &out, {}}}, look);
    EXPECT_EQ(cairo_image_surface_get_width(png), cairo_image_surface_get_width(reference.surface()));
    EXPECT_EQ(cairo_image_surface_get_height(png), cairo_image_surface_get_height(reference.surface()));
    const Probe probe(reference);
    const auto& layout = reference.layout();
    const auto pixel = [&](double x, double y) {
        const auto* row = cairo_image_surface_get_data(png) + static_cast<int>(y) * cairo_image_surface_get_stride(png);
        const std::uint32_t v = reinterpret_cast<const std::uint32_t*>(row)[static_cast<int>(x)];
        return Rgb{static_cast<int>(v >> 16 & 0xff), static_cast<int>(v >> 8 & 0xff), static_cast<int>(v & 0xff)};
    };
    expectColour(pixel(layout.xOf(0, 0.5), rowCentre(reference, probe, 0, kLowHz)), probe.colourOf(-20), 3, "input");
    expectColour(pixel(layout.xOf(1, 0.5), rowCentre(reference, probe, 1, kLowHz)), probe.colourOf(-40), 3, "output");
    cairo_surface_destroy(png);
}

}  // namespace
