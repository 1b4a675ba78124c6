// The editor's side of the controller, with a real processor connected the
// way a host connects it.
#include <bit>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "connected_pair.h"
#include "params/normalized_mapping.h"
#include "params/parameter_catalogue.h"
#include "params/value_text.h"
#include "shell/protocol/message_ids.h"
#include "shell/protocol/spectrum_packet.h"

namespace veyra::kest::testing {
namespace {

using harness::HandlerCall;
using Kind = harness::HandlerCall::Kind;

// Exercises the calls an editor makes on the controller, with a real processor on the other end.
// An edit has two outlets: the host hears a normalized value through its component handler, and
// the processor gets the raw float's bits in a message. The tests read both recordings and then
// compare the states the two sides hold. The fixture clears the recordings before each test, so
// that what they contain comes from the test alone. Ownership and packet reads are tested through
// the same bridge.
constexpr std::size_t kFreq = param::kLowCutFreq;
constexpr Steinberg::Vst::ParamID kFreqId = 1000 + kFreq;

// A Low Cut Freq value that does not survive raw -> normalized -> raw.
float unrepresentableFrequency() {
    // Walks upwards one representable float at a time until the trip through normalized gives a
    // different float. The tests need such a value because only the raw message can carry it
    // exactly.
    for (float v = 1234.5f; v < 1300.0f; v = std::nextafter(v, 2000.0f)) {
        double n = 0.0;
        float back = 0.0f;
        if (raw_to_normalized(kFreq, v, n) && normalized_to_raw(kFreq, n, back) && back != v) return v;
    }
    // Fails the test, since a value that does round trip would make the exactness checks pass
    // without proving anything.
    ADD_FAILURE() << "every value round trips";
    return 1234.5f;
}

double normalizedOf(std::size_t index, float raw) {
    // Starts outside 0 to 1, so a conversion that failed cannot be mistaken for a real value.
    double n = -1.0;
    EXPECT_TRUE(raw_to_normalized(index, raw, n));
    return n;
}

class EditorBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Building and connecting the pair may already have left calls and messages behind.
        // Clearing them lets nothingSent and the exact counts start from zero.
        pair.componentHandler().clear();
        pair.messages().clearRecorded();
    }
    // Returns copies in the order they were sent, so the list stays valid when more messages are
    // recorded.
    std::vector<harness::RecordedMessage> rawEdits() {
        std::vector<harness::RecordedMessage> edits;
        for (const auto& m : pair.messages().recorded())
            if (m.id == kRawEditMessage) edits.push_back(m);
        return edits;
    }
    // Looks at both outlets, as an edit that reached just one of them would still count as sent.
    bool nothingSent() {
        return pair.componentHandler().calls().empty() && pair.messages().recorded().empty();
    }

    ConnectedPair pair;
};

TEST_F(EditorBridgeTest, EditRawTellsTheHostOnceAndTheProcessorTheExactBits) {
    const float value = unrepresentableFrequency();
    const double n = normalizedOf(kFreq, value);
    EditorBridge& bridge = pair.bridge();

    ASSERT_TRUE(bridge.beginGesture(kFreq));
    ASSERT_TRUE(bridge.editRaw(kFreq, value));
    ASSERT_TRUE(bridge.endGesture(kFreq));

    // The whole call list is compared, which fixes the order and shows that performEdit went out
    // once, between the start and the end of the gesture.
    const std::vector<HandlerCall> expected = {
        {Kind::beginEdit, kFreqId, 0, 0}, {Kind::performEdit, kFreqId, n, 0}, {Kind::endEdit, kFreqId, 0, 0}};
    EXPECT_EQ(pair.componentHandler().calls(), expected);

    const auto edits = rawEdits();
    ASSERT_EQ(edits.size(), 1u);
    // The attribute pointers are null when missing, so they are asserted before they are read.
    ASSERT_NE(edits[0].integer(kAttrIndex), nullptr);
    ASSERT_NE(edits[0].integer(kAttrRawBits), nullptr);
    EXPECT_EQ(*edits[0].integer(kAttrIndex), static_cast<std::int64_t>(kFreq));
    // The float's 32 bits travel as an unsigned number widened to 64, so the result is never
    // negative. For example 1.0f has the bits 0x3F800000 and would be sent as 1065353216.
    EXPECT_EQ(*edits[0].integer(kAttrRawBits), static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(value)));

    // Before any process call the processor's saved state already holds it.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(pair.processorState()[kFreq]), std::bit_cast<std::uint32_t>(value));
    EXPECT_EQ(bridge.getRaw(kFreq), value);
    EXPECT_EQ(pair.controller().getParamNormalized(kFreqId), n);
    // The controller's getter and the host's parameter object both show the normalized form, while
    // getRaw above keeps the exact float.
    EXPECT_EQ(pair.controller().getParameterObject(kFreqId)->getNormalized(), n);
}

