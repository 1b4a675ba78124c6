#pragma once

#include "tools/harness/run_loop.h"

#include <pluginterfaces/vst/ivsthostapplication.h>

#include <atomic>
#include <string>

namespace veyra::harness {

struct HostContextOptions {
    std::string name = "Veyra Harness";
    // Off: queryInterface refuses IRunLoop, as on a host without one.
    bool offerRunLoop = true;
};

// What the plug-in gets as host context in initialize() and in the
// factory's setHostContext(): host name, message and attribute-list
// allocation, and (optionally) the Linux run loop.
class HostContext final : public Steinberg::Vst::IHostApplication {
public:
    explicit HostContext(HostContextOptions options = {});

    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    RunLoop& runLoop() { return runLoop_; }
    bool offersRunLoop() const { return options_.offerRunLoop; }
    std::size_t pumpRunLoop() { return runLoop_.pump(); }
    std::uint64_t messagesAllocated() const { return messagesAllocated_.load(); }

private:
    ~HostContext() = default;

    std::atomic<Steinberg::uint32> refCount_{1};
    HostContextOptions options_;
    RunLoop runLoop_;
    std::atomic<std::uint64_t> messagesAllocated_{0};
};

}  // namespace veyra::harness
