// The saved state through a hostile host stream into the processor and the
// controller. Input: two little-endian bytes giving the stream's length,
// that many bytes of stream content, then a script of how the stream
// answers each read (short reads, errors, counts it never delivered).
//
// Either the state is taken exactly as the stream's first 240 bytes, or
// nothing changes.
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "params/state_block.h"

namespace {

using namespace Steinberg;
using veyra::fuzz::require;

class HostileStream final : public IBStream {
public:
    HostileStream(std::span<const std::uint8_t> content, std::span<const std::uint8_t> script)
        : content_(content), script_(script.data(), script.size()) {}

    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override {
        if (!buffer || numBytes < 0) return kInvalidArgument;
        const auto left = static_cast<int32>(content_.size() - position_);
        const int32 honest = std::min(numBytes, left);
        int32 count = honest;
        tresult result = honest == numBytes ? kResultOk : kResultFalse;
        switch (script_.ConsumeIntegralInRange<int>(0, 7)) {
        case 1:  // a short read, as pipes and network streams give
            count = script_.ConsumeIntegralInRange<int32>(0, honest);
            result = script_.ConsumeBool() ? kResultOk : kResultFalse;
            break;
        case 2:  // a failure, with or without bytes
            count = script_.ConsumeBool() ? honest : 0;
            result = script_.ConsumeBool() ? kInternalError : kNotImplemented;
            break;
        case 3:  // a count beyond what was asked (nothing beyond is copied)
            std::memcpy(buffer, content_.data() + position_, static_cast<std::size_t>(honest));
            position_ += static_cast<std::size_t>(honest);
            if (numBytesRead) *numBytesRead = numBytes + script_.ConsumeIntegralInRange<int32>(1, 1000);
            return kResultOk;
        case 4:  // a negative count
            if (numBytesRead) *numBytesRead = -script_.ConsumeIntegralInRange<int32>(1, 1 << 30);
            return kResultOk;
        case 5:  // no count at all
            return kResultOk;
        default:
            break;
        }
        std::memcpy(buffer, content_.data() + position_, static_cast<std::size_t>(count));
        position_ += static_cast<std::size_t>(count);
        if (numBytesRead) *numBytesRead = count;
        return result;
    }
    tresult PLUGIN_API write(void*, int32, int32*) override { return kNotImplemented; }
    tresult PLUGIN_API seek(int64, int32, int64*) override { return kNotImplemented; }
    tresult PLUGIN_API tell(int64*) override { return kNotImplemented; }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        if (obj) *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    std::span<const std::uint8_t> content_;
    std::size_t position_ = 0;
    FuzzedDataProvider script_;
};

// Takes the state through `set` and checks the all-or-nothing rule with `get`.
template <typename Set, typename Get>
void restore(std::span<const std::uint8_t> content, std::span<const std::uint8_t> script, Set&& set, Get&& get) {
    const std::vector<std::uint8_t> before = get();
    require(before.size() == veyra::kest::kStateBlockSize);
    HostileStream stream(content, script);
    const tresult result = set(&stream);
    const std::vector<std::uint8_t> after = get();
    if (result == kResultOk) {
        require(content.size() >= veyra::kest::kStateBlockSize);
        require(std::equal(after.begin(), after.end(), content.begin()) &&
                after.size() == veyra::kest::kStateBlockSize);
    } else {
        require(after == before);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t length = std::min<std::size_t>(data[0] | (std::size_t{data[1]} << 8), size - 2);
    const std::span<const std::uint8_t> content(data + 2, length);
    const std::span<const std::uint8_t> script(data + 2 + length, size - 2 - length);
    using namespace veyra::fuzz;
    restore(content, script, [](IBStream* s) { return processor().setState(s); }, processorState);
    restore(content, script, [](IBStream* s) { return controller().setComponentState(s); }, controllerState);
    restore(content, script, [](IBStream* s) { return controller().setState(s); }, controllerState);
    return 0;
}
