// The README's measured table against what the bundle does now: each
// preset re-measured on the resonances at +20 dB, the sibilant voice, the
// chord, the demo and (when keyed) the vocal key.
#include "params/parameter_catalogue.h"
#include "params/state_block.h"
#include "presets/preset_definitions.h"
#include "presets/preset_file.h"
#include "tools/preset_lab/preset_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

using namespace veyra;
using preset_lab::Change;

// The table shows 0.1 dB; the rest allows for builds whose transforms
// round differently (sanitizers, the baseline instruction set).
constexpr double kTolerance = 0.5;
// Serves both as the name of the first table row and as the test parameter that selects the
// factory branch, so it has to match the README letter for letter.
constexpr const char* kFactoryRow = "(factory state)";
// Starts with a semicolon because it is appended to the message of whichever check fails.
constexpr const char* kRemeasure =
    "; if the plug-in is meant to behave differently now, re-measure with tools/preset_lab/update-readme.sh";

// A README that cannot be opened yields an empty text rather than an error, which then shows as a
// mismatch in the number of rows.
std::vector<preset_lab::TableRow> readmeRows() {
    std::ifstream in(VEYRA_README, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return preset_lab::parsePresetTable(text.str());
}

std::vector<presets::PresetDefinition> definitions() { return presets::readPresetDefinitions(VEYRA_PRESET_DEFINITIONS); }

// The factory row comes first and the presets follow in definition order. The order test relies on
// this, as do the parameterized tests for their names.
std::vector<std::string> rowNames() {
    std::vector<std::string> names{kFactoryRow};
    for (const auto& preset : definitions()) names.push_back(preset.name);
    return names;
}

TEST(MeasuredTable, ListsTheFactoryStateAndEveryPresetInOrder) {
    const auto rows = readmeRows();
    const auto names = rowNames();
    // Has to stop the test on a mismatch, since the loop below uses the row index for names and
    // presets too.
    ASSERT_EQ(rows.size(), names.size()) << "the README's table does not match the definitions" << kRemeasure;
    const auto presets = definitions();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, names[i]) << kRemeasure;
        if (i > 0) {
            // Row 0 is the factory state and has no definition, so row i belongs to preset i - 1.
            auto purpose = presets[i - 1].purpose;
            // A '|' would end the cell in a Markdown table, so the README shows '/' in its place
            // and the purpose is converted the same way before comparing.
            std::replace(purpose.begin(), purpose.end(), '|', '/');
            EXPECT_EQ(rows[i].purpose, purpose) << kRemeasure;
        }
    }
}

// The renderer and the lab are shared by all rows, so the bundle is set up once. Each measurement
// is handed the state it needs.
class MeasuredPreset : public ::testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite() {
        renderer_ = std::make_unique<preset_lab::BundleRenderer>(VEYRA_PLUGIN_BINARY);
        // The lab is built on a reference to the renderer, so the renderer must exist first.
        lab_ = std::make_unique<preset_lab::PresetLab>(*renderer_);
    }
    static void TearDownTestSuite() {
        // Released in reverse order, so the lab is gone before the renderer it was given.
        lab_.reset();
        renderer_.reset();
    }

    // Takes the measured value first and the table's second. A measurement of -6.4 against -6.0
    // passes, while -6.6 differs by 0.6 and fails.
    static void expectNear(double measured, double table, const char* what) {
        EXPECT_NEAR(measured, table, kTolerance) << what << kRemeasure;
    }

    static std::unique_ptr<preset_lab::BundleRenderer> renderer_;
    static std::unique_ptr<preset_lab::PresetLab> lab_;
};

std::unique_ptr<preset_lab::BundleRenderer> MeasuredPreset::renderer_;
std::unique_ptr<preset_lab::PresetLab> MeasuredPreset::lab_;

TEST_P(MeasuredPreset, StaysWithinHalfADecibelOfTheTable) {
    const auto rows = readmeRows();
    const auto row = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.name == GetParam(); });
    // Must end the test when the name is missing, because row is dereferenced further down.
    ASSERT_NE(row, rows.end()) << GetParam() << " is not in the README's table" << kRemeasure;

    preset_lab::PluginState state;
    bool keyed = false;
    if (GetParam() == kFactoryRow) {
        // The factory state has no preset file, so its component bytes are encoded here from the
        // parameter table.
        kest::StateBlock block{};
        kest::RawState factory{};
        std::copy_n(kest::factory_raw_state(), kest::kParameterCount, factory.begin());
        ASSERT_TRUE(kest::encode_state_bytes(factory, block));
        state.component.assign(block.begin(), block.end());
    } else {
        const auto contents =
            presets::readPresetFile(std::string(VEYRA_PRESET_BUILD_DIR) + "/" + presets::presetFileName(GetParam()));
        // Both chunks come from the built file, so the measurement covers what is shipped and not
        // just the definition behind it.
        state = {contents.componentState, contents.controllerState};
        kest::RawState values{};
        ASSERT_TRUE(kest::decode_state_bytes(contents.componentState, values));
        // Switches are stored as floats, and half way counts as on. The factory branch leaves
        // keyed false, so its row must have no vocal key figures.
        keyed = values[kest::param::kSidechain] >= 0.5f;
    }

    const auto& table = row->figures;
    for (std::size_t f = 0; f < 3; ++f) {
        SCOPED_TRACE(preset_lab::kSteadyFrequencies[f]);
        // The second index picks the resonance level. The README shows the +20 dB one, which is
        // entry 1, so only that one is measured again.
        expectNear(lab_->steady(state, f, 1).peakDb, table.steady[f][1].peakDb, "resonance +20 dB");
    }
    const Change sibilance = lab_->sibilance(state);
    // One run gives two figures: the peak is what happens to the sibilance itself, and the bed is
    // what the voice around it suffers.
    expectNear(sibilance.peakDb, table.sibilance.peakDb, "sibilance");
    expectNear(sibilance.bedDb, table.sibilance.bedDb, "voice");
    expectNear(lab_->chord(state), table.chordDb, "chord");
    const auto demo = lab_->demo(state);
    for (std::size_t r = 0; r < demo.resonanceDb.size(); ++r) {
        // Adds the index of the resonance to a failure message, which would otherwise read the
        // same for each of them.
        SCOPED_TRACE(r);
        expectNear(demo.resonanceDb[r], table.demo.resonanceDb[r], "demo resonance");
    }
    expectNear(demo.bedDb, table.demo.bedDb, "demo bed");
    // Checks both directions: a keyed preset without figures and figures for a preset that is not
    // keyed. It must stop the test, since vocalKey is dereferenced just below.
    ASSERT_EQ(keyed, table.vocalKey.has_value()) << "vocal key column" << kRemeasure;
    if (keyed) {
        const Change key = lab_->vocalKey(state);
        expectNear(key.peakDb, table.vocalKey->peakDb, "guitars while the vocal sings");
        expectNear(key.bedDb, table.vocalKey->bedDb, "guitars while the vocal rests");
    }
}

INSTANTIATE_TEST_SUITE_P(Readme, MeasuredPreset, ::testing::ValuesIn(rowNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "(factory state)" turns into factorystate.
                             std::string name;
                             for (const char c : info.param) {
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             }
                             return name;
                         });

}  // namespace
