/*
 * Turns argument lists into options without touching any file, so the paths in these tests need
 * not exist. A parse gives either options or an error text, and the tests check which of the two
 * came back before reading it in detail. Accepted lists cover the three ways to run: one input to
 * one output, a batch, and the demo when no file is given.
 */
#include "tools/render/render_options.h"

#include <gtest/gtest.h>

namespace {

using namespace veyra::render;

// Supplies a default plug-in path, which a test sees again unless it passes --plugin.
ParsedOptions parse(std::vector<std::string_view> args) { return parseRenderOptions(args, "/default.vst3"); }

TEST(RenderOptions, ReadsEveryOption) {
    const auto parsed = parse({"--set", "Band1 Freq=2k5", "--set", " Mode = hard ", "--sidechain", "key.wav",
                               "--offline", "--block", "128", "--state", "in.state", "--save-state", "out.state",
                               "--plugin", "/x.vst3", "--spectrogram", "s.png", "in.wav", "out.wav"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const auto& o = *parsed.options;
    EXPECT_EQ(o.input, "in.wav");
    EXPECT_EQ(o.output, "out.wav");
    ASSERT_EQ(o.settings.size(), 2u);
    // Spaces around the name and the text are trimmed, while the one inside "Band1 Freq" stays.
    // The text is kept as typed: "2k5" is not turned into a number here.
    EXPECT_EQ(o.settings[0].name, "Band1 Freq");
    EXPECT_EQ(o.settings[0].text, "2k5");
    EXPECT_EQ(o.settings[1].name, "Mode");
    EXPECT_EQ(o.settings[1].text, "hard");
    EXPECT_EQ(o.sidechain, "key.wav");
    EXPECT_TRUE(o.offline);
    EXPECT_EQ(o.blockSize, 128);
    EXPECT_EQ(o.stateIn, "in.state");
    EXPECT_EQ(o.stateOut, "out.state");
    EXPECT_EQ(o.plugin, "/x.vst3");
    EXPECT_EQ(o.spectrogram, "s.png");
    EXPECT_FALSE(o.demo());
}

TEST(RenderOptions, NoFilesMeansTheDemo) {
    const auto parsed = parse({"--demo-dir", "/tmp/d"});
    ASSERT_TRUE(parsed.options);
    EXPECT_TRUE(parsed.options->demo());
    EXPECT_EQ(parsed.options->demoFolder, "/tmp/d");
    EXPECT_EQ(parsed.options->plugin, "/default.vst3");
    // The block size used when --block is absent.
    EXPECT_EQ(parsed.options->blockSize, 512);
}

TEST(RenderOptions, ReadsPresetsAndBatches) {
    auto parsed = parse({"--preset", "Harsh Vocal", "--save-preset", "mine.vstpreset", "in.wav", "out.wav"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->presets, std::vector<std::string>{"Harsh Vocal"});
    EXPECT_EQ(parsed.options->presetOut, "mine.vstpreset");
    EXPECT_FALSE(parsed.options->batch());

    parsed = parse({"--out-dir", "out", "-j", "3", "--preset", "a.vstpreset", "--preset", "B", "x.wav", "y.wav", "z.wav"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    // Bound only after the second parse, since assigning to parsed replaces the options it refers
    // to.
    const auto& o = *parsed.options;
    EXPECT_TRUE(o.batch());
    EXPECT_FALSE(o.demo());
    EXPECT_EQ(o.outDir, "out");
    EXPECT_EQ(o.jobs, 3);
    // With --out-dir every file argument is an input; without it the second of two is the output,
    // as in the first parse.
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"x.wav", "y.wav", "z.wav"}));
    EXPECT_EQ(o.presets, (std::vector<std::string>{"a.vstpreset", "B"}));
    EXPECT_EQ(parse({"--out-dir", "out", "-j12", "x.wav"}).options->jobs, 12);
}

TEST(RenderOptions, RefusesMalformedArguments) {
    struct Case {
        std::vector<std::string_view> args;
        const char* error;
    };
    // Numbers must be whole and in range: 0 and 65537 are refused for --block, and "12x" is not
    // read as 12. In " =hard" the name is empty once trimmed. A sidechain or preset without files
    // is refused because the demo would run instead. Options that write one file do not go with
    // --out-dir, and several presets or -j do not go without it.
    const Case cases[] = {
        {{"only-one.wav"}, "expected INPUT.wav OUTPUT.wav"},
        {{"a.wav", "b.wav", "c.wav"}, "expected INPUT.wav OUTPUT.wav"},
        {{"--block"}, "--block needs a value"},
        {{"--block", "0", "a.wav", "b.wav"}, "--block expects a whole number"},
        {{"--block", "12x", "a.wav", "b.wav"}, "--block expects a whole number"},
        {{"--block", "65537", "a.wav", "b.wav"}, "--block expects a whole number"},
        {{"--set", "Mode", "a.wav", "b.wav"}, "--set expects \"NAME=TEXT\""},
        {{"--set", " =hard", "a.wav", "b.wav"}, "--set expects \"NAME=TEXT\""},
        {{"--sidechain", "", "a.wav", "b.wav"}, "--sidechain needs a non-empty value"},
        {{"--sidechain", "k.wav"}, "--sidechain needs an input file"},
        {{"--loud", "a.wav", "b.wav"}, "unknown option \"--loud\""},
        {{"--spectrogram"}, "--spectrogram needs a value"},
        {{"--spectrogram", "", "a.wav", "b.wav"}, "--spectrogram needs a non-empty value"},
        {{"--out-dir", "o"}, "--out-dir needs at least one INPUT"},
        {{"--out-dir", "o", "-j", "0", "a.wav"}, "-j expects a whole number"},
        {{"--out-dir", "o", "-j2x", "a.wav"}, "-j expects a whole number"},
        {{"-j", "2", "a.wav", "b.wav"}, "-j needs --out-dir"},
        {{"--out-dir", "o", "--save-preset", "p.vstpreset", "a.wav"}, "--save-preset writes one file"},
        {{"--out-dir", "o", "--snapshot", "s.png", "a.wav"}, "--snapshot writes one file"},
        {{"--out-dir", "o", "--save-state", "s.state", "a.wav"}, "--save-state writes one file"},
        {{"--preset", "A", "--preset", "B", "a.wav", "b.wav"}, "several presets need --out-dir"},
        {{"--preset", "A"}, "--preset and --save-preset need an input file"},
        {{"--preset", "A", "--state", "s.state", "a.wav", "b.wav"}, "choose one"},
        {{"--preset", "", "a.wav", "b.wav"}, "--preset needs a non-empty value"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse(c.args);
        EXPECT_FALSE(parsed.options) << c.error;
        // The table holds only the telling part of each message, so the wording around it may
        // change freely.
        EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
    }
    // An empty argument list would otherwise mean the demo; with no default and no --plugin it has
    // to be refused.
    EXPECT_FALSE(parseRenderOptions({}, "").options) << "no plug-in path at all";
}

}  // namespace
