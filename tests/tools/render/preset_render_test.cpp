// Presets and batches in the renderer, against the real bundle: presets by
// path and by name, saved back, refused in one line naming the file; a
// batch that writes every good file and gives each bad input its line.
#include "temp_folder.h"

#include "params/parameter_catalogue.h"
#include "params/state_block.h"
#include "presets/preset_definitions.h"
#include "presets/preset_file.h"
#include "tools/harness/plugin_module.h"
#include "tools/render/preset_loading.h"
#include "tools/render/render_error.h"
#include "tools/render/renderer.h"
#include "tools/render/wav_file.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

using namespace veyra;
using namespace veyra::render;

const std::string kPresets = VEYRA_PRESET_BUILD_DIR;
// Built from kPresets, which must stay above it: within one file, globals are initialised in order
// of definition.
const std::string kHarshVocal = kPresets + "/Harsh Vocal.vstpreset";

class PresetRender : public TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        writeTone("in.wav");
    }

    // Writes a quarter second of stereo: a sine of about 2979 Hz (0.39 radians per frame at 48
    // kHz) with a small ripple that repeats every 101 frames. At frame 1 the ripple's remainder is
    // 41 in channel 0 and 42 in channel 1, so the channels differ slightly. Nothing is random, so
    // each call writes the same samples.
    void writeTone(const std::string& name) {
        AudioData audio;
        audio.sampleRate = 48000;
        for (int c = 0; c < 2; ++c) {
            std::vector<float> channel(12000);
            for (std::size_t i = 0; i < channel.size(); ++i) {
                channel[i] = 0.2f * static_cast<float>(std::sin(0.39 * static_cast<double>(i))) +
                             0.01f * static_cast<float>((i * 7919 + static_cast<std::size_t>(c)) % 101) / 101.0f;
            }
            audio.channels.push_back(std::move(channel));
        }
        writeFloatWav(at(name), audio);
    }

    void writeBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(at(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         static_cast<std::streamsize>(bytes.size()));
    }

    RenderOptions options(const std::string& preset) {
        RenderOptions o;
        o.plugin = VEYRA_PLUGIN_BINARY;
        o.input = at("in.wav");
        o.output = at("out.wav");
        o.presets = {preset};
        o.quiet = true;
        return o;
    }

    static presets::PresetContents harshVocal() { return presets::readPresetFile(kHarshVocal); }

    // Decodes a state block into parameter values, so that tests compare settings and not raw
    // bytes. A block that fails to decode marks the test as failed but still returns, so the
    // comparison after it also runs.
    static kest::RawState valuesOf(const std::vector<std::uint8_t>& block) {
        kest::RawState values{};
        EXPECT_TRUE(kest::decode_state_bytes(block, values));
        return values;
    }
};

// Depth is set both by the preset and by the settings. The saved file must hold the original's
// values with Depth alone replaced by 2, which proves that the settings are applied after the
// preset and that the save comes after both.
TEST_F(PresetRender, LoadsAPresetBeforeTheSettingsAndSavesTheResult) {
    auto o = options(kHarshVocal);
    o.settings = {{"Depth", "2"}};
    o.presetOut = at("mine.vstpreset");
    const auto report = runRender(o, false);
    EXPECT_EQ(report.preset, "Harsh Vocal (" + kHarshVocal + ")");
    EXPECT_NE(formatSummary(report).find("preset: Harsh Vocal"), std::string::npos);

    const auto saved = presets::readPresetFile(at("mine.vstpreset"));
    const auto original = harshVocal();
    EXPECT_EQ(saved.classId, original.classId);
    // The saved preset takes its name from the file it is written to, mine.vstpreset, and not from
    // the preset that was loaded.
    EXPECT_EQ(saved.meta.name, "mine");
    EXPECT_EQ(saved.meta.plugInName, "Veyra Lumetta(e)");
    EXPECT_EQ(saved.meta.plugInCategory, "Fx|Dynamics");
    ASSERT_TRUE(saved.hasControllerState);
    EXPECT_EQ(saved.controllerState, saved.componentState);
    auto expected = valuesOf(original.componentState);
    expected[kest::param::kDepth] = 2.0f;
    EXPECT_EQ(valuesOf(saved.componentState), expected);
}

