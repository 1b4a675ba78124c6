#pragma once

// Shared pieces of the fuzz targets: the check that hands a broken
// invariant to libFuzzer, the plug-in objects built in-process, and host
// objects filled from the fuzzer's bytes.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <span>
#include <vector>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/smartpointer.h"
#include "shell/controller/controller.h"
#include "shell/processor/processor.h"
#include "tools/harness/host_message.h"

namespace veyra::fuzz {

// A broken invariant is a crash for libFuzzer to report and minimise.
inline void require(bool condition) {
    if (!condition) __builtin_trap();
}

// One processor, set up at 48 kHz for stereo blocks of up to 64 samples and
// active, for the whole fuzzing run.
kest::Processor& processor();
// One initialized controller for the whole run.
kest::Controller& controller();

// Plays one block of fuzzed input (non-finite samples included) and
// requires a finite, bounded output from an accepted block.
void playBlock(FuzzedDataProvider& in);

// The processor's and the controller's saved states (240 bytes each when
// they save at all).
std::vector<std::uint8_t> processorState();
std::vector<std::uint8_t> controllerState();

// A message whose id and attributes come from the input: mostly the
// protocol's own ids and names, so that the fuzzer reaches the handlers
// behind them, sometimes anything at all.
Steinberg::IPtr<harness::HostMessage> fuzzedMessage(FuzzedDataProvider& in);

// A display packet: a valid one with fuzzed patches laid over it, so that
// the checks behind the first ones are reached too.
std::vector<std::uint8_t> fuzzedPacket(FuzzedDataProvider& in);

// An in-memory stream over fixed bytes.
class MemoryStream final : public Steinberg::IBStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64, Steinberg::int32, Steinberg::int64*) override {
        return Steinberg::kNotImplemented;
    }
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override {
        if (obj) *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

}  // namespace veyra::fuzz
