#pragma once

#include "tools/harness/host_context.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace veyra::harness {

struct FactoryRecord {
    std::string vendor;
    std::string url;
    std::string email;
    Steinberg::int32 flags = 0;
};

// One class as the factory lists it; the PClassInfo2 fields are empty when
// the factory only answers IPluginFactory.
struct ClassRecord {
    std::array<std::uint8_t, 16> cid{};
    Steinberg::int32 cardinality = 0;
    std::string category;
    std::string name;
    bool hasInfo2 = false;
    Steinberg::uint32 classFlags = 0;
    std::string subCategories;
    std::string vendor;
    std::string version;
    std::string sdkVersion;
};

// A loaded plug-in module, exactly as a Linux host handles it: dlopen,
// ModuleEntry, GetPluginFactory, setHostContext on IPluginFactory3; on
// destruction the factory is released, ModuleExit called and the library
// closed. Instances hold it through shared_ptr so it outlives them.
class PluginModule {
public:
    // `path` is a .vst3 bundle folder or the .so itself. Throws HarnessError.
    static std::shared_ptr<PluginModule> load(const std::string& path, Steinberg::IPtr<HostContext> host);
    // The shared library inside a bundle (Contents/<arch>-linux/<name>.so);
    // any other path is returned unchanged.
    static std::string binaryPath(const std::string& path);
    // This machine's folder name inside bundles, e.g. "x86_64-linux".
    static const char* archFolder();

    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    Steinberg::IPluginFactory& factory() { return *factory_; }
    HostContext& host() { return *host_; }
    const std::string& path() const { return path_; }
    const FactoryRecord& factoryInfo() const { return factoryInfo_; }
    const std::vector<ClassRecord>& classes() const { return classes_; }
    // kResultOk when the factory took the host context; kNotImplemented
    // when the factory is older than IPluginFactory3.
    Steinberg::tresult hostContextResult() const { return hostContextResult_; }
    // The first class in the given category; throws HarnessError if none.
    const ClassRecord& findClass(const std::string& category) const;

private:
    PluginModule() = default;
    void readClasses();

    std::string path_;
    void* library_ = nullptr;
    Steinberg::IPtr<HostContext> host_;
    Steinberg::IPluginFactory* factory_ = nullptr;
    FactoryRecord factoryInfo_;
    std::vector<ClassRecord> classes_;
    Steinberg::tresult hostContextResult_ = Steinberg::kNotImplemented;
};

std::string formatClassId(const std::array<std::uint8_t, 16>& cid);

}  // namespace veyra::harness
