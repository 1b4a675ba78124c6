/*
 * Builds the processor and controller under test once per process and turns the fuzzer's bytes
 * into audio blocks, host messages and display packets for them. Draws come from one provider in
 * sequence, so adding, removing or reordering a draw changes what a stored input means. Message
 * building calls the packet builder for some binary attributes, and the state helpers save through
 * MemoryStream to get plain bytes that can be compared. Both objects persist, so the effects of
 * one input reach the next.
 */
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "params/parameter_catalogue.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "shell/protocol/message_ids.h"
#include "shell/protocol/spectrum_packet.h"

namespace veyra::fuzz {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Shared by the processor's setup, the buffer sizes and the largest block drawn, so a block cannot
// exceed what the processor was told to expect.
constexpr int32 kMaxBlock = 64;
// Input peaks at 1; Input Trim and Trim allow 126 times that, delta and
// mid/side at most double it.
constexpr float kOutputBound = 256.0f;

const char* const kMessageIds[] = {kest::kRawEditMessage,     kest::kSpectrumEnableMessage, kest::kRawSnapshotMessage,
                                   "DataExchangeQueueOpened", "DataExchange",               "DataExchangeQueueClosed",
                                   "TextMessage"};
// Name, message id and value type are drawn independently, so a known name can turn up under
// another id or with an unexpected type.
const char* const kAttributeNames[] = {kest::kAttrIndex,  kest::kAttrRawBits, kest::kAttrEnabled, kest::kAttrRawValues,
                                       "UserContextID",   "BlockSize",        "Data",             "Text"};
// Values at the edges of what the handlers check.
const std::int64_t kIntegers[] = {0,
                                  1,
                                  -1,
                                  56,
                                  57,
                                  std::int64_t{1} << 32,
                                  (std::int64_t{1} << 32) - 1,
                                  0x4B455354,
                                  27927,
                                  27928,
                                  std::numeric_limits<std::int64_t>::min(),
                                  std::numeric_limits<std::int64_t>::max()};

}  // namespace

// Built on the first call and not deleted, so no destructor runs at exit. The steps follow the VST
// 3 order of initialize, set up, activate, then start processing; a refused step traps at once.
kest::Processor& processor() {
    static kest::Processor* instance = [] {
        auto* p = new kest::Processor();
        require(p->initialize(nullptr) == kResultOk);
        ProcessSetup setup{kRealtime, kSample32, kMaxBlock, 48000.0};
        require(p->setupProcessing(setup) == kResultOk);
        require(p->setActive(true) == kResultOk);
        require(p->setProcessing(true) == kResultOk);
        return p;
    }();
    return *instance;
}

kest::Controller& controller() {
    static kest::Controller* instance = [] {
        auto* c = new kest::Controller();
        require(c->initialize(nullptr) == kResultOk);
        return c;
    }();
    return *instance;
}

void playBlock(FuzzedDataProvider& in) {
    static std::array<std::array<float, kMaxBlock>, 2> input{};
    static std::array<std::array<float, kMaxBlock>, 2> output{};
    const int32 n = in.ConsumeIntegralInRange<int32>(0, kMaxBlock);
    const float special[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1.0f, -1.0f, 0.0f};
    for (auto& channel : input) {
        for (int32 i = 0; i < n; ++i) {
            // Bytes 0 to 5 pick a special value; the rest map linearly to below 1: 6 gives
            // -0.953125, 128 gives 0 and 255 gives 0.9921875.
            const auto pick = in.ConsumeIntegral<std::uint8_t>();
            channel[static_cast<std::size_t>(i)] =
                pick < std::size(special) ? special[pick] : static_cast<float>(pick) / 128.0f - 1.0f;
        }
    }
    float* inputs[] = {input[0].data(), input[1].data()};
    float* outputs[] = {output[0].data(), output[1].data()};
    AudioBusBuffers inBus{};
    inBus.numChannels = 2;
    inBus.channelBuffers32 = inputs;
    AudioBusBuffers outBus{};
    outBus.numChannels = 2;
    outBus.channelBuffers32 = outputs;
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = n;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    if (processor().process(data) != kResultOk) return;
    for (const auto& channel : output)
        for (int32 i = 0; i < n; ++i) {
            const float v = channel[static_cast<std::size_t>(i)];
            // The largest gain reckoned for the bound is 126 times 2, or 252, which leaves a
            // little room under 256.
            require(std::isfinite(v) && std::fabs(v) < kOutputBound);
        }
}

