/*
 * Runs the renderer end to end on small generated WAV files with a fixture plug-in, and checks the
 * samples, the report, the state file, the files left on disk and the exit codes. A test writes
 * its inputs into the temporary folder, takes a RenderOptions from options(), changes what it is
 * about and calls runRender(). Results are then read back from disk, from the returned report, or
 * from the probe in fixture_, which holds what the latest render passed to the plug-in. The last
 * test starts the executable through the shell instead.
 */
#include "fixture_access.h"
#include "temp_folder.h"
#include "tools/render/editor_snapshot.h"
#include "tools/render/render_error.h"
#include "tools/render/renderer.h"
#include "tools/render/wav_file.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

using namespace veyra::render;

// The stand-in plug-in: output = input × Gain, delayed by 32 samples; its
// display packets report 6 dB × (1 - Gain) in every bin.
class Renderer : public TempFolder {
protected:
    // Values run from -1 to 1023/1024. The step of 37 is odd, so a channel repeats only after 2048
    // frames, and a leftover delay of 32 frames would shift values by 1184 steps and show at once.
    // The 11 per channel makes swapped channels differ too: frame 0 is -1024/1024 on the left and
    // -1013/1024 on the right.
    static AudioData ramp(int rate, int channels, std::size_t frames) {
        AudioData audio;
        audio.sampleRate = rate;
        for (int c = 0; c < channels; ++c) {
            std::vector<float> channel(frames);
            for (std::size_t i = 0; i < frames; ++i) {
                // Multiples of 1/1024: scaling by the gains used here is exact.
                channel[i] = static_cast<float>(static_cast<int>((i * 37 + c * 11) % 2048) - 1024) / 1024.0f;
            }
            audio.channels.push_back(std::move(channel));
        }
        return audio;
    }
    RenderOptions options(const std::string& input, const std::string& output) const {
        RenderOptions o;
        o.input = input;
        o.output = output;
        o.plugin = VEYRA_FIXTURE_PLUGIN;
        o.quiet = true;
        return o;
    }
    // Compares without tolerance, which works because callers pass 0.5 or 0.25 and such products
    // are exact in float. Shape is asserted before the loops so that they can't index past a
    // shorter output. A failed assertion leaves only this helper, not the calling test.
    static void expectScaled(const AudioData& out, const AudioData& in, float gain) {
        ASSERT_EQ(out.sampleRate, in.sampleRate);
        ASSERT_EQ(out.channelCount(), in.channelCount());
        ASSERT_EQ(out.frames(), in.frames()) << "latency removed and the tail flushed";
        for (int c = 0; c < in.channelCount(); ++c) {
            for (std::size_t i = 0; i < in.frames(); ++i) {
                ASSERT_EQ(out.channels[c][i], in.channels[c][i] * gain) << "channel " << c << " sample " << i;
            }
        }
    }

    FixtureAccess fixture_;
};

