#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pluginterfaces/base/ibstream.h"

namespace veyra::kest::testing {

// An in-memory IBStream whose misbehaviour is scripted: short transfers,
// failing result codes, bogus counts. Not reference counted (lives on the
// test's stack).
class FakeStream : public Steinberg::IBStream {
public:
    // Bytes delivered by read; bytes accepted by write are appended to `written`.
    std::vector<std::uint8_t> source;
    std::vector<std::uint8_t> written;

    // Largest transfer per call (0 = no limit).
    Steinberg::int32 chunk = 0;
    // Result code of every read that delivers fewer bytes than asked (many
    // hosts' streams say kResultFalse then).
    Steinberg::tresult short_read_result = Steinberg::kResultOk;

    // From call number `fail_from_call` (1-based, 0 = never) on, each call
    // returns `failure_result` and reports `failure_count`.
    int fail_from_call = 0;
    Steinberg::tresult failure_result = Steinberg::kInternalError;
    Steinberg::int32 failure_count = 0;
    // Leave the count argument unwritten on every call.
    bool skip_count = false;

    int read_calls = 0;
    int write_calls = 0;

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes,
                                       Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64, Steinberg::int32,
                                       Steinberg::int64*) override {
        return Steinberg::kNotImplemented;
    }
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64*) override {
        return Steinberg::kNotImplemented;
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::size_t read_position_ = 0;
    bool scripted_failure(int call, Steinberg::int32* count, Steinberg::tresult& result) const;
};

}  // namespace veyra::kest::testing
