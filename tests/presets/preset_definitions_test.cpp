// The readable preset definitions: what they set, what they refuse, and the
// factory set itself.
#include "params/parameter_catalogue.h"
#include "params/state_block.h"
#include "presets/preset_definitions.h"
#include "presets/preset_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using namespace veyra;
using namespace veyra::presets;

// Two presets in one text show how the parser treats its input: keys match in any case, blanks
// around keys and values are dropped, and comments and empty lines are skipped.
TEST(PresetDefinitions, ApplySettingsInThePlugInsOwnTextOnTopOfTheFactoryState) {
    const auto presets = parsePresetDefinitions(
        "# a comment\n"
        "[First]\n"
        "for = testing\n"
        "instrument = Vocal|Lead Vocal\n"
        "  depth = 6  \n"
        "Band1 Freq = 2k5\n"
        "Mode = hard\n"
        "\n"
        "[Second]\n"
        "for = = signs survive in texts\n"
        "character = Clean\n"
        "Sidechain = on\n",
        "inline");
    // Stops here on a wrong count, since both entries are indexed below.
    ASSERT_EQ(presets.size(), 2u);
    const auto& first = presets[0];
    EXPECT_EQ(first.name, "First");
    EXPECT_EQ(first.purpose, "testing");
    EXPECT_EQ(first.instrument, "Vocal|Lead Vocal");
    EXPECT_EQ(first.values[kest::param::kDepth], 6.0f);
    // The value is written in the editor's short form, so "2k5" must arrive as 2500.
    EXPECT_EQ(first.values[kest::param::band_freq(0)], 2500.0f);
    EXPECT_EQ(first.values[kest::param::kMode], 1.0f);
    // Only parameters count as settings, so "for" and "instrument" are left out and three remain.
    // They keep the order of the text, which puts Band1 Freq at index 1, along with the text as it
    // was written.
    ASSERT_EQ(first.settings.size(), 3u);
    EXPECT_EQ(first.settings[1].index, kest::param::band_freq(0));
    EXPECT_EQ(first.settings[1].text, "2k5");
    // Whatever a preset does not mention must equal the factory state, so a setting that lands in
    // the wrong slot is noticed here.
    for (std::size_t i = 0; i < kest::kParameterCount; ++i) {
        if (i != kest::param::kDepth && i != kest::param::band_freq(0) && i != kest::param::kMode) {
            EXPECT_EQ(first.values[i], kest::factory_raw_state()[i]) << i;
        }
    }
    // Only the first "=" separates key and value. Later ones belong to the text.
    EXPECT_EQ(presets[1].purpose, "= signs survive in texts");
    EXPECT_EQ(presets[1].character, "Clean");
    EXPECT_EQ(presets[1].values[kest::param::kSidechain], 1.0f);
    // The first preset sets Depth to 6. Each preset starts again from the factory state, so
    // nothing of that may show here.
    EXPECT_EQ(presets[1].values[kest::param::kDepth], kest::factory_raw_state()[kest::param::kDepth]);
}

// Each row must be refused with a message that starts with the source and line and also names the
// reason. A missing "for" is reported at the heading of its preset, whether another heading or the
// end of the text follows.
TEST(PresetDefinitions, RefuseWhatTheyCannotUseNamingTheLine) {
    // Names count as equal when their files could clash: "A" and "a" differ only in case, and
    // "A/B" and "A:B" both become "A_B.vstpreset". The text without presets has no line to point
    // at, so only "src" is expected there. The literal with the dot is split because the 5 would
    // otherwise be read as part of the hex escape.
    const struct {
        const char* text;
        const char* where;
        const char* reason;
    } cases[] = {
        {"[A]\nfor = x\nLoudness = 3\n", "src:3:", "unknown parameter \"Loudness\""},
        {"[A]\nfor = x\nMode = loud\n", "src:3:", "does not accept \"loud\" for Mode"},
        {"[A]\nfor = x\nDepth = 19\n", "src:3:", "does not accept \"19\" for Depth"},
        {"[A]\nfor = x\nDepth = 1\ndepth = 2\n", "src:4:", "Depth is set twice"},
        {"[A]\nfor = x\n[a]\nfor = y\n", "src:3:", "defined twice"},
        {"[A/B]\nfor = x\n[A:B]\nfor = y\n", "src:3:", "defined twice"},
        {"[A]\nDepth = 1\n[B]\nfor = y\n", "src:1:", "\"A\" has no \"for\" line"},
        {"\n[A]\nDepth = 1\n", "src:2:", "\"A\" has no \"for\" line"},
        {"Depth = 1\n[A]\nfor = x\n", "src:1:", "before the first"},
        {"[A\nfor = x\n", "src:1:", "[Name]"},
        {"[ ]\nfor = x\n", "src:1:", "needs a name"},
        {"[A]\nfor = x\nDepth\n", "src:3:", "key = value"},
        {"[A]\nfor = x\nDepth =\n", "src:3:", "has no value"},
        {"[A]\nfor = x\nBand1 Freq = 2\xc2\xb7" "5k\n", "src:3:", "only ASCII"},
        {"# nothing\n", "src", "no presets"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parsePresetDefinitions(c.text, "src");
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test through gtest.
            ADD_FAILURE() << "accepted";
        } catch (const PresetError& error) {
            const std::string message = error.what();
            // rfind with position 0 can match only at the very start, which makes this a prefix
            // test.
            EXPECT_EQ(message.rfind(c.where, 0), 0u) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
}

TEST(PresetDefinitions, FileNamesAvoidCharactersFileSystemsRefuse) {
    EXPECT_EQ(presetFileName("Harsh Vocal"), "Harsh Vocal.vstpreset");
    // Each refused character is replaced by one underscore, so the length of the name stays the
    // same. Spaces are kept, as the line above shows.
    EXPECT_EQ(presetFileName("a\\b*c?d/e:f<g>h|i"), "a_b_c_d_e_f_g_h_i.vstpreset");
}

TEST(FactoryPresetDefinitions, CoverTheUsesTheyAreFor) {
    const auto presets = readPresetDefinitions(VEYRA_PRESET_DEFINITIONS);
    // The size of the factory set is held between 8 and 12, so adding or removing presets beyond
    // that needs a change here as well.
    EXPECT_GE(presets.size(), 8u);
    EXPECT_LE(presets.size(), 12u);
    std::set<std::string> names;
    bool keyed = false;
    for (const auto& preset : presets) {
        SCOPED_TRACE(preset.name);
        names.insert(preset.name);
        // One of the two is enough to give the preset a category.
        EXPECT_FALSE(preset.instrument.empty() && preset.character.empty()) << "no category";
        kest::StateBlock block{};
        // Encoding refuses values that are out of range or off their grid, so success means that
        // the preset can be stored.
        EXPECT_TRUE(kest::encode_state_bytes(preset.values, block));
        // Auditioning and bypass belong to a session, not to a preset.
        for (const auto index : {kest::param::kBandSoloOn, kest::param::kSidechainSoloOn, kest::param::kBypass,
                                 kest::param::kHostBypass, kest::param::kDelta}) {
            EXPECT_EQ(preset.values[index], kest::factory_raw_state()[index]) << kest::parameter_descriptor(index).name;
        }
        // Stays true once one preset turns the sidechain on. The set as a whole needs such a
        // preset, not each member of it.
        keyed = keyed || preset.values[kest::param::kSidechain] >= 0.5f;
    }
    EXPECT_TRUE(names.count("Transparent") && names.count("Aggressive"));
    EXPECT_TRUE(keyed) << "no sidechain preset";
}

}  // namespace
