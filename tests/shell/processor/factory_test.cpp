// The module as a host first sees it: one factory, two class records in a
// fixed order, class ids in the byte order hosts store in projects, and
// nothing but the entry points visible from outside.
#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "bundle_host.h"

namespace {

using namespace veyra::kest::testing;
using namespace Steinberg;

// Examines the plug-in binary in two ways: through the harness, for the factory and class records,
// and through dlopen, for raw symbols and reference counts. Class ids are written as four words
// and expanded most significant byte first, so 0x9343F6EF becomes the bytes 93 43 F6 EF on any
// machine. The RawModule fixture runs ModuleEntry before a test asks for the factory, and
// ModuleExit before the library is unloaded.
std::array<std::uint8_t, 16> bigEndianWords(std::array<std::uint32_t, 4> words) {
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t w = 0; w < 4; ++w)
        for (std::size_t b = 0; b < 4; ++b) bytes[w * 4 + b] = static_cast<std::uint8_t>(words[w] >> (24 - 8 * b));
    return bytes;
}

TEST(Factory, ListsProcessorThenControllerWithTheirRecords) {
    auto module = loadBundle();
    EXPECT_EQ(module->factoryInfo().vendor, "Veyra");
    EXPECT_EQ(module->factoryInfo().email, "");
    EXPECT_EQ(module->factoryInfo().flags, PFactoryInfo::kUnicode);
    // Must stop the test on a mismatch, because both records are indexed below. Index 0 being the
    // processor is itself part of what is checked.
    ASSERT_EQ(module->classes().size(), 2u);

    const auto& processor = module->classes()[0];
    EXPECT_TRUE(processor.hasInfo2);
    EXPECT_EQ(processor.name, "Veyra Lumetta(e)");
    EXPECT_EQ(processor.category, "Audio Module Class");
    EXPECT_EQ(processor.subCategories, "Fx|Dynamics");
    EXPECT_EQ(processor.classFlags, 1u);
    EXPECT_EQ(processor.cardinality, PClassInfo::kManyInstances);
    EXPECT_EQ(processor.vendor, "");
    EXPECT_EQ(processor.version, "1.0.0");
    EXPECT_EQ(processor.sdkVersion, "VST 3.8.1");
    EXPECT_EQ(processor.cid, bigEndianWords({0x9343F6EF, 0x6D3603A7, 0xFB8BA33F, 0x22572BA5}));

    const auto& controller = module->classes()[1];
    EXPECT_TRUE(controller.hasInfo2);
    EXPECT_EQ(controller.name, "Veyra Lumetta(e) Controller");
    EXPECT_EQ(controller.category, "Component Controller Class");
    EXPECT_EQ(controller.subCategories, "");
    EXPECT_EQ(controller.classFlags, 0u);
    EXPECT_EQ(controller.cardinality, PClassInfo::kManyInstances);
    EXPECT_EQ(controller.version, "1.0.0");
    EXPECT_EQ(controller.sdkVersion, "VST 3.8.1");
    EXPECT_EQ(controller.cid, bigEndianWords({0xB94EA983, 0xD0DF7F06, 0x08115473, 0x8ECD3E62}));
}

// Asks a live component for its controller's id and compares it with the factory's second record.
// If the two drifted apart, a host could not create the matching controller.
TEST(Factory, TheProcessorNamesItsControllerClass) {
    auto module = loadBundle();
    auto instance = veyra::harness::PluginInstance::create(module);
    TUID cid{};
    ASSERT_EQ(instance->component()->getControllerClassId(cid), kResultOk);
    std::array<std::uint8_t, 16> bytes{};
    // TUID is an array of char, so its 16 bytes are copied into unsigned ones to compare with the
    // record.
    std::memcpy(bytes.data(), cid, 16);
    EXPECT_EQ(bytes, module->classes()[1].cid);
}

// Loaded by hand, without the harness, to see the raw entry points.
class RawModule : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves all symbols at once, so an unresolved one fails here and not in the
        // middle of a test. RTLD_LOCAL keeps the module's symbols from serving other libraries.
        handle_ = dlopen(VEYRA_PLUGIN_BINARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle_, "ModuleEntry"));
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry(handle_));
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when there may be no handle to
        // close.
        if (!handle_) return;
        // Called before dlclose, since the function's code lives in the library being unloaded.
        if (auto exit = reinterpret_cast<bool (*)()>(dlsym(handle_, "ModuleExit"))) exit();
        dlclose(handle_);
    }
    void* handle_ = nullptr;
};

// The count goes 1, 2 for the two calls, then 1, 0 for the two releases. After the second release
// neither pointer may be used, so the test asks for a new factory.
TEST_F(RawModule, RepeatedFactoryCallsShareOneCountedObject) {
    auto get = reinterpret_cast<IPluginFactory* (*)()>(dlsym(handle_, "GetPluginFactory"));
    ASSERT_NE(get, nullptr);
    IPluginFactory* first = get();
    IPluginFactory* second = get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->release(), 1u) << "the second call added its own reference";
    EXPECT_EQ(first->release(), 0u);
    IPluginFactory* fresh = get();
    ASSERT_NE(fresh, nullptr) << "a released factory is made again on demand";
    EXPECT_EQ(fresh->countClasses(), 2);
    // Returns the last reference so that no factory outlives the module when TearDown unloads it.
    fresh->release();
}

TEST_F(RawModule, HidesEverythingButTheEntryPoints) {
    // These lookups also serve as a control: since they succeed on the same handle, a null below
    // means the name is hidden and not that dlsym failed altogether.
    for (const char* name : {"GetPluginFactory", "ModuleEntry", "ModuleExit"})
        EXPECT_NE(dlsym(handle_, name), nullptr) << name;
    for (const char* name : {"_ZN5veyra4kest9Processor14createInstanceEPv", "_ZN9Steinberg14gPluginFactoryE",
                             "_ZN9Steinberg12moduleHandleEv", "InitModule", "DeinitModule"})
        EXPECT_EQ(dlsym(handle_, name), nullptr) << name;
}

}  // namespace