std::vector<std::uint8_t> processorState() {
    MemoryStream stream;
    if (processor().getState(&stream) != kResultOk) return {};
    return stream.bytes();
}

std::vector<std::uint8_t> controllerState() {
    MemoryStream stream;
    if (controller().getState(&stream) != kResultOk) return {};
    return stream.bytes();
}

IPtr<harness::HostMessage> fuzzedMessage(FuzzedDataProvider& in) {
    // Passing false adopts the reference that comes with new; adding a second one would keep the
    // message from being freed.
    IPtr<harness::HostMessage> message(new harness::HostMessage, false);
    // Nine of the ten values take a known id; the tenth leads to a random string or to no id being
    // set. Exhausted input lands in that last case and adds no attributes.
    if (in.ConsumeIntegralInRange<int>(0, 9) > 0) {
        message->setMessageID(kMessageIds[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kMessageIds) - 1)]);
    } else if (in.ConsumeBool()) {
        message->setMessageID(in.ConsumeRandomLengthString(32).c_str());
    }
    auto& attributes = message->attributeList();
    for (int count = in.ConsumeIntegralInRange<int>(0, 5); count > 0; --count) {
        std::string name = in.ConsumeIntegralInRange<int>(0, 9) > 0
                               ? kAttributeNames[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kAttributeNames) - 1)]
                               : in.ConsumeRandomLengthString(16);
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0:
            attributes.setInt(name.c_str(), kIntegers[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kIntegers) - 1)]);
            break;
        case 1:
            attributes.setInt(name.c_str(), in.ConsumeIntegral<std::int64_t>());
            break;
        case 2:
            attributes.setFloat(name.c_str(), in.ConsumeFloatingPoint<double>());
            break;
        case 3: {
            std::u16string text;
            // Units are arbitrary, so unpaired surrogates occur, and a zero unit ends the text
            // early because only a pointer is passed on.
            for (int k = in.ConsumeIntegralInRange<int>(0, 40); k > 0; --k) text.push_back(in.ConsumeIntegral<char16_t>());
            attributes.setString(name.c_str(), text.c_str());
            break;
        }
        case 4: {
            // Raw values: 57 floats of a valid state, some of them replaced.
            std::vector<std::uint8_t> bytes(sizeof(float) * kest::kParameterCount);
            std::memcpy(bytes.data(), kest::factory_raw_state(), bytes.size());
            for (int k = in.ConsumeIntegralInRange<int>(0, 4); k > 0; --k) {
                const auto at = in.ConsumeIntegralInRange<std::size_t>(0, kest::kParameterCount - 1);
                // Any bit pattern may land here, NaN and infinity included; an index drawn twice
                // keeps the later bits.
                const auto bits = in.ConsumeIntegral<std::uint32_t>();
                std::memcpy(bytes.data() + at * sizeof(float), &bits, sizeof bits);
            }
            // Half the time the full 228 bytes stay; otherwise the length is 0 to 300, which cuts
            // floats off, possibly mid-value, or pads with zero bytes.
            bytes.resize(in.ConsumeBool() ? bytes.size() : in.ConsumeIntegralInRange<std::size_t>(0, 300));
            attributes.setBinary(name.c_str(), bytes.data(), static_cast<uint32>(bytes.size()));
            break;
        }
        default: {
            const auto bytes = in.ConsumeBool() ? fuzzedPacket(in) : in.ConsumeBytes<std::uint8_t>(
                                                                         in.ConsumeIntegralInRange<std::size_t>(0, 64));
            attributes.setBinary(name.c_str(), bytes.data(), static_cast<uint32>(bytes.size()));
            break;
        }
        }
    }
    return message;
}