TEST_F(Renderer, AlignsOutputWithInputForAnyBlockSize) {
    struct Case {
        int rate;
        int channels;
        int block;
    };
    // With the 32 frames of latency, 3032 frames have to pass through. Blocks of 7 and 31 are
    // shorter than the latency and leave a last block of 1 and 25 frames, 512 leaves 472, and 4096
    // takes everything in one short block.
    const Case cases[] = {{44100, 1, 7}, {48000, 2, 512}, {96000, 2, 4096}, {88200, 1, 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, block " << c.block);
        const auto input = ramp(c.rate, c.channels, 3000);
        writeFloatWav(at("in.wav"), input);
        auto o = options(at("in.wav"), at("out.wav"));
        o.blockSize = c.block;
        // Lower case here and "Gain" in other tests: both spellings have to reach the same
        // parameter.
        o.settings = {{"gain", "50%"}};
        const auto report = runRender(o, false);
        EXPECT_EQ(report.latency, 32u);
        expectScaled(readAudioFile(at("out.wav")), input, 0.5f);
    }
}

TEST_F(Renderer, SummarisesDisplayPacketsInRealTimeButNotOffline) {
    writeFloatWav(at("in.wav"), ramp(48000, 2, 4096));
    auto o = options(at("in.wav"), at("out.wav"));
    o.settings = {{"Gain", "25%"}};
    const auto live = runRender(o, false);
    // One packet for each started group of 512 frames, the flushed latency included: 4639 / 512
    // gives 9, where the input alone would give 8.
    EXPECT_EQ(live.reduction.displayPackets(), (4096 + 32 + 511) / 512);
    // 6 dB × (1 - 0.25) = 4.5 dB. As every bin reports the same figure, the summary's largest and
    // average must agree.
    EXPECT_NEAR(live.reduction.largestDb(), 4.5, 1e-5);
    EXPECT_NE(formatSummary(live).find("largest 4.50 dB, average 4.50 dB"), std::string::npos);

    o.offline = true;
    const auto offline = runRender(o, false);
    EXPECT_EQ(fixture_.probe().lastProcessMode, Steinberg::Vst::kOffline);
    EXPECT_EQ(offline.reduction.packets(), 0u);
    EXPECT_NE(formatSummary(offline).find("no display packets arrived (none are sent in offline mode)"),
              std::string::npos);
}

TEST_F(Renderer, SavesAndRestoresTheStateBlock) {
    const auto input = ramp(48000, 2, 1000);
    writeFloatWav(at("in.wav"), input);
    auto save = options(at("in.wav"), at("first.wav"));
    save.settings = {{"Gain", "25%"}};
    save.stateOut = at("s.state");
    runRender(save, false);
    const auto state = readBytes(at("s.state"), 64);
    // The size comes first because memcmp reads four bytes whatever was loaded.
    ASSERT_EQ(state.size(), 8u);
    EXPECT_EQ(std::memcmp(state.data(), "FIXT", 4), 0);

    // No setting is given here, so a gain of 0.25 in the second output can only have come from the
    // state file.
    auto restore = options(at("in.wav"), at("second.wav"));
    restore.stateIn = at("s.state");
    runRender(restore, false);
    expectScaled(readAudioFile(at("second.wav")), input, 0.25f);
}

TEST_F(Renderer, FeedsTheSidechainAndWidensAMonoKey) {
    writeFloatWav(at("in.wav"), ramp(48000, 2, 2000));
    // The key is both narrower and shorter than the input: one channel against two, 500 frames
    // against 2000.
    writeFloatWav(at("key.wav"), ramp(48000, 1, 500));
    auto o = options(at("in.wav"), at("out.wav"));
    o.sidechain = at("key.wav");
    // Cleared so that a positive sum afterwards belongs to this render and not to an earlier one.
    fixture_.probe().sidechainEnergy = 0;
    runRender(o, false);
    EXPECT_EQ(fixture_.probe().lastSidechainChannels, 2);
    EXPECT_GT(fixture_.probe().sidechainEnergy.load(), 0.0);

    // The same options without the key: the probe held 2 from the previous run, so reading 0 shows
    // that this run updated it.
    o.sidechain.clear();
    runRender(o, false);
    EXPECT_EQ(fixture_.probe().lastSidechainChannels, 0) << "no sidechain file: the bus stays off";
}

TEST_F(Renderer, RefusesBadInputWithoutTouchingTheOutput) {
    writeFloatWav(at("in.wav"), ramp(48000, 2, 1000));
    writeFloatWav(at("rate.wav"), ramp(32000, 2, 1000));
    writeFloatWav(at("three.wav"), ramp(48000, 3, 1000));
    writeFloatWav(at("key44.wav"), ramp(44100, 1, 1000));
    // These temporary streams close at the end of their statements, so the content is on disk
    // before the folder is listed.
    std::ofstream(at("junk.state")) << "JUNKJUNK";
    std::ofstream(at("out.wav")) << "previous";
    // Taken after the last input is written; from here on, any new name in the folder was left by
    // a failed render.
    const auto before = entries();

    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas capture nothing and receive the fixture as an
        // argument to build paths.
        void (*change)(RenderOptions&, const Renderer&);
        const char* error;
    };
    const Case cases[] = {
        {"missing input", [](RenderOptions& o, const Renderer& r) { o.input = r.at("absent.wav"); }, "cannot read"},
        {"rate", [](RenderOptions& o, const Renderer& r) { o.input = r.at("rate.wav"); },
         "unsupported sample rate 32000 Hz (supported: 44100, 48000, 88200, 96000 Hz)"},
        {"channels", [](RenderOptions& o, const Renderer& r) { o.input = r.at("three.wav"); },
         "3 channels (only mono and stereo are supported)"},
        {"parameter", [](RenderOptions& o, const Renderer&) { o.settings = {{"Volume", "1"}}; },
         "unknown parameter \"Volume\""},
        {"text", [](RenderOptions& o, const Renderer&) { o.settings = {{"Mode", "hard"}, {"gain", "loud"}}; },
         "the plug-in does not accept \"loud\" for Gain"},
        {"sidechain rate", [](RenderOptions& o, const Renderer& r) { o.sidechain = r.at("key44.wav"); },
         "differs from the input's 48000 Hz"},
        {"state", [](RenderOptions& o, const Renderer& r) { o.stateIn = r.at("junk.state"); },
         "the plug-in refused the state"},
        {"plug-in", [](RenderOptions& o, const Renderer& r) { o.plugin = r.at("none.vst3"); }, "plug-in not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto o = options(at("in.wav"), at("out.wav"));
        // Asks for a second output as well, so a state file written before the failure would show
        // up in the listing.
        o.stateOut = at("new.state");
        c.change(o, *this);
        try {
            runRender(o, false);
            ADD_FAILURE() << "no error";
        } catch (const RenderError& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find(c.error), std::string::npos) << text;
            EXPECT_EQ(text.find('\n'), std::string::npos) << "one line";
        }
        EXPECT_EQ(entries(), before) << "nothing new, nothing partial";
    }
    // The listing is compared before this; here the old output's content is checked. One word is
    // enough to tell it from a WAV header.
    std::ifstream old(at("out.wav"));
    std::string content;
    old >> content;
    EXPECT_EQ(content, "previous");
}

