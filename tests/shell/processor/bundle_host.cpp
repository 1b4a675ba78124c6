/*
 * Carries the steps the processor tests share: load the bundle, bring an instance into processing,
 * feed it signals or parameter changes, and read back audio, state and packets. Edits and
 * automation are only queued and act on the next process call, so a test sends them before it
 * renders. The state codec is written out by hand here, so that an error in the plug-in's own
 * reader cannot hide itself. The signal helpers are pure functions and repeat exactly for equal
 * arguments.
 */
#include "bundle_host.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "params/normalized_mapping.h"
#include "shell/protocol/message_ids.h"
#include "tools/harness/harness_error.h"

namespace veyra::kest::testing {

using namespace Steinberg;
using namespace Steinberg::Vst;

// The false keeps IPtr from adding a reference, so the pointer takes over the one that new created
// and releases it at the end.
std::shared_ptr<harness::PluginModule> loadBundle(harness::HostContextOptions options) {
    return harness::PluginModule::load(VEYRA_PLUGIN_BINARY,
                                       IPtr<harness::HostContext>(new harness::HostContext(options), false));
}

// The order follows the VST 3 life cycle: buses are arranged while inactive, set-up comes before
// activation, and processing starts last. The output uses the main input's arrangement, so the two
// always match.
std::unique_ptr<harness::PluginInstance> startInstance(const std::shared_ptr<harness::PluginModule>& module,
                                                       const HostSetup& setup,
                                                       const harness::InstanceOptions& options) {
    auto instance = harness::PluginInstance::create(module, options);
    SpeakerArrangement in[] = {setup.main, setup.sidechain};
    SpeakerArrangement out[] = {setup.main};
    if (instance->setBusArrangements(in, out) != kResultOk) throw harness::HarnessError("layout refused");
    // The sidechain is off by default, as hosts leave it until a user routes one.
    instance->activateBus(kInput, 1, true);
    ProcessSetup processSetup{setup.processMode, kSample32, setup.maxBlock, setup.sampleRate};
    if (instance->setupProcessing(processSetup) != kResultOk) throw harness::HarnessError("set-up refused");
    if (instance->setActive(true) != kResultOk) throw harness::HarnessError("activation refused");
    if (instance->setProcessing(true) != kResultOk) throw harness::HarnessError("processing refused");
    return instance;
}

// Takes 64-bit integers as the message does, so a test can also send an index or a bit pattern
// that no valid edit would hold.
tresult sendRawEditBits(harness::PluginInstance& instance, std::int64_t index, std::int64_t bits) {
    return instance.sendToProcessor(kRawEditMessage, {{kAttrIndex, index}, {kAttrRawBits, bits}});
}

// The float's bits pass through an unsigned type, so widening fills with zeros: -1.0f is
// 0xBF800000 and is sent as 3212836864, not as a negative number.
tresult sendRawEdit(harness::PluginInstance& instance, std::size_t index, float raw) {
    return sendRawEditBits(instance, static_cast<std::int64_t>(index),
                           static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(raw)));
}

tresult enableSpectrum(harness::PluginInstance& instance, bool on) {
    return instance.sendToProcessor(kSpectrumEnableMessage, {{kAttrEnabled, std::int64_t{on ? 1 : 0}}});
}

// The point takes the same route as host automation, through the normalized value, whereas
// sendRawEdit carries the raw bits themselves.
void automate(harness::PluginInstance& instance, std::size_t index, float raw, int32 offset) {
    double normalized = 0.0;
    if (!raw_to_normalized(index, raw, normalized)) throw std::invalid_argument("no such raw value");
    instance.inputChanges().addPoint(static_cast<ParamID>(1000 + index), offset, normalized);
}

// The block size must be positive, or the loop would not advance, and no larger than the maximum
// given at set-up. The last block may be shorter: 1000 samples in blocks of 512 run as 512 and
// 488. All channels, the sidechain's included, must be as long as the first main channel.
Channels render(harness::PluginInstance& instance, const Channels& main, int32 block, const Channels* sidechain) {
    const std::size_t length = main.empty() ? 0 : main[0].size();
    Channels out(static_cast<std::size_t>(instance.outputChannels(0)), std::vector<float>(length, 0.0f));
    for (std::size_t at = 0; at < length; at += static_cast<std::size_t>(block)) {
        const std::size_t n = std::min(length - at, static_cast<std::size_t>(block));
        const auto copyIn = [&](int32 bus, const Channels& source) {
            for (int32 c = 0; c < instance.inputChannels(bus); ++c) {
                // A source with fewer channels than the bus repeats its last one, so a mono signal
                // feeds both sides of a stereo bus.
                const auto& from = source[std::min(static_cast<std::size_t>(c), source.size() - 1)];
                std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(at), n, instance.input(bus, c).begin());
            }
        };
        copyIn(0, main);
        if (sidechain) copyIn(1, *sidechain);
        if (instance.process(static_cast<int32>(n)) != kResultOk)
            throw harness::HarnessError("block at " + std::to_string(at) + " refused");
        // Copied out after each block, before the next process call reuses the instance's buffers.
        for (std::size_t c = 0; c < out.size(); ++c)
            std::copy_n(instance.output(0, static_cast<int32>(c)).begin(), n,
                        out[c].begin() + static_cast<std::ptrdiff_t>(at));
    }
    return out;
}

