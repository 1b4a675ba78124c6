// The built factory presets, loaded into the real bundle the way a host
// loads a preset file: the SDK's own loader hands the component chunk to the
// processor and to the controller, then the controller chunk.
#include "params/normalized_mapping.h"
#include "params/parameter_catalogue.h"
#include "params/state_block.h"
#include "presets/preset_definitions.h"
#include "presets/preset_file.h"
#include "tools/harness/plugin_instance.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/vstpresetfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace {

using namespace veyra;
using namespace Steinberg;

// Reads and parses the definitions once and hands out a copy on each call. The first call comes
// while gtest sets up the parameterized tests, so the definitions must be readable before any test
// runs.
std::vector<presets::PresetDefinition> definitions() {
    static const auto all = presets::readPresetDefinitions(VEYRA_PRESET_DEFINITIONS);
    return all;
}

std::vector<std::string> presetNames() {
    std::vector<std::string> names;
    for (const auto& preset : definitions()) names.push_back(preset.name);
    return names;
}

// Binary mode keeps the bytes as they are on platforms that translate line ends. A file that
// cannot be opened gives an empty vector and no error here, so the failure shows up in whatever
// uses the bytes.
std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Comparing whole sets reports both a definition without a file and a file left behind by a preset
// that was renamed or removed.
TEST(FactoryPresetFiles, OneFilePerDefinitionAndNoOthers) {
    std::set<std::string> expected;
    for (const auto& preset : definitions()) expected.insert(presets::presetFileName(preset.name));
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(VEYRA_PRESET_BUILD_DIR)) {
        // Other build products may share the folder, so only preset files take part.
        if (entry.path().extension() == ".vstpreset") found.insert(entry.path().filename().string());
    }
    EXPECT_EQ(found, expected);
}

// Loading the bundle is done once for the suite. Each test that needs a running plug-in creates
// its own instance from the shared module, so state loaded by one preset does not reach the next.
class FactoryPreset : public ::testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite() {
        // The false tells IPtr to take over the reference that comes with new. Adding a second one
        // would leave the context with a count that never falls to zero.
        module_ = harness::PluginModule::load(VEYRA_PLUGIN_BINARY, IPtr<harness::HostContext>(new harness::HostContext, false));
    }
    static void TearDownTestSuite() { module_.reset(); }

    // Keeps its own static copy because definitions() returns by value, and a reference into that
    // temporary would dangle.
    const presets::PresetDefinition& definition() const {
        static const auto all = definitions();
        for (const auto& preset : all) {
            if (preset.name == GetParam()) return preset;
        }
        // The names come from the same definitions, so this is reached only if the two disagree.
        // gtest reports the exception as a failure of the test.
        throw std::logic_error("no such preset");
    }

    static std::shared_ptr<harness::PluginModule> module_;
};

std::shared_ptr<harness::PluginModule> FactoryPreset::module_;

TEST_P(FactoryPreset, NamesThisPlugInAndItsSettings) {
    const auto& preset = definition();
    const auto contents =
        presets::decodePreset(fileBytes(std::filesystem::path(VEYRA_PRESET_BUILD_DIR) / presets::presetFileName(preset.name)));
    // Looks the processor up by its category, so the id and names in the file are compared with
    // what the bundle itself reports.
    const auto& processor = module_->findClass(kVstAudioEffectClass);
    EXPECT_EQ(contents.classId, processor.cid);
    EXPECT_EQ(contents.meta.name, preset.name);
    EXPECT_EQ(contents.meta.plugInName, processor.name);
    EXPECT_EQ(contents.meta.plugInCategory, processor.subCategories);
    EXPECT_EQ(contents.meta.instrument, preset.instrument);
    EXPECT_EQ(contents.meta.character, preset.character);
    kest::RawState values{};
    ASSERT_TRUE(kest::decode_state_bytes(contents.componentState, values));
    // Compares bytes and not floats, so even a zero with the wrong sign counts as a difference.
    EXPECT_EQ(0, std::memcmp(values.data(), preset.values.data(), sizeof values));
    EXPECT_TRUE(contents.hasControllerState);
    // The controller chunk is expected to be an exact copy of the component chunk, so both halves
    // of the plug-in start from the same settings.
    EXPECT_EQ(contents.controllerState, contents.componentState);
}

TEST_P(FactoryPreset, LoadsIntoTheBundleAsAHostLoadsIt) {
    const auto& preset = definition();
    auto bytes = fileBytes(std::filesystem::path(VEYRA_PRESET_BUILD_DIR) / presets::presetFileName(preset.name));
    const auto& processor = module_->findClass(kVstAudioEffectClass);
    auto instance = harness::PluginInstance::create(module_);

    // MemoryStream works directly on this buffer without copying or owning it. bytes must
    // therefore stay alive and keep its size until loading is done.
    MemoryStream stream(bytes.data(), static_cast<TSize>(bytes.size()));
    // The loader compares this class id with the one in the file and refuses the preset if they
    // differ.
    ASSERT_TRUE(Vst::PresetFile::loadPreset(&stream, FUID::fromTUID(reinterpret_cast<const char*>(processor.cid.data())),
                                            instance->component(), instance->controller()));

    // The expectation is encoded from the definition and not taken from the file, so a mistake
    // made while building the file cannot confirm itself.
    kest::StateBlock expected{};
    ASSERT_TRUE(kest::encode_state_bytes(preset.values, expected));
    const std::vector<std::uint8_t> block(expected.begin(), expected.end());
    EXPECT_EQ(instance->processorState(), block);
    EXPECT_EQ(instance->controllerState(), block);
    // What the host shows for each parameter follows the preset.
    for (std::size_t i = 0; i < kest::kParameterCount; ++i) {
        double normalized = 0;
        ASSERT_TRUE(kest::raw_to_normalized(i, preset.values[i], normalized));
        // Parameter ids run on from kFirstParameterId in table order. The small tolerance leaves
        // room for rounding between the raw floats and the normalized doubles.
        EXPECT_NEAR(instance->paramNormalized(static_cast<Vst::ParamID>(kest::kFirstParameterId + i)), normalized, 1e-6)
            << kest::parameter_descriptor(i).name;
    }
}

INSTANTIATE_TEST_SUITE_P(Factory, FactoryPreset, ::testing::ValuesIn(presetNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // gtest allows only letters, digits and underscores in test names, so
                             // "Harsh Vocal" becomes HarshVocal. Two presets that differ only in
                             // dropped characters would end up with the same name, which gtest
                             // rejects.
                             std::string name;
                             for (const char c : info.param) {
                                 // isalnum is undefined for negative values, which a plain char
                                 // can have outside ASCII. The cast keeps the argument in range.
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             }
                             return name;
                         });

}  // namespace
