// The processed sound of the real bundle, held against committed renders.
//
// Speed work on the engine may reorder float arithmetic but must not change
// what a user hears: every render here has to stay within -120 dB (RMS of
// the difference against RMS of the reference) of the file committed when
// the sound was last changed on purpose. VEYRA_UPDATE_REFERENCES=1 rewrites
// the references from what the bundle renders now.

#include "temp_folder.h"
#include "tools/render/demo_signal.h"
#include "tools/render/renderer.h"
#include "tools/render/wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace veyra::render;
using OutputReference = TempFolder;

constexpr double kSeconds = 0.4;
constexpr double kLimitDb = -120.0;

bool updating() {
    const char* flag = std::getenv("VEYRA_UPDATE_REFERENCES");
    return flag != nullptr && std::string(flag) == "1";
}

// The demo material backwards: a key with other resonances at other times.
AudioData reversed(AudioData audio) {
    for (auto& channel : audio.channels) std::reverse(channel.begin(), channel.end());
    return audio;
}

struct Case {
    const char* name;
    int rate;
    bool sidechain;
    std::vector<ParameterSetting> settings;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all{
        {"factory", 48000, false, {}},
        {"hard_depth12", 48000, false, {{"Mode", "hard"}, {"Depth", "12"}}},
        {"mid_side", 48000, false, {{"Stereo Mode", "mid | side"}, {"Stereo Link", "40"}, {"Stereo Balance", "0.3"}}},
        {"sidechain", 48000, true, {}},
        {"oversample_2x", 48000, false, {{"Oversample", "2x"}}},
        {"oversample_4x_ultra", 48000, false, {{"Oversample", "4x"}, {"Resolution", "ultra"}}},
        {"rate_96k", 96000, false, {}},
    };
    return all;
}

double rms(const std::vector<float>& x) {
    double sum = 0.0;
    for (const float v : x) sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(x.size(), 1)));
}

TEST_F(OutputReference, EveryCaseStaysWithinItsCommittedRender) {
    const std::filesystem::path folder(VEYRA_OUTPUT_REFERENCE_DIR);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const AudioData input = makeDemoSignal(c.rate, kSeconds);
        writeFloatWav(at("in.wav"), input);
        RenderOptions o;
        o.plugin = VEYRA_PLUGIN_BINARY;
        o.input = at("in.wav");
        o.output = at(std::string(c.name) + ".wav");
        o.settings = c.settings;
        o.quiet = true;
        if (c.sidechain) {
            writeFloatWav(at("key.wav"), reversed(input));
            o.sidechain = at("key.wav");
        }
        runRender(o, false);

        const std::filesystem::path reference = folder / (std::string(c.name) + ".wav");
        if (updating()) {
            writeFloatWav(reference.string(), readAudioFile(o.output));
            continue;
        }
        ASSERT_TRUE(std::filesystem::exists(reference))
            << "missing " << reference << " (VEYRA_UPDATE_REFERENCES=1 writes it)";
        const AudioData expected = readAudioFile(reference.string());
        const AudioData actual = readAudioFile(o.output);
        ASSERT_EQ(actual.sampleRate, expected.sampleRate);
        ASSERT_EQ(actual.channelCount(), expected.channelCount());
        ASSERT_EQ(actual.frames(), expected.frames());
        for (int ch = 0; ch < actual.channelCount(); ++ch) {
            const auto& e = expected.channels[static_cast<std::size_t>(ch)];
            const auto& a = actual.channels[static_cast<std::size_t>(ch)];
            std::vector<float> difference(a.size());
            for (std::size_t i = 0; i < a.size(); ++i) difference[i] = a[i] - e[i];
            const double level = rms(e);
            ASSERT_GT(level, 1e-4) << "channel " << ch << " of the reference is silent";
            const double db = 20.0 * std::log10(std::max(rms(difference), 1e-30) / level);
            EXPECT_LT(db, kLimitDb) << "channel " << ch << " differs by " << db << " dB";
        }
    }
}

}  // namespace