namespace {

// Builds the word from single bytes, so the result does not depend on the machine's byte order.
// Widening before the shift keeps a high top byte from overflowing a signed int.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

// Checks the layout only: size, tag, version 1 and parameter count. The values are not
// range-checked, so a NaN would come back as it is.
std::optional<RawState> decodeState(const std::vector<std::uint8_t>& bytes) {
    // The size is tested first, which keeps this and the later reads inside the buffer.
    if (bytes.size() != 240 || std::memcmp(bytes.data(), "KEST", 4) != 0) return std::nullopt;
    if (le32(bytes.data() + 4) != 1 || le32(bytes.data() + 8) != kParameterCount) return std::nullopt;
    RawState values{};
    // Values follow the 12-byte header, so index 4 is read from byte 28.
    for (std::size_t i = 0; i < kParameterCount; ++i) values[i] = std::bit_cast<float>(le32(bytes.data() + 12 + 4 * i));
    return values;
}

std::vector<std::uint8_t> encodeState(const RawState& values) {
    std::vector<std::uint8_t> bytes{'K', 'E', 'S', 'T'};
    const auto put = [&](std::uint32_t word) {
        // Low byte first, matching le32: the version 1 is written as 01 00 00 00.
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(word >> shift));
    };
    put(1);
    put(static_cast<std::uint32_t>(kParameterCount));
    for (float v : values) put(std::bit_cast<std::uint32_t>(v));
    return bytes;
}

RawState processorRaw(harness::PluginInstance& instance) {
    const auto bytes = instance.processorState();
    if (!bytes) throw harness::HarnessError("getState refused");
    const auto values = decodeState(*bytes);
    if (!values) throw harness::HarnessError("state block malformed");
    return *values;
}

std::vector<SpectrumPacket> sentPackets(harness::PluginInstance& instance) {
    std::vector<SpectrumPacket> packets;
    for (const auto& message : instance.messages().recorded()) {
        if (message.direction != harness::MessageDirection::toController || message.id != "DataExchange") continue;
        const auto* data = message.binary("Data");
        // A block may be longer than a packet, and the rest is ignored. Shorter ones are skipped,
        // as the copy below reads a full packet.
        if (!data || data->size() < sizeof(SpectrumPacket)) continue;
        SpectrumPacket packet;
        std::memcpy(&packet, data->data(), sizeof packet);
        packets.push_back(packet);
    }
    return packets;
}

std::size_t peakIndex(const std::vector<float>& samples) {
    std::size_t best = 0;
    // The strict comparison keeps the first of several equal peaks. An empty signal gives 0.
    for (std::size_t i = 1; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > std::fabs(samples[best])) best = i;
    return best;
}

float maxAbsDifference(const std::vector<float>& a, const std::vector<float>& b, std::size_t from) {
    float worst = 0.0f;
    // Only the part both signals share is compared, so with no overlap the result is 0.
    for (std::size_t i = from; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

std::vector<float> impulse(std::size_t length, std::size_t at, float height) {
    std::vector<float> x(length, 0.0f);
    // A position past the end gives silence.
    if (at < length) x[at] = height;
    return x;
}

std::vector<float> noise(std::size_t length, std::uint32_t seed, float amplitude) {
    std::vector<float> x(length);
    // The multiplication moves neighbouring seeds, such as 50 and 51, far apart. The arithmetic
    // wraps at 32 bits.
    std::uint32_t state = seed * 2654435761u + 1u;
    for (auto& v : x) {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly. Dividing by 2^23 gives 0 up to just under 2, so
        // samples run from -amplitude to just below +amplitude.
        v = amplitude * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

std::vector<float> sine(std::size_t length, double hz, double rate, float amplitude) {
    std::vector<float> x(length);
    // The phase comes from the index each time and is not accumulated, so rounding errors do not
    // build up over long signals.
    for (std::size_t i = 0; i < length; ++i)
        x[i] = amplitude * static_cast<float>(std::sin(2.0 * 3.141592653589793 * hz * static_cast<double>(i) / rate));
    return x;
}

// Keeps the length and drops the tail: 1, 2, 3, 4 delayed by 1 becomes 0, 1, 2, 3. A delay of the
// full length or more gives silence.
std::vector<float> delayed(const std::vector<float>& x, std::size_t by) {
    std::vector<float> y(x.size(), 0.0f);
    for (std::size_t i = by; i < x.size(); ++i) y[i] = x[i - by];
    return y;
}

}  // namespace veyra::kest::testing
