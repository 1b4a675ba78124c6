/*
 * Loads the fixture plug-in through PluginModule and checks the order of loading and unloading,
 * the class records read from its factory, how a bundle path leads to a library, and which paths
 * are refused. FixtureAccess gives a probe whose counters show what happened inside the plug-in,
 * so the first test can compare them before, during and after a module's lifetime. The bundle
 * tests build their files in a temporary folder of their own. Failures to load or to find a class
 * are expected as HarnessError.
 */
#include "fixture_access.h"
#include "tools/harness/harness_error.h"
#include "tools/harness/plugin_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace veyra::harness;
using Steinberg::IPtr;
namespace fs = std::filesystem;

// With false the IPtr adopts the pointer without calling addRef, yet still releases it when
// destroyed. Passing true would add a reference that nothing here gives back.
IPtr<HostContext> makeHost() { return IPtr<HostContext>(new HostContext, false); }

TEST(PluginModule, LoadsLikeAHostAndUnloadsInOrder) {
    FixtureAccess fixture;
    auto& probe = fixture.probe();
    // The counters are read as baselines and later compared by difference, so the test does not
    // depend on how often the module was loaded before this point.
    const int entries = probe.moduleEntries;
    const int exits = probe.moduleExits;
    const int contexts = probe.hostContextSets;
    {
        auto module = PluginModule::load(VEYRA_FIXTURE_PLUGIN, makeHost());
        EXPECT_EQ(probe.moduleEntries, entries + 1);
        EXPECT_EQ(probe.hostContextSets, contexts + 1);
        EXPECT_EQ(module->hostContextResult(), Steinberg::kResultOk);
        // While the module object is alive its exit must not have run; the count may only move
        // once the block ends.
        EXPECT_EQ(probe.moduleExits, exits);
        EXPECT_EQ(module->factoryInfo().vendor, "Veyra Test");
        EXPECT_EQ(module->factoryInfo().flags, Steinberg::PFactoryInfo::kUnicode);
    }
    // Leaving the block destroyed the module. The fixture is declared outside it, so the probe can
    // still be read here.
    EXPECT_EQ(probe.moduleExits, exits + 1);
    EXPECT_EQ(probe.liveObjects, 0) << "the factory must be released before ModuleExit";
}

TEST(PluginModule, ListsClassRecords) {
    FixtureAccess fixture;
    auto module = PluginModule::load(VEYRA_FIXTURE_PLUGIN, makeHost());
    ASSERT_EQ(module->classes().size(), 2u);
    struct Expected {
        const char* category;
        const char* name;
        Steinberg::uint32 flags;
        const char* subCategories;
        const char* cid;
    };
    // Records are compared by index, so the order of this table has to match the order in which
    // the module lists its classes.
    const Expected expected[] = {
        {"Audio Module Class", "Fixture Effect", 1, "Fx", "112233445566778899AABBCCDDEEFF00"},
        {"Component Controller Class", "Fixture Effect Controller", 0, "", "0F1E2D3C4B5A69788796A5B4C3D2E1F0"},
    };
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto& c = module->classes()[i];
        EXPECT_TRUE(c.hasInfo2);
        EXPECT_EQ(c.category, expected[i].category);
        EXPECT_EQ(c.name, expected[i].name);
        EXPECT_EQ(c.classFlags, expected[i].flags);
        EXPECT_EQ(c.subCategories, expected[i].subCategories);
        EXPECT_EQ(formatClassId(c.cid), expected[i].cid);
        EXPECT_EQ(c.cardinality, Steinberg::PClassInfo::kManyInstances);
        EXPECT_EQ(c.version, "1.0.0");
    }
    // Comparing addresses shows that findClass returns a reference to the stored record and not to
    // a copy.
    EXPECT_EQ(&module->findClass("Audio Module Class"), &module->classes()[0]);
    EXPECT_THROW(module->findClass("Nothing"), HarnessError);
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id plus test name keeps concurrent runs, and the tests within one run, out of
        // each other's folders.
        dir_ = fs::temp_directory_path() /
               ("veyra-harness-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a folder left by an aborted run could carry the same name; it
        // is cleared first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

using PluginModuleBundle = TempDir;

TEST_F(PluginModuleBundle, ResolvesTheLibraryInsideABundle) {
    const auto folder = dir_ / "Probe.vst3" / "Contents" / PluginModule::archFolder();
    fs::create_directories(folder);
    fs::copy_file(VEYRA_FIXTURE_PLUGIN, folder / "Probe.so");
    EXPECT_EQ(PluginModule::binaryPath((dir_ / "Probe.vst3").string()), (folder / "Probe.so").string());
    // With a trailing slash the last path component is empty, so the library's name has to come
    // from the component before it.
    EXPECT_EQ(PluginModule::binaryPath((dir_ / "Probe.vst3/").string()), (folder / "Probe.so").string());

    auto module = PluginModule::load((dir_ / "Probe.vst3").string(), makeHost());
    EXPECT_EQ(module->classes().size(), 2u);
}

TEST_F(PluginModuleBundle, RefusesWhatIsNotAPlugIn) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load is tried.
    std::ofstream(dir_ / "fake.so") << "not a library";
    std::vector<std::string> cases = {(dir_ / "missing.so").string(), (dir_ / "fake.so").string(),
                                      (dir_ / "Empty.vst3").string()};
    // The folder exists but has no Contents inside, unlike missing.so, which is never created. It
    // has to be made before the loop below runs.
    fs::create_directories(dir_ / "Empty.vst3");
    // A genuine library that is no plug-in (no ModuleEntry).
    if (Dl_info info{}; dladdr(reinterpret_cast<void*>(&dlopen), &info) != 0 && info.dli_fname != nullptr) {
        cases.push_back(info.dli_fname);
    }
    for (const auto& path : cases) {
        SCOPED_TRACE(path);
        EXPECT_THROW(PluginModule::load(path, makeHost()), HarnessError);
    }
}

}  // namespace