TEST_F(EditorBridgeTest, ExactEditSurvivesTheHostEchoingItsAutomation) {
    // processBlock needs the audio side set up and running first.
    pair.startAudio();
    const float value = unrepresentableFrequency();
    ASSERT_TRUE(pair.bridge().editRaw(kFreq, value));
    // A host passes the performEdit value on to the processor's next block,
    // where it meets the exact value the message delivered.
    pair.forwardEditsToAutomation();
    ASSERT_EQ(pair.processBlock(), Steinberg::kResultOk);
    // Converting the echoed normalized value back gives a neighbouring float, by the choice of
    // value. Equality therefore shows that the echo did not overwrite the exact one.
    EXPECT_EQ(pair.processorState()[kFreq], value);
}

TEST_F(EditorBridgeTest, EditNormalizedSendsTheRawValueTheModelHolds) {
    // Low Cut Slope is stepped: 0.4 lands on slope 1, already held, so nothing goes out.
    ASSERT_TRUE(pair.bridge().editNormalized(param::kLowCutSlope, 0.4));
    EXPECT_TRUE(nothingSent());

    // 0.9 lands on step 3, so the model moves and the edit goes out on both outlets.
    ASSERT_TRUE(pair.bridge().editNormalized(param::kLowCutSlope, 0.9));
    const float held = pair.bridge().getRaw(param::kLowCutSlope);
    EXPECT_EQ(held, 3.0f);
    const auto calls = pair.componentHandler().calls();
    ASSERT_EQ(calls.size(), 1u);
    // The host is told 1.0, the normalized value of step 3, and not the 0.9 that was asked for.
    EXPECT_EQ(calls[0], (HandlerCall{Kind::performEdit, 1000 + param::kLowCutSlope, 1.0, 0}));
    const auto edits = rawEdits();
    ASSERT_EQ(edits.size(), 1u);
    // The message carries the bits of the snapped value, so the processor ends on the same step as
    // the controller.
    EXPECT_EQ(*edits[0].integer(kAttrRawBits), static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(held)));
    EXPECT_EQ(pair.processorState()[param::kLowCutSlope], held);
}

