#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using Probe = int (*)(int*);

struct Loaded {
    void* handle = nullptr;
    Probe probe = nullptr;
};

Loaded load(const char* path) {
    Loaded l;
    l.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (l.handle != nullptr)
        l.probe = reinterpret_cast<Probe>(dlsym(l.handle, "veyra_probe_text"));
    return l;
}

// The module finds Contents/Resources/fonts beside its own folder, with no
// directory set; a second copy of the module, in a bundle without fonts,
// keeps its own state and falls back without disturbing the first.
TEST(BundleFonts, EachLoadedModuleFindsItsOwnFonts) {
    const Loaded withFonts = load(VEYRA_PROBE_MODULE);
    const Loaded withoutFonts = load(VEYRA_PROBE_MODULE_NO_FONTS);
    ASSERT_NE(withFonts.probe, nullptr) << dlerror();
    ASSERT_NE(withoutFonts.probe, nullptr) << dlerror();

    int bundled = -1;
    EXPECT_GT(withFonts.probe(&bundled), 20);
    EXPECT_EQ(bundled, 1);
    EXPECT_GT(withoutFonts.probe(&bundled), 20);
    EXPECT_EQ(bundled, 0);
    EXPECT_GT(withFonts.probe(&bundled), 20);
    EXPECT_EQ(bundled, 1);

    dlclose(withoutFonts.handle);
    dlclose(withFonts.handle);
}

// Pango's worker thread and its GObject types outlive any module that used
// them, so the text libraries must stay loaded after the last module goes.
TEST(BundleFonts, TextLibrariesStayAfterTheModuleIsUnloaded) {
    const Loaded module = load(VEYRA_PROBE_MODULE);
    ASSERT_NE(module.probe, nullptr) << dlerror();
    int bundled = -1;
    EXPECT_GT(module.probe(&bundled), 20);
    dlclose(module.handle);
    for (const char* library : {"libpango-1.0.so.0", "libpangoft2-1.0.so.0", "libfontconfig.so.1"}) {
        void* still = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(still, nullptr) << library;
        if (still != nullptr) dlclose(still);
    }
}

}  // namespace
