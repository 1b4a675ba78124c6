// The renderer never writes over a file it reads, whatever path leads there.
#include "temp_folder.h"
#include "tools/render/input_guard.h"
#include "tools/render/render_error.h"
#include "tools/render/renderer.h"
#include "tools/render/wav_file.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

using namespace veyra::render;

// Each test starts with two different WAV files and several other paths to them, plus a record of
// their bytes and of the folder listing to compare against after a refused render.
class InputGuard : public TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        AudioData audio;
        audio.sampleRate = 48000;
        audio.channels = {std::vector<float>(600, 0.25f), std::vector<float>(600, -0.5f)};
        writeFloatWav(at("in.wav"), audio);
        // Channel 0 changes so that the two files hold different bytes; a mix-up of input and
        // sidechain would then show in the comparisons.
        audio.channels[0].assign(600, 0.75f);
        writeFloatWav(at("key.wav"), audio);
        std::filesystem::create_directory(at("sub"));
        std::filesystem::create_symlink(at("in.wav"), at("in-link.wav"));
        // A hard link has no target to resolve, so comparing resolved paths would miss it; only
        // the identity of the file gives it away.
        std::filesystem::create_hard_link(at("in.wav"), at("in-hard.wav"));
        std::filesystem::create_symlink(at("key.wav"), at("key-link.wav"));
        inputBytes_ = bytes(at("in.wav"));
        keyBytes_ = bytes(at("key.wav"));
        // Taken last, so that the listing holds everything the set-up creates. A file added above
        // this line is expected later; one left behind by a render is not.
        before_ = entries();
    }

    static std::string bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // Stream buffer iterators copy whitespace and newlines too, which formatted reads would
        // skip. A file that cannot be opened gives an empty string, so a deleted input fails the
        // comparison.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    RenderOptions options(const std::string& output) const {
        RenderOptions o;
        o.input = at("in.wav");
        o.output = output;
        o.plugin = VEYRA_FIXTURE_PLUGIN;
        o.quiet = true;
        return o;
    }

    std::string inputBytes_;
    std::string keyBytes_;
    std::vector<std::string> before_;
};

TEST_F(InputGuard, RefusesAnOutputThatIsAnInputThroughAnyPath) {
    struct Case {
        const char* name;
        std::string output;
        std::string stateOut;
        bool sidechain;
        const char* named;  // what the message calls the file
    };
    // In the last row the output itself is a harmless new file and only the state output reaches
    // the input. As the folder must stay unchanged, that refusal has to come before out.wav is
    // created.
    const Case cases[] = {
        {"the input's own path", at("in.wav"), "", false, "is the input file"},
        {"a path through ..", at("sub/../in.wav"), "", false, "is the input file"},
        {"a symbolic link to the input", at("in-link.wav"), "", false, "is the input file"},
        {"a hard link to the input", at("in-hard.wav"), "", false, "is the input file"},
        {"the sidechain", at("key.wav"), "", true, "is the sidechain file"},
        {"a symbolic link to the sidechain", at("key-link.wav"), "", true, "is the sidechain file"},
        {"a state output onto the input", at("out.wav"), at("in-link.wav"), false, "state output"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto o = options(c.output);
        o.stateOut = c.stateOut;
        if (c.sidechain) o.sidechain = at("key.wav");
        try {
            runRender(o, false);
            // Records the failure without leaving the test, so the checks below still tell whether
            // the input was damaged.
            ADD_FAILURE() << "rendered";
        } catch (const RenderError& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find(c.named), std::string::npos) << text;
            EXPECT_EQ(text.find('\n'), std::string::npos) << "one line";
        }
        EXPECT_EQ(bytes(at("in.wav")), inputBytes_);
        EXPECT_EQ(bytes(at("key.wav")), keyBytes_);
        EXPECT_EQ(entries(), before_) << "nothing written, no temporary left";
    }
}

TEST_F(InputGuard, RefusesAPictureOverTheInput) {
    for (const bool spectrogram : {false, true}) {
        SCOPED_TRACE(spectrogram ? "spectrogram" : "snapshot");
        // The output is harmless here, so only the picture's path can cause the refusal.
        auto o = options(at("out.wav"));
        (spectrogram ? o.spectrogram : o.snapshot) = at("in-link.wav");
        try {
            runRender(o, false);
            ADD_FAILURE() << "rendered";
        } catch (const RenderError& error) {
            EXPECT_NE(std::string(error.what()).find("is the input file"), std::string::npos) << error.what();
        }
        EXPECT_EQ(bytes(at("in.wav")), inputBytes_);
        EXPECT_EQ(entries(), before_);
    }
}

TEST_F(InputGuard, ComparesFilesNotNames) {
    EXPECT_TRUE(sameFile(at("in.wav"), at("in-link.wav")));
    // Neither path is the name the file was first written under, and they reach it by different
    // kinds of link.
    EXPECT_TRUE(sameFile(at("in-hard.wav"), at("in-link.wav")));
    EXPECT_FALSE(sameFile(at("in.wav"), at("key.wav")));
    // A path with no file behind it matches nothing, which lets a render create a new output. The
    // empty path, as held by an option left unset, behaves the same.
    EXPECT_FALSE(sameFile(at("in.wav"), at("missing.wav")));
    EXPECT_FALSE(sameFile(at("in.wav"), ""));
    // A copy with the same bytes is another file and may be written.
    std::filesystem::copy_file(at("in.wav"), at("copy.wav"));
    EXPECT_NO_THROW(runRender(options(at("copy.wav")), false));
    EXPECT_EQ(bytes(at("in.wav")), inputBytes_);
}

TEST_F(InputGuard, CommandLineExitsWithOneLineAndLeavesTheInput) {
    // The paths go to the shell unquoted, so they must not contain spaces or shell characters.
    const std::string command = std::string(VEYRA_RENDER_EXE) + " --plugin " + VEYRA_FIXTURE_PLUGIN + " " +
                                at("in.wav") + " " + at("in-link.wav") + " >" + at("sub/stdout.txt") + " 2>" +
                                at("sub/stderr.txt");
    const int status = std::system(command.c_str());
    // The value from std::system is a wait status; an exit code can be read from it only after a
    // normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string err = bytes(at("sub/stderr.txt"));
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(err.rfind("veyra-render: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(bytes(at("in.wav")), inputBytes_);
}

}  // namespace
