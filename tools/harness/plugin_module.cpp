/*
 * Opens a VST 3 module from a bundle folder or a bare .so and copies what its factory reports into
 * plain records. Loading runs in a fixed order: resolve the path, open the library, call its entry
 * point, fetch the factory, hand over the host context, read the class list. A required step that
 * fails throws HarnessError. The module object exists before the first of these steps, so its
 * destructor also runs on a failed load and works from whichever members were set by then.
 */
#include "tools/harness/plugin_module.h"

#include "tools/harness/harness_error.h"
#include "tools/harness/utf16_text.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace veyra::harness {

using namespace Steinberg;

namespace {

#if defined(__x86_64__)
constexpr const char* kArchFolder = "x86_64-linux";
#elif defined(__aarch64__)
constexpr const char* kArchFolder = "aarch64-linux";
#elif defined(__i386__)
constexpr const char* kArchFolder = "i386-linux";
#else
constexpr const char* kArchFolder = "unknown-linux";
#endif

using ModuleEntryFn = bool (*)(void*);
using ModuleExitFn = bool (*)();
using GetFactoryFn = IPluginFactory* (*)();

// dlerror() clears the pending error as it returns it, so it is called once and the result kept.
// It returns null when nothing is pending, which std::string must not be given.
std::string dlErrorText() {
    const char* text = dlerror();
    return text != nullptr ? text : "unknown error";
}

}  // namespace

// Two uppercase digits per byte in stored order, without separators, so the text has 32
// characters. Bytes 0x0A, 0xF3 become "0AF3"; the %02X keeps the leading zero.
std::string formatClassId(const std::array<std::uint8_t, 16>& cid) {
    std::string text;
    char hex[3];
    for (std::size_t i = 0; i < cid.size(); ++i) {
        std::snprintf(hex, sizeof hex, "%02X", cid[i]);
        text += hex;
    }
    return text;
}

const char* PluginModule::archFolder() { return kArchFolder; }

std::string PluginModule::binaryPath(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // With the error_code overload a path that does not exist counts as no directory instead of
    // throwing. It comes back unchanged and load() reports it as not found.
    if (!fs::is_directory(path, ec)) {
        return path;
    }
    const fs::path bundle(path);
    // A trailing slash leaves filename() empty: for "Synth.vst3/" the stem has to come from the
    // parent path, which gives "Synth" just as "Synth.vst3" does.
    auto stem = bundle.filename().empty() ? bundle.parent_path().stem() : bundle.stem();
    const auto folder = bundle / "Contents" / kArchFolder;
    const auto named = folder / (stem.string() + ".so");
    if (fs::exists(named, ec)) {
        return named.string();
    }
    // A bundle renamed after it was built keeps its old library name.
    if (fs::is_directory(folder, ec)) {
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            if (entry.path().extension() == ".so") {
                return entry.path().string();
            }
        }
    }
    // No library was found. The expected name is returned all the same, so that the error in
    // load() tells which file was looked for.
    return named.string();
}

