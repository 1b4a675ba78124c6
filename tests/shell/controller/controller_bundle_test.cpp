// The controller inside the built bundle, driven by the host harness with
// the processor connected as a host connects it.
#include <array>
#include <cstring>
#include <optional>

#include <gtest/gtest.h>

#include "packet_builder.h"
#include "params/normalized_mapping.h"
#include "params/parameter_catalogue.h"
#include "params/state_block.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "shell/protocol/message_ids.h"
#include "tools/harness/host_message.h"
#include "tools/harness/plugin_instance.h"

#ifdef VEYRA_PLUGIN_BINARY

namespace veyra::kest::testing {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Drives the controller of the built plug-in binary through the host harness and judges it by what
// comes back over the host's calls. The suite loads the module once, and each test makes its own
// instance from it with message recording on. State goes in as blocks encoded from raw values and
// is compared byte for byte on the way out, while expected normalized values are computed here
// with raw_to_normalized. Packets reach the controller either from the processor while audio runs
// or as hand-built messages through deliverToController.
class ControllerBundleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The false makes IPtr take over the new context's reference without adding one of its
        // own.
        module_ = harness::PluginModule::load(VEYRA_PLUGIN_BINARY, IPtr<harness::HostContext>(new harness::HostContext, false));
    }
    static void TearDownTestSuite() { module_.reset(); }

    std::unique_ptr<harness::PluginInstance> create() {
        harness::InstanceOptions options;
        // The packet test reads the recorded messages back, so recording has to be chosen before
        // the instance exists.
        options.recordMessages = true;
        return harness::PluginInstance::create(module_, options);
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. Refused values
    // therefore fail the test but still give back a full-sized block.
    static std::vector<std::uint8_t> block(const RawState& values) {
        std::array<std::uint8_t, kStateBlockSize> bytes{};
        EXPECT_TRUE(encode_state_bytes(values, bytes));
        return {bytes.begin(), bytes.end()};
    }

    static RawState factory() {
        RawState values{};
        std::memcpy(values.data(), factory_raw_state(), sizeof(float) * kParameterCount);
        return values;
    }

    // Hands a message to the controller's connection point as the host's
    // message delivery does.
    static tresult deliverToController(harness::PluginInstance& instance, const char* id,
                                       const std::map<std::string, harness::AttributeValue>& attributes) {
        // A successful query hands over a reference, which the release after notify gives back.
        IConnectionPoint* point = nullptr;
        if (instance.controller()->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&point)) != kResultOk)
            return kNoInterface;
        IPtr<harness::HostMessage> message(new harness::HostMessage, false);
        message->setMessageID(id);
        for (const auto& [name, value] : attributes) {
            // Integers and byte blocks are the two kinds copied. An attribute holding any other
            // alternative is skipped without an error, so a new kind needs its own branch here.
            if (const auto* integer = std::get_if<std::int64_t>(&value))
                message->attributeList().setInt(name.c_str(), *integer);
            else if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&value))
                message->attributeList().setBinary(name.c_str(), bytes->data(), static_cast<uint32>(bytes->size()));
        }
        const tresult result = point->notify(message);
        point->release();
        return result;
    }

    static inline std::shared_ptr<harness::PluginModule> module_;
};

TEST_F(ControllerBundleTest, ProcessorStateReachesTheControllerBitExact) {
    auto instance = create();
    RawState values = factory();
    // Every parameter away from its factory value, some of them at values the
    // normalized mapping cannot reproduce.
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        // The targets run from 0.30 to 0.36 in a cycle of seven, so index 9 gives 9 % 7 = 2 and
        // 0.32. Stepped parameters land on a step, which is why the raw result is stored and not
        // the target.
        float raw = 0.0f;
        ASSERT_TRUE(normalized_to_raw(i, 0.3 + 0.01 * static_cast<double>(i % 7), raw));
        values[i] = raw;
    }
    // These three are written as raw floats, past the mapping. A side that kept just the
    // normalized value would give back different bits and fail the block comparison.
    values[param::kLowCutFreq] = 1234.5679f;
    values[param::kDepth] = -17.999998f;
    values[param::kMix] = 0.1f;

    const auto bytes = block(values);
    ASSERT_EQ(instance->setProcessorState(bytes), kResultOk);
    const auto saved = instance->processorState();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, bytes);
    // The controller gets the bytes the processor saved, not the ones the test built, so the whole
    // save and load path is covered.
    ASSERT_EQ(instance->setControllerComponentState(*saved), kResultOk);
    EXPECT_EQ(instance->controllerState(), saved);

    for (std::size_t i = 0; i < kParameterCount; ++i) {
        double n = 0.0;
        ASSERT_TRUE(raw_to_normalized(i, values[i], n));
        // Exact equality of doubles is fair because both sides convert the same raw float. Host
        // ids are the index plus 1000.
        EXPECT_EQ(instance->paramNormalized(static_cast<ParamID>(1000 + i)), n) << i;
    }
}

