/*
 * Checks the float WAV writer and reader and the byte file functions against real files in the
 * per-test folder. Successful writes are read back and compared exactly. Failing calls must throw
 * RenderError, and the folder listing shows whether a write left something behind.
 */
#include "temp_folder.h"
#include "tools/render/render_error.h"
#include "tools/render/wav_file.h"

#include <sndfile.h>

#include <fstream>

namespace {

using namespace veyra::render;
using WavFile = TempFolder;

TEST_F(WavFile, WritesThirtyTwoBitFloatThatReadsBackExactly) {
    AudioData audio;
    audio.sampleRate = 88200;
    // Integer formats would clip -1.25 and 2.0, and 16 bits would round 1e-7 to zero.
    audio.channels = {{0.5f, -1.25f, 1e-7f, 0.0f}, {-0.5f, 2.0f, 0.25f, -3.0f}};
    writeFloatWav(at("x.wav"), audio);

    // Opened with libsndfile directly, so the format on disk is checked apart from our own reader.
    // sf_open wants a zeroed info when reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(at("x.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    sf_close(file);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);

    const auto back = readAudioFile(at("x.wav"));
    EXPECT_EQ(back.sampleRate, 88200);
    EXPECT_EQ(back.channels, audio.channels) << "values beyond full scale survive in float";
    EXPECT_EQ(entries(), std::vector<std::string>{"x.wav"}) << "no temporary file left";
}

TEST_F(WavFile, FailedWriteLeavesNothingAndKeepsTheOldFile) {
    AudioData audio;
    audio.sampleRate = 48000;
    audio.channels = {{1.0f}};
    // The parent folder does not exist, and the writer must not create it.
    EXPECT_THROW(writeFloatWav(at("missing/x.wav"), audio), RenderError);
    std::ofstream(at("old.wav")) << "previous";
    AudioData empty;
    // Audio without channels is refused before the old file is touched.
    EXPECT_THROW(writeFloatWav(at("old.wav"), empty), RenderError);
    std::ifstream old(at("old.wav"));
    std::string content;
    old >> content;
    EXPECT_EQ(content, "previous");
    EXPECT_EQ(entries(), std::vector<std::string>{"old.wav"});
}

TEST_F(WavFile, ReportsUnreadableFilesByName) {
    std::ofstream(at("text.wav")) << "this is not audio";
    // Three different failures: no file, a file that is not audio, and a folder.
    for (const auto& path : {at("absent.wav"), at("text.wav"), folder_.string()}) {
        try {
            readAudioFile(path);
            ADD_FAILURE() << path;
        } catch (const RenderError& error) {
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
    }
}

TEST_F(WavFile, ReadsAndWritesStateBytes) {
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 250};
    writeBytesAtomically(at("s.state"), bytes);
    EXPECT_EQ(readBytes(at("s.state"), 16), bytes);
    // Four bytes fit a limit of 16 but not one of 3; the read throws instead of truncating.
    EXPECT_THROW(readBytes(at("s.state"), 3), RenderError) << "over the limit";
    EXPECT_THROW(readBytes(folder_.string(), 16), RenderError) << "a folder is no state";
}

}  // namespace