std::shared_ptr<PluginModule> PluginModule::load(const std::string& path, IPtr<HostContext> host) {
    if (!host) {
        throw HarnessError("no host context given");
    }
    // Plain new, because make_shared cannot reach the private constructor. From here on each throw
    // destroys the module through this pointer.
    std::shared_ptr<PluginModule> module(new PluginModule);
    module->path_ = binaryPath(path);
    module->host_ = std::move(host);

    std::error_code ec;
    if (!std::filesystem::exists(module->path_, ec)) {
        throw HarnessError("plug-in not found: " + module->path_);
    }
    // RTLD_NOW: an unresolved symbol fails here with its name, not later
    // inside some call.
    module->library_ = dlopen(module->path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module->library_ == nullptr) {
        throw HarnessError("cannot load " + module->path_ + ": " + dlErrorText());
    }
    auto entry = reinterpret_cast<ModuleEntryFn>(dlsym(module->library_, "ModuleEntry"));
    auto getFactory = reinterpret_cast<GetFactoryFn>(dlsym(module->library_, "GetPluginFactory"));
    if (entry == nullptr) {
        // Linux hosts refuse a module without ModuleEntry; so do we.
        throw HarnessError(module->path_ + " does not export ModuleEntry");
    }
    if (getFactory == nullptr) {
        throw HarnessError(module->path_ + " does not export GetPluginFactory");
    }
    if (!entry(module->library_)) {
        // ModuleExit must not follow a failed ModuleEntry.
        dlclose(module->library_);
        // The throw below runs the destructor; a null library_ keeps it from calling ModuleExit
        // and from closing the library a second time.
        module->library_ = nullptr;
        throw HarnessError("ModuleEntry of " + module->path_ + " failed");
    }
    module->factory_ = getFactory();
    if (module->factory_ == nullptr) {
        throw HarnessError("GetPluginFactory of " + module->path_ + " returned null");
    }

    // A factory without IPluginFactory3 is still accepted and leaves hostContextResult_ at
    // kNotImplemented. A refusal from setHostContext is only recorded and does not stop the load.
    // The query added a reference, which release() gives back.
    IPluginFactory3* factory3 = nullptr;
    if (module->factory_->queryInterface(IPluginFactory3::iid, reinterpret_cast<void**>(&factory3)) == kResultOk &&
        factory3 != nullptr) {
        module->hostContextResult_ = factory3->setHostContext(module->host_.get());
        factory3->release();
    }

    PFactoryInfo info{};
    if (module->factory_->getFactoryInfo(&info) != kResultOk) {
        throw HarnessError("getFactoryInfo failed");
    }
    module->factoryInfo_ = {fixedText(info.vendor, PFactoryInfo::kNameSize),
                            fixedText(info.url, PFactoryInfo::kURLSize),
                            fixedText(info.email, PFactoryInfo::kEmailSize), info.flags};
    module->readClasses();
    return module;
}

// Asks for the richer PClassInfo2 first and falls back to PClassInfo for each class where that
// interface or call fails. A class that answers neither is left out, so positions in classes_ can
// differ from factory indices: if index 1 of three fails, classes_[1] holds index 2.
void PluginModule::readClasses() {
    IPluginFactory2* factory2 = nullptr;
    if (factory_->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&factory2)) != kResultOk) {
        factory2 = nullptr;
    }
    const int32 count = factory_->countClasses();
    for (int32 i = 0; i < count; ++i) {
        ClassRecord record;
        PClassInfo2 info2{};
        if (factory2 != nullptr && factory2->getClassInfo2(i, &info2) == kResultOk) {
            std::memcpy(record.cid.data(), info2.cid, 16);
            record.cardinality = info2.cardinality;
            record.category = fixedText(info2.category, PClassInfo::kCategorySize);
            record.name = fixedText(info2.name, PClassInfo::kNameSize);
            record.hasInfo2 = true;
            record.classFlags = info2.classFlags;
            record.subCategories = fixedText(info2.subCategories, PClassInfo2::kSubCategoriesSize);
            record.vendor = fixedText(info2.vendor, PClassInfo2::kVendorSize);
            record.version = fixedText(info2.version, PClassInfo2::kVersionSize);
            record.sdkVersion = fixedText(info2.sdkVersion, PClassInfo2::kVersionSize);
        } else {
            PClassInfo info{};
            if (factory_->getClassInfo(i, &info) != kResultOk) {
                continue;
            }
            std::memcpy(record.cid.data(), info.cid, 16);
            record.cardinality = info.cardinality;
            record.category = fixedText(info.category, PClassInfo::kCategorySize);
            record.name = fixedText(info.name, PClassInfo::kNameSize);
        }
        classes_.push_back(std::move(record));
    }
    if (factory2 != nullptr) {
        factory2->release();
    }
}

// The comparison is exact, including case. The returned reference points into classes_ and is
// valid only as long as the module lives.
const ClassRecord& PluginModule::findClass(const std::string& category) const {
    for (const auto& record : classes_) {
        if (record.category == category) {
            return record;
        }
    }
    throw HarnessError("the factory lists no class of category \"" + category + "\"");
}

PluginModule::~PluginModule() {
    // Whatever the plug-in left registered must not outlive its code.
    if (host_) {
        host_->runLoop().clear();
    }
    // release() runs code inside the library, so it has to come before ModuleExit and dlclose.
    // factory_ is still null when load() failed before GetPluginFactory answered.
    if (factory_ != nullptr) {
        factory_->release();
    }
    if (library_ != nullptr) {
        if (auto exit = reinterpret_cast<ModuleExitFn>(dlsym(library_, "ModuleExit"))) {
            exit();
        }
        dlclose(library_);
    }
}

}  // namespace veyra::harness