TEST_F(ControllerBundleTest, ValueTextRoundTripsForEveryParameter) {
    auto instance = create();
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        const auto id = static_cast<ParamID>(1000 + i);
        for (int step = 0; step <= 20; ++step) {
            // Gives 21 evenly spaced positions including both ends: step 0 is 0.0, step 13 is 0.65
            // and step 20 is 1.0.
            const double normalized = step / 20.0;
            SCOPED_TRACE(::testing::Message() << "id " << id << " at " << normalized);
            const std::optional<std::string> text = instance->paramStringByValue(id, normalized);
            ASSERT_TRUE(text.has_value());
            ASSERT_FALSE(text->empty());
            const std::optional<double> parsed = instance->paramValueByString(id, *text);
            ASSERT_TRUE(parsed.has_value());
            // The parsed value may differ from the one that was formatted, since text rounds. What
            // must hold is that formatting it again gives the same text.
            EXPECT_EQ(instance->paramStringByValue(id, *parsed), text);
            // The text pins the raw value to the precision it shows; stepped
            // parameters come back on the same step.
            const ParameterDescriptor& d = parameter_descriptor(i);
            // A step of 0 marks a parameter without steps, for which the text comparison above is
            // the whole check.
            if (d.step != 0.0f) {
                float a = 0.0f, b = 0.0f;
                ASSERT_TRUE(normalized_to_raw(i, normalized, a));
                ASSERT_TRUE(normalized_to_raw(i, *parsed, b));
                EXPECT_EQ(a, b);
            }
        }
    }
    // Valid ids run from 1000 to 1056, so 999 and 1057 are the nearest ones outside at each end.
    EXPECT_FALSE(instance->paramStringByValue(999, 0.5).has_value());
    EXPECT_FALSE(instance->paramStringByValue(1057, 0.5).has_value());
    EXPECT_FALSE(instance->paramValueByString(1057, "1").has_value());
}