// Two folders are searched, with names matched regardless of case. The file renamed.vstpreset is
// found both by its file name and by the name stored inside it.
TEST_F(PresetRender, FindsPresetsByFileNameOrByTheirOwnName) {
    std::filesystem::create_directories(at("user"));
    std::filesystem::create_directories(at("shared"));
    std::filesystem::copy_file(kHarshVocal, at("shared/Harsh Vocal.vstpreset"));
    auto renamed = harshVocal();
    renamed.meta.name = "My Vocal Sound";
    const auto bytes = presets::encodePreset(renamed);
    std::ofstream(at("user/renamed.vstpreset"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Unreadable as a preset, and in the folder listed first: the search has to pass over it and
    // still find the others.
    writeBytes("user/broken.vstpreset", {1, 2, 3});
    const std::vector<std::string> folders{at("user"), at("shared")};

    EXPECT_EQ(resolvePresetPath("harsh VOCAL", folders), at("shared/Harsh Vocal.vstpreset"));
    EXPECT_EQ(resolvePresetPath("my vocal sound", folders), at("user/renamed.vstpreset"));
    EXPECT_EQ(resolvePresetPath("Renamed", folders), at("user/renamed.vstpreset"));
    // A path is returned unchanged even though no such file exists here; the lookup leaves it to
    // the later read to report that.
    EXPECT_EQ(resolvePresetPath("elsewhere/x.vstpreset", folders), "elsewhere/x.vstpreset");
    try {
        resolvePresetPath("Warm Pad", folders);
        ADD_FAILURE() << "found";
    } catch (const RenderError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("no preset named \"Warm Pad\""), std::string::npos) << message;
        EXPECT_NE(message.find(at("user") + ", " + at("shared")), std::string::npos) << message;
    }
}

// Each bad preset stops its render with one line that starts with the file
// and says what is wrong; nothing is written.
TEST_F(PresetRender, RefusesBadPresetsInOneLineNamingTheFile) {
    // Loaded only to learn the controller's class id for one of the cases. The controller
    // reference below points into the module, so the module has to stay alive until the table is
    // built. The false argument makes the pointer adopt the new object's reference without adding
    // another.
    const auto module = harness::PluginModule::load(VEYRA_PLUGIN_BINARY, Steinberg::IPtr<harness::HostContext>(
                                                                              new harness::HostContext, false));
    const auto& controller = module->findClass(kVstComponentControllerClass);
    // Starts from a good preset and changes only what the case is about, so the refusal can have
    // no other cause.
    const auto variant = [&](const std::function<void(presets::PresetContents&)>& change) {
        auto contents = harshVocal();
        change(contents);
        return presets::encodePreset(contents);
    };
    // An empty byte list stands for a file that is not written at all. The class id cases differ
    // in what the preset says about itself: with another plug-in's name the message quotes that
    // name, with no name it prints the class id, and with this plug-in's own name left in place it
    // reports a wrong id. The last case is a well-formed file whose state the plug-in itself turns
    // down.
    const struct {
        const char* file;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"missing.vstpreset", {}, "cannot read"},
        {"garbage.vstpreset", {'n', 'o', 'p', 'e'}, "not a VST 3 preset file"},
        {"other.vstpreset",
         variant([](auto& c) {
             c.classId.fill(0x11);
             c.meta.plugInName = "Fixture Gain";
         }),
         "a preset of another plug-in (\"Fixture Gain\")"},
        {"anonymous.vstpreset",
         variant([](auto& c) {
             c.classId.fill(0x22);
             c.meta = {};
         }),
         "a preset of another plug-in (class 22222222222222222222222222222222)"},
        {"controller.vstpreset", variant([&](auto& c) { c.classId = controller.cid; }),
         "wrong class id: it names \"Veyra Lumetta(e) Controller\""},
        {"stray-id.vstpreset", variant([](auto& c) { c.classId.fill(0x33); }),
         "wrong class id 33333333333333333333333333333333 for Veyra Lumetta(e)"},
        {"refused.vstpreset", variant([](auto& c) { c.componentState.assign(240, 0xFF); }),
         "the plug-in refused the preset's state"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        if (!c.bytes.empty()) writeBytes(c.file, c.bytes);
        try {
            runRender(options(at(c.file)), false);
            ADD_FAILURE() << "rendered";
        } catch (const RenderError& error) {
            const std::string message = error.what();
            // The match is allowed only at position 0, so the message has to begin with the path.
            EXPECT_EQ(message.rfind(at(c.file) + ": ", 0), 0u) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
        EXPECT_FALSE(std::filesystem::exists(at("out.wav")));
    }
}

// Runs the command-line program itself and reads back what it printed. The tone from the base
// fixture serves as the first input.
class BatchRender : public PresetRender {
protected:
    // The environment text is placed directly before the program's path, so it must end with a
    // space, as in "HOME=/x ". Arguments reach the shell as written; names with spaces need
    // quotes. Both output files are overwritten by each run, so check them before starting the
    // next. A program that did not exit normally gives -1, which no exit code equals.
    int run(const std::string& arguments, const std::string& environment = {}) {
        const std::string command = environment + VEYRA_RENDER_EXE + " --plugin " + VEYRA_PLUGIN_BINARY + " " +
                                    arguments + " >" + at("stdout.txt") + " 2>" + at("stderr.txt");
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A file that cannot be opened gives no lines, the same as an empty one.
    std::vector<std::string> lines(const std::string& name) {
        std::ifstream in(at(name));
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // Lines of `name` that mention `text`.
    std::size_t mentions(const std::string& name, const std::string& text) {
        std::size_t n = 0;
        // Counts lines and not occurrences: a line that holds the text twice still adds 1.
        for (const auto& line : lines(name)) n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    // Single quotes keep spaces and parentheses from the shell. The path must not contain a single
    // quote itself.
    static std::string quoted(const std::string& path) { return "'" + path + "'"; }
};

// Installed where hosts look, a factory preset is found by its name alone.
TEST_F(BatchRender, FindsAnInstalledPresetByName) {
    const auto folder = at("home/.vst3/presets/Veyra/Veyra Lumetta(e)");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(kHarshVocal, folder + "/Harsh Vocal.vstpreset");
    // HOME is changed for this one command, so the search looks in the test's folder and not in
    // the home of whoever runs the tests. The preset is typed in lower case and without its
    // extension.
    EXPECT_EQ(run("--preset 'harsh vocal' " + at("in.wav") + " " + at("out.wav"), "HOME=" + at("home") + " "), 0);
    EXPECT_TRUE(std::filesystem::exists(at("out.wav")));
}

TEST_F(BatchRender, EachBadInputGetsItsLineAndTheOthersAreWritten) {
    writeTone("b.wav");
    writeBytes("junk.wav", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});
    // Good and bad inputs alternate and two jobs share them, so a failure must not stop the files
    // that come after it. One bad input is enough to make the exit code 1.
    EXPECT_EQ(run("--out-dir " + at("out") + " -j 2 " + at("in.wav") + " " + at("missing.wav") + " " + at("b.wav") +
                  " " + at("junk.wav")),
              1);
    for (const auto* name : {"in.wav", "b.wav"}) {
        const auto written = readAudioFile(at(std::string("out/") + name));
        // The render must be exactly as long as its input.
        EXPECT_EQ(written.frames(), readAudioFile(at(name)).frames()) << name;
        EXPECT_EQ(mentions("stdout.txt", at(std::string("out/") + name)), 1u) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(at("out/missing.wav")));
    EXPECT_FALSE(std::filesystem::exists(at("out/junk.wav")));
    // Two lines in total and one mention of each bad file below together mean one line per
    // failure, with nothing else on the error stream.
    EXPECT_EQ(lines("stderr.txt").size(), 2u);
    EXPECT_EQ(mentions("stderr.txt", at("missing.wav")), 1u);
    EXPECT_EQ(mentions("stderr.txt", at("junk.wav")), 1u);
    EXPECT_EQ(mentions("stdout.txt", "rendered 2 of 4 files"), 1u);
}

TEST_F(BatchRender, EachBadPresetGetsItsLineAndTheGoodOnesRender) {
    writeTone("b.wav");
    // These four bytes match the start of a preset header, but the file ends there.
    writeBytes("garbage.vstpreset", {'V', 'S', 'T', '3'});
    auto other = harshVocal();
    other.classId.fill(0x44);
    other.meta.plugInName = "Some Compressor";
    writeBytes("other.vstpreset", presets::encodePreset(other));
    // One good preset and four bad ones meet two inputs. The preset named last does not exist
    // under any folder, so its message carries the quoted name where the others carry a path.
    EXPECT_EQ(run("--out-dir " + at("out") + " --preset " + quoted(kHarshVocal) + " --preset " +
                  at("garbage.vstpreset") + " --preset " + at("other.vstpreset") + " --preset " +
                  at("missing.vstpreset") + " --preset 'No Such Preset' " + at("in.wav") + " " + at("b.wav")),
              1);
    // With several presets each one gets its own folder under the output folder, so renders of the
    // same input do not collide.
    EXPECT_TRUE(std::filesystem::exists(at("out/Harsh Vocal/in.wav")));
    EXPECT_TRUE(std::filesystem::exists(at("out/Harsh Vocal/b.wav")));
    // Four lines and not eight: a bad preset is reported once, not once for each input.
    EXPECT_EQ(lines("stderr.txt").size(), 4u);
    for (const auto& bad : {at("garbage.vstpreset"), at("other.vstpreset"), at("missing.vstpreset"),
                            std::string("\"No Such Preset\"")}) {
        EXPECT_EQ(mentions("stderr.txt", bad), 1u) << bad;
    }
    EXPECT_EQ(mentions("stderr.txt", "a preset of another plug-in (\"Some Compressor\")"), 1u);
}

TEST_F(BatchRender, RefusesOptionsThatWriteOneFileAndCollidingOutputs) {
    std::filesystem::create_directories(at("other"));
    std::filesystem::copy_file(at("in.wav"), at("other/in.wav"));
    // The inputs lie in different folders but share a file name, so both map to out/in.wav.
    EXPECT_EQ(run("--out-dir " + at("out") + " " + at("in.wav") + " " + at("other/in.wav")), 1);
    EXPECT_EQ(mentions("stderr.txt", "would both be written to " + at("out/in.wav")), 1u);
    // A wrong combination of options exits with 2, while the collision above exits with 1.
    EXPECT_EQ(run("--out-dir " + at("out") + " --save-preset " + at("x.vstpreset") + " " + at("in.wav")), 2);
    // Covers both runs: the collision is found before the first of the two inputs is rendered.
    EXPECT_FALSE(std::filesystem::exists(at("out/in.wav")));
}

}  // namespace