TEST_F(Renderer, ExitCodesOfTheCommand) {
    writeFloatWav(at("in.wav"), ramp(48000, 1, 100));
    const std::string exe = VEYRA_RENDER_EXE;
    const std::string plugin = std::string(" --plugin ") + VEYRA_FIXTURE_PLUGIN;
    // std::system returns a wait status, which has to be unpacked; -1 stands for a shell that did
    // not exit normally. Each run overwrites stdout.txt and stderr.txt, so inspect them before the
    // next one.
    const auto run = [&](const std::string& args) {
        const std::string command = exe + plugin + " " + args + " >" + at("stdout.txt") + " 2>" + at("stderr.txt");
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const auto firstLineCount = [&] {
        std::ifstream err(at("stderr.txt"));
        std::string line;
        int lines = 0;
        while (std::getline(err, line)) {
            // Searching backwards from position 0 matches only at the start of the line, so the
            // prefix further along doesn't count.
            lines += line.rfind("veyra-render: ", 0) == 0 ? 1 : 0;
        }
        return lines;
    };
    EXPECT_EQ(run(at("in.wav") + " " + at("out.wav") + " --set \"Mode=hard\""), 0);
    EXPECT_TRUE(std::filesystem::exists(at("out.wav")));
    // A setting that can't be applied ends with 1 and a single prefixed error line; a block size
    // of 0 on the command line ends with 2.
    EXPECT_EQ(run(at("in.wav") + " " + at("bad.wav") + " --set \"Tone=2\""), 1);
    EXPECT_EQ(firstLineCount(), 1);
    EXPECT_FALSE(std::filesystem::exists(at("bad.wav")));
    EXPECT_EQ(run("--block 0 " + at("in.wav") + " " + at("bad.wav")), 2);
}

}  // namespace