TEST_F(ControllerBundleTest, PacketsFromRunningAudioDriveTheHostParameters) {
    auto instance = create();
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    // The order matters: setup comes before activation, and activation before processing.
    ASSERT_EQ(instance->setupProcessing(setup), kResultOk);
    ASSERT_EQ(instance->setActive(true), kResultOk);
    ASSERT_EQ(instance->setProcessing(true), kResultOk);
    ASSERT_EQ(instance->sendToProcessor(kSpectrumEnableMessage, {{kAttrEnabled, std::int64_t{1}}}), kResultOk);

    // A state restored into the processor alone: only packets tell the controller.
    RawState restored = factory();
    restored[param::kMix] = 61.0f;
    restored[param::kDepth] = -2.5f;
    ASSERT_EQ(instance->setProcessorState(block(restored)), kResultOk);

    // Ten blocks of 512 are 5120 samples, and at one packet per 800 samples that makes about six.
    // The test asks for five, which leaves room for one still in progress.
    for (int b = 0; b < 10; ++b) {
        auto left = instance->input(0, 0);
        auto right = instance->input(0, 1);
        // The sign flips every 32 samples, a square wave of 48000 / 64 = 750 Hz, the same in both
        // channels.
        for (std::size_t i = 0; i < left.size(); ++i) left[i] = right[i] = (i % 64 < 32) ? 0.2f : -0.2f;
        ASSERT_EQ(instance->process(512), kResultOk);
        // Packets are delivered from the host's timers, so without this call none would arrive
        // during the loop.
        instance->pumpRunLoop();
    }

    std::vector<SpectrumPacket> packets;
    for (const auto& m : instance->messages().recorded()) {
        if (m.direction != harness::MessageDirection::toController || m.id != "DataExchange") continue;
        const auto* data = m.binary("Data");
        ASSERT_NE(data, nullptr);
        // packetOf needs a whole packet, so the size is asserted first. A larger block is
        // accepted.
        ASSERT_GE(data->size(), kSpectrumPacketSize);
        packets.push_back(packetOf(*data));
    }
    ASSERT_GE(packets.size(), 5u) << "one packet per 800 samples";
    // The first packet's flags are 5, binary 101, and the last one's 7, binary 111, so the bit
    // worth 2 must be set by the end of the run.
    EXPECT_EQ(packets.front().flags, 5u);
    EXPECT_EQ(packets.back().flags, 7u);
    EXPECT_EQ(packets.back().binCount, 768u);

    double mix = 0.0, depth = 0.0;
    ASSERT_TRUE(raw_to_normalized(param::kMix, 61.0f, mix));
    ASSERT_TRUE(raw_to_normalized(param::kDepth, -2.5f, depth));
    EXPECT_EQ(instance->paramNormalized(1000 + param::kMix), mix);
    EXPECT_EQ(instance->paramNormalized(1000 + param::kDepth), depth);
    // Compares the whole block, so the other parameters must match the restored state too, and Mix
    // and Depth must hold their exact raw values.
    EXPECT_EQ(instance->controllerState(), block(restored));
}

TEST_F(ControllerBundleTest, MalformedPacketsThroughTheMessageFallbackChangeNothing) {
    auto instance = create();
    const std::int64_t kest = kSpectrumUserContext;
    // The queue is announced before any data, with the same user context that every later packet
    // names.
    ASSERT_EQ(deliverToController(*instance, "DataExchangeQueueOpened",
                                  {{"UserContextID", kest}, {"BlockSize", std::int64_t{kSpectrumPacketSize}}}),
              kResultOk);
    const ParamID depthId = 1000 + param::kDepth;
    const auto send = [&](const SpectrumPacket& packet) {
        return deliverToController(*instance, "DataExchange", {{"UserContextID", kest}, {"Data", bytesOf(packet)}});
    };

    // A good packet goes first. It proves that this route works and sets Depth to 4, a value none
    // of the bad packets carries.
    ASSERT_EQ(send(validPacket(1, 4.0f)), kResultOk);
    double expected = 0.0;
    ASSERT_TRUE(raw_to_normalized(param::kDepth, 4.0f, expected));
    ASSERT_EQ(instance->paramNormalized(depthId), expected);

    // Each bad packet starts out valid with Depth at -9 and is then spoiled in one place, so
    // applying even part of it would move Depth away from 4.
    SpectrumPacket decreasing = validPacket(2, -9.0f);
    decreasing.frequency[700] = 10.0f;
    SpectrumPacket negative = validPacket(3, -9.0f);
    negative.reductionDb[1][0] = -0.001f;
    SpectrumPacket empty = validPacket(4, -9.0f);
    empty.binCount = 0;
    SpectrumPacket badFlags = validPacket(5, -9.0f);
    badFlags.flags = 9;
    SpectrumPacket badRaw = validPacket(6, -9.0f);
    badRaw.raw[param::kDepth] = 18.5f;
    for (const SpectrumPacket& packet : {decreasing, negative, empty, badFlags, badRaw}) {
        SCOPED_TRACE(packet.sequence);
        EXPECT_EQ(send(packet), kResultOk) << "the message is the data exchange's, whatever it carries";
        // The return code is the same for good and bad packets, so the unchanged parameter is what
        // shows the refusal.
        EXPECT_EQ(instance->paramNormalized(depthId), expected);
    }
}

}  // namespace
}  // namespace veyra::kest::testing

#endif