std::vector<std::uint8_t> fuzzedPacket(FuzzedDataProvider& in) {
    kest::SpectrumPacket p{};
    p.version = 1;
    p.flags = kest::SpectrumPacket::kRawValid | kest::SpectrumPacket::kDisplayValid | kest::SpectrumPacket::kPeakValid;
    p.binCount = kest::kDisplayBins;
    p.channelCount = 2;
    p.sequence = 1;
    p.sampleRate = 48000.0;
    std::memcpy(p.raw, kest::factory_raw_state(), sizeof(p.raw));
    p.peak[0] = 0.5f;
    p.peak[1] = 0.25f;
    for (std::size_t i = 0; i < kest::kDisplayBins; ++i) {
        p.frequency[i] = 50.0f + 26.0f * static_cast<float>(i);
        for (std::size_t c = 0; c < 2; ++c) {
            // The two figures agree: a reduction of 1.5 dB is a gain of 10^(-1.5/20), about 0.841.
            p.reductionDb[c][i] = 1.5f;
            p.gain[c][i] = 0.84f;
        }
    }
    std::vector<std::uint8_t> bytes(sizeof p);
    std::memcpy(bytes.data(), &p, sizeof p);
    for (int count = in.ConsumeIntegralInRange<int>(0, 8); count > 0; --count) {
        // Mostly the header, the state and the start of each array.
        const std::size_t regions[] = {0, 32, 260, 280, 3352, 9496, 15640, 21784};
        // Half the patches start within 64 bytes of a listed offset, for example 3352 to 3415; the
        // others start anywhere in the packet.
        const std::size_t at = in.ConsumeBool()
                                   ? regions[in.ConsumeIntegralInRange<std::size_t>(0, std::size(regions) - 1)] +
                                         in.ConsumeIntegralInRange<std::size_t>(0, 63)
                                   : in.ConsumeIntegralInRange<std::size_t>(0, bytes.size() - 1);
        const auto patch = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(1, 8));
        // A patch near the end is clipped to the packet: starting at the last byte, it writes one
        // byte.
        for (std::size_t k = 0; k < patch.size() && at + k < bytes.size(); ++k) bytes[at + k] = patch[k];
    }
    // One value in eight changes the length, to anything from empty to 64 bytes over, with the
    // extra bytes zero. An exhausted input draws 0 twice and so returns an empty packet, which
    // callers must allow for.
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) bytes.resize(in.ConsumeIntegralInRange<std::size_t>(0, bytes.size() + 64));
    return bytes;
}

tresult PLUGIN_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (!buffer || numBytes < 0) return kInvalidArgument;
    // The subtraction cannot wrap because position_ stays at or below the size: read advances by
    // no more than what is left, write by what it adds. With 4 bytes left, a request for 8 yields
    // 4 and still succeeds, so the count is what reveals the end.
    const std::size_t n = std::min(static_cast<std::size_t>(numBytes), bytes_.size() - position_);
    if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    if (numBytesRead) *numBytesRead = static_cast<int32>(n);
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (!buffer || numBytes < 0) return kInvalidArgument;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    // In a stream that started empty and is only written to, the position is at the end, so writes
    // append in order.
    bytes_.insert(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), bytes, bytes + numBytes);
    position_ += static_cast<std::size_t>(numBytes);
    if (numBytesWritten) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell(int64* pos) {
    if (!pos) return kInvalidArgument;
    *pos = static_cast<int64>(position_);
    return kResultOk;
}

}  // namespace veyra::fuzz