TEST_F(EditorBridgeTest, RefusedOrUnchangedEditsSendNothing) {
    const RawState before = pair.controllerState();
    struct Case {
        const char* what;
        // A plain function pointer is enough, because none of the lambdas below captures anything.
        bool (*edit)(EditorBridge&);
        bool result;
    };
    // The result separates two reasons for silence: true means the value was already held, false
    // that the index or the value was refused.
    const Case cases[] = {
        {"raw: the value already held", [](EditorBridge& b) { return b.editRaw(kFreq, b.getRaw(kFreq)); }, true},
        {"normalized: the value already held",
         [](EditorBridge& b) { return b.editNormalized(kFreq, b.getNormalized(kFreq)); }, true},
        {"raw: index 57", [](EditorBridge& b) { return b.editRaw(57, 0.0f); }, false},
        {"raw: NaN", [](EditorBridge& b) { return b.editRaw(kFreq, std::numeric_limits<float>::quiet_NaN()); }, false},
        {"raw: below the range", [](EditorBridge& b) { return b.editRaw(kFreq, 19.0f); }, false},
        {"raw: between two steps", [](EditorBridge& b) { return b.editRaw(param::kLowCutSlope, 1.5f); }, false},
        {"normalized: index 57", [](EditorBridge& b) { return b.editNormalized(57, 0.5); }, false},
        {"normalized: above 1", [](EditorBridge& b) { return b.editNormalized(kFreq, 1.5); }, false},
        {"normalized: NaN",
         [](EditorBridge& b) { return b.editNormalized(kFreq, std::numeric_limits<double>::quiet_NaN()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.edit(pair.bridge()), c.result);
        EXPECT_TRUE(nothingSent());
        // Checked after each case, so a change is reported under the case that caused it.
        EXPECT_EQ(pair.controllerState(), before);
    }
    // One check at the end is enough for the processor, since each case has already shown that no
    // message went out.
    EXPECT_EQ(pair.processorState(), before);
}

TEST_F(EditorBridgeTest, GesturesForwardToTheHostAndRefuseUnknownIndices) {
    EditorBridge& bridge = pair.bridge();
    // Indices run from 0 to 56, so 57 is the first one outside.
    EXPECT_FALSE(bridge.beginGesture(57));
    EXPECT_FALSE(bridge.endGesture(57));
    EXPECT_TRUE(pair.componentHandler().calls().empty());

    EXPECT_TRUE(bridge.beginGesture(param::kMix));
    EXPECT_TRUE(bridge.endGesture(param::kMix));
    const std::vector<HandlerCall> expected = {{Kind::beginEdit, 1000 + param::kMix, 0, 0},
                                               {Kind::endEdit, 1000 + param::kMix, 0, 0}};
    EXPECT_EQ(pair.componentHandler().calls(), expected);

    // Without a host handler there is nobody to tell; the editor may go on.
    pair.controller().setComponentHandler(nullptr);
    EXPECT_TRUE(bridge.beginGesture(param::kMix));
    EXPECT_TRUE(bridge.editRaw(param::kMix, 40.0f));
    EXPECT_TRUE(bridge.endGesture(param::kMix));
    // The list still holds just the earlier gesture, so nothing reached the handler after it was
    // removed.
    EXPECT_EQ(pair.componentHandler().calls(), expected);
    EXPECT_EQ(rawEdits().size(), 1u) << "the processor still gets the edit";
    // Puts the handler back, so the pair is taken down in the condition in which it was built.
    pair.controller().setComponentHandler(&pair.componentHandler());
}

TEST_F(EditorBridgeTest, LastOwnerLeavingSwitchesPacketsOffAndKeepsReferencesBalanced) {
    Controller& controller = pair.controller();
    const auto references = [&] {
        controller.addRef();
        return controller.release();
    };
    const auto base = references();
    // Counts every message with this id, whichever value it carries. The attribute check further
    // down is what shows that the one sent was a switch-off.
    const auto switchOffs = [&] { return pair.messages().recordedCount(kSpectrumEnableMessage); };

    pair.bridge().retainOwner();
    pair.bridge().retainOwner();
    // Each owner holds a reference of its own on the controller, so two owners raise the count by
    // two.
    EXPECT_EQ(references(), base + 2);
    pair.bridge().releaseOwner();
    EXPECT_EQ(switchOffs(), 0u) << "one owner is still there";
    pair.bridge().releaseOwner();
    // Asserted and not just expected, because back() on an empty list is undefined.
    ASSERT_EQ(switchOffs(), 1u);
    const auto message = pair.messages().recorded().back();
    ASSERT_NE(message.integer(kAttrEnabled), nullptr);
    EXPECT_EQ(*message.integer(kAttrEnabled), 0);
    EXPECT_EQ(references(), base);

    // An unbalanced release must not take a reference the host owns.
    pair.bridge().releaseOwner();
    EXPECT_EQ(references(), base);
    // The extra release must not send a second switch-off either.
    EXPECT_EQ(switchOffs(), 1u);
}

TEST_F(EditorBridgeTest, ReadsFollowTheModelAndDisplayTextFollowsStereoMode) {
    EditorBridge& bridge = pair.bridge();
    ASSERT_TRUE(bridge.editRaw(param::kStereoLink, 25.0f));
    EXPECT_EQ(bridge.getRaw(param::kStereoLink), 25.0f);
    EXPECT_EQ(bridge.getNormalized(param::kStereoLink), normalizedOf(param::kStereoLink, 25.0f));
    for (float stereoMode : {0.0f, 1.0f}) {
        // Asking for a mode already held still returns true, so this works whichever mode the pair
        // starts in.
        ASSERT_TRUE(bridge.editRaw(param::kStereoMode, stereoMode));
        for (std::size_t i : {param::kStereoBalance, param::kStereoLink, param::kLowCutFreq}) {
            // The mode is stored as a float and becomes a flag at 0.5: 0.0 gives false and 1.0
            // gives true.
            EXPECT_EQ(bridge.displayValue(i), format_native_value(i, bridge.getRaw(i), stereoMode >= 0.5f))
                << "index " << i << ", stereo mode " << stereoMode;
        }
    }
    // An unknown index reads as zero in both forms, as these getters have no way to report an
    // error.
    EXPECT_EQ(bridge.getRaw(57), 0.0f);
    EXPECT_EQ(bridge.getNormalized(57), 0.0);
}

TEST_F(EditorBridgeTest, NoSnapshotBeforeAnyPacketLeavesTheOutputAlone) {
    SpectrumPacket out{};
    // Marker values that a cleared or partly written packet would not show, so finding them again
    // proves the output was left untouched.
    out.sequence = 0xDEADBEEF;
    out.flags = 99;
    EXPECT_FALSE(pair.bridge().readSpectrumSnapshot(out));
    EXPECT_EQ(out.sequence, 0xDEADBEEFu);
    EXPECT_EQ(out.flags, 99u);
}

}  // namespace
}  // namespace veyra::kest::testing
