// The controller's host-facing calls, in process.
#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connected_pair.h"
#include "params/normalized_mapping.h"
#include "params/parameter_catalogue.h"
#include "params/state_block.h"
#include "params/value_text.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "shell/protocol/message_ids.h"
#include "tools/harness/byte_stream.h"
#include "vst3_layer/data_exchange/idata_exchange_receiver.h"

namespace veyra::kest::testing {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Checks the calls a host makes on the controller, each test on a fresh processor and controller
// pair living in this process. Expected values come from the parameter catalogue, the mapping and
// the text formatter, and results are read back through the host calls, the editor bridge and the
// saved states. Refusal tests take the controller state first, send bad input and compare again,
// then most often send good input to show that the same route works. The host's parameter objects
// are compared with the controller's own answers, because the two must not drift apart.
std::u16string textOf(const String128 text) { return std::u16string(reinterpret_cast<const char16_t*>(text)); }

// Converts unit by unit, which is right for characters that fit in one UTF-16 unit. A wider
// character would be cut short instead of becoming a surrogate pair.
std::u16string widen(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

// Copies the floats in memory order with no header, 57 * 4 = 228 bytes. This is the form the raw
// snapshot message carries, unlike the encoded state block.
std::vector<std::uint8_t> rawBytes(const RawState& values) {
    std::vector<std::uint8_t> bytes(sizeof(float) * values.size());
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

class ControllerHostTest : public ::testing::Test {
protected:
    Controller& controller() { return pair.controller(); }
    ConnectedPair pair;
};

TEST_F(ControllerHostTest, PublishesTheCatalogueAsHostParameters) {
    // The count is written out so that adding or removing a parameter fails here and has to be a
    // deliberate change.
    ASSERT_EQ(controller().getParameterCount(), 57);
    for (int32 i = 0; i < 57; ++i) {
        const ParameterDescriptor& d = parameter_descriptor(static_cast<std::size_t>(i));
        ParameterInfo info{};
        ASSERT_EQ(controller().getParameterInfo(i, info), kResultOk);
        EXPECT_EQ(info.id, d.id);
        // Each char of the catalogue name is widened by itself, so the comparison relies on the
        // names being plain ASCII.
        EXPECT_EQ(textOf(info.title), std::u16string(d.name, d.name + std::strlen(d.name)));
        EXPECT_EQ(textOf(info.units), std::u16string(d.unit, d.unit + std::strlen(d.unit)));
        EXPECT_EQ(textOf(info.shortTitle), u"");
        EXPECT_EQ(info.stepCount, d.step_count);
        EXPECT_EQ(info.defaultNormalizedValue, static_cast<double>(d.default_normalized));
        EXPECT_EQ(info.flags, d.flags);
        EXPECT_EQ(info.unitId, 0);
        // The same value is reached by two paths, the host's parameter object and the controller's
        // own getter, and they must agree from the start.
        EXPECT_EQ(controller().getParameterObject(info.id)->getNormalized(), controller().getParamNormalized(info.id));
    }
}

TEST_F(ControllerHostTest, NormalizedValuesGoThroughTheModel) {
    // Reading an unknown id gives 0.0, with no way to report an error, while setting one is
    // refused with a code.
    EXPECT_EQ(controller().getParamNormalized(999), 0.0);
    EXPECT_EQ(controller().getParamNormalized(1057), 0.0);
    EXPECT_EQ(controller().setParamNormalized(1057, 0.5), kInvalidArgument);
    EXPECT_EQ(controller().setParamNormalized(999, 0.5), kInvalidArgument);
    // Values outside 0 to 1 are refused and not clamped, so 1.5 must not turn into 1.0.
    EXPECT_EQ(controller().setParamNormalized(1000 + param::kMix, 1.5), kInvalidArgument);
    EXPECT_EQ(controller().setParamNormalized(1000 + param::kMix, std::numeric_limits<double>::quiet_NaN()),
              kInvalidArgument);
    EXPECT_EQ(pair.controllerState(), pair.processorState()) << "refusals change nothing";

    // A stepped parameter keeps the step the model lands on, host object included.
    const ParamID slope = 1000 + param::kLowCutSlope;
    // 0.9 lands on raw step 3, the top one, whose normalized value is 1.0. Reading back therefore
    // gives 1.0 and not the 0.9 that was set.
    ASSERT_EQ(controller().setParamNormalized(slope, 0.9), kResultOk);
    EXPECT_EQ(pair.bridge().getRaw(param::kLowCutSlope), 3.0f);
    EXPECT_EQ(controller().getParamNormalized(slope), 1.0);
    EXPECT_EQ(controller().getParameterObject(slope)->getNormalized(), 1.0);
    EXPECT_TRUE(pair.messages().recorded().empty()) << "host values reach the processor through the host";

    for (ParamID id : {999u, 1000u, 1056u, 1057u}) {
        // For a known id both conversions hand the value back unchanged, since plain and
        // normalized are the same here. The ids sit on either side of each end of the range 1000
        // to 1056.
        const double expected = id >= 1000 && id <= 1056 ? 0.25 : 0.0;
        EXPECT_EQ(controller().normalizedParamToPlain(id, 0.25), expected) << id;
        EXPECT_EQ(controller().plainParamToNormalized(id, 0.25), expected) << id;
    }
}

TEST_F(ControllerHostTest, ValueTextEdgesAndRefusals) {
    String128 text{};
    // Normalized 0.0 is the low end of this parameter, raw -1, so the text has to be that of -1
    // and not of 0.
    ASSERT_EQ(controller().getParamStringByValue(1000 + param::kSelectedBand, 0.0, text), kResultOk);
    EXPECT_EQ(textOf(text), widen(format_raw_value(param::kSelectedBand, -1.0f)));
    EXPECT_EQ(controller().getParamStringByValue(1057, 0.5, text), kInvalidArgument);
    EXPECT_EQ(controller().getParamStringByValue(1000, 1.5, text), kInvalidArgument);

    // A marker value that the refused calls below must leave as it is.
    ParamValue value = 0.75;
    EXPECT_EQ(controller().getParamValueByString(1000 + param::kMix, nullptr, value), kInvalidArgument);
    std::u16string typed = u"50";
    // An unknown id gives kResultFalse here but kInvalidArgument from getParamStringByValue. A
    // null text pointer is the case that gives kInvalidArgument in this call.
    EXPECT_EQ(controller().getParamValueByString(1057, typed.data(), value), kResultFalse);
    typed = u"lots";
    EXPECT_EQ(controller().getParamValueByString(1000 + param::kMix, typed.data(), value), kResultFalse);
    EXPECT_EQ(value, 0.75) << "written only on success";
    // Reading stops after 128 units even without a terminator in sight.
    std::u16string padded(200, u' ');
    padded.replace(0, 2, u"50");
    // Asserts just that the text is not rejected as an invalid argument, and leaves open whether
    // the trailing blanks parse. The next call writes value again, so nothing depends on what this
    // one left in it.
    EXPECT_NE(controller().getParamValueByString(1000 + param::kMix, padded.data(), value), kInvalidArgument);
    typed = u"50";
    ASSERT_EQ(controller().getParamValueByString(1000 + param::kMix, typed.data(), value), kResultOk);
    // Mix is typed in percent, so 50 becomes 50 / 100 = 0.5.
    EXPECT_EQ(value, 0.5);
}

TEST_F(ControllerHostTest, MalformedStatesAreRefusedAndChangeNothing) {
    RawState changed{};
    std::memcpy(changed.data(), factory_raw_state(), sizeof(float) * kParameterCount);
    // Depth differs from the factory value, so a damaged copy that was accepted after all would
    // show up in the controller state.
    changed[param::kDepth] = -7.0f;
    std::array<std::uint8_t, kStateBlockSize> good{};
    ASSERT_TRUE(encode_state_bytes(changed, good));

    auto shortBlock = std::vector<std::uint8_t>(good.begin(), good.end() - 1);
    auto longBlock = std::vector<std::uint8_t>(good.begin(), good.end());
    longBlock.push_back(0);
    auto badMagic = std::vector<std::uint8_t>(good.begin(), good.end());
    // Flipping all eight bits is sure to change the byte, whatever it holds.
    badMagic[0] ^= 0xFF;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {{"empty", {}}, {"one byte short", shortBlock}, {"one byte long", longBlock},
                          {"bad magic", badMagic}};
    const RawState before = pair.controllerState();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each call gets its own stream, because reading moves the position. With a shared one the
        // second call could be refused for finding no bytes left, not for the damage.
        harness::ByteStream a(c.bytes);
        harness::ByteStream b(c.bytes);
        EXPECT_EQ(controller().setComponentState(&a), kResultFalse);
        EXPECT_EQ(controller().setState(&b), kResultFalse);
        EXPECT_EQ(pair.controllerState(), before);
    }
    EXPECT_EQ(controller().setComponentState(nullptr), kResultFalse);
    EXPECT_EQ(controller().getState(nullptr), kResultFalse);

    // The undamaged block is accepted, which shows that the refusals above came from the damage
    // alone.
    harness::ByteStream stream(good);
    ASSERT_EQ(controller().setState(&stream), kResultOk);
    EXPECT_EQ(pair.controllerState(), changed);
    EXPECT_EQ(controller().getParameterObject(1000 + param::kDepth)->getNormalized(),
              pair.bridge().getNormalized(param::kDepth));
}

TEST_F(ControllerHostTest, RawSnapshotMessageReplacesTheWholeModel) {
    RawState snapshot{};
    std::memcpy(snapshot.data(), factory_raw_state(), sizeof(float) * kParameterCount);
    snapshot[param::kMix] = 33.0f;
    snapshot[param::kBand1On + 1] = 777.0f;

    RawState invalid = snapshot;
    // One NaN must sink the whole snapshot. Its Mix of 33 is valid, so values applied one at a
    // time before the check would show in the comparison.
    invalid[param::kTrim] = std::numeric_limits<float>::quiet_NaN();
    auto bytes = rawBytes(snapshot);
    // One byte short of the 228 that 57 floats need.
    auto shortBytes = std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1);
    struct Case {
        const char* what;
        std::map<std::string, harness::AttributeValue> attributes;
    };
    const Case refused[] = {
        {"227 bytes", {{kAttrRawValues, shortBytes}}},
        {"no byte block", {}},
        {"an integer instead", {{kAttrRawValues, std::int64_t{5}}}},
        {"an invalid value", {{kAttrRawValues, rawBytes(invalid)}}},
    };
    const RawState before = pair.controllerState();
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pair.sendToController(kRawSnapshotMessage, c.attributes), kInvalidArgument);
        EXPECT_EQ(pair.controllerState(), before);
    }
    EXPECT_EQ(controller().notify(nullptr), kInvalidArgument);

    ASSERT_EQ(pair.sendToController(kRawSnapshotMessage, {{kAttrRawValues, bytes}}), kResultOk);
    EXPECT_EQ(pair.controllerState(), snapshot);
    double mix = 0.0;
    ASSERT_TRUE(raw_to_normalized(param::kMix, 33.0f, mix));
    EXPECT_EQ(controller().getParamNormalized(1000 + param::kMix), mix);
    // The host's parameter object has to follow a message that the host did not send as a
    // parameter change.
    EXPECT_EQ(controller().getParameterObject(1000 + param::kMix)->getNormalized(), mix);
}

TEST_F(ControllerHostTest, MakesTheEditorViewByItsNameOnlyAndAsksForPacketsWhileItLives) {
    // Names must match exactly, case included: one is longer, one has a capital and one is empty.
    for (const char* name : {"editor2", "Editor", ""}) {
        EXPECT_EQ(controller().createView(name), nullptr) << name;
    }
    EXPECT_EQ(controller().createView(nullptr), nullptr);
    // A refused view must not switch the packets on, since there would be no editor to switch them
    // off again.
    EXPECT_TRUE(pair.messages().recorded().empty());

    const auto switches = [&](std::int64_t enabled) {
        std::size_t n = 0;
        for (const auto& m : pair.messages().recorded()) {
            // The attribute may be absent, which gives a null pointer, so it is tested before it
            // is read.
            const std::int64_t* value = m.integer(kAttrEnabled);
            n += m.id == kSpectrumEnableMessage && value != nullptr && *value == enabled ? 1 : 0;
        }
        return n;
    };
    IPlugView* view = controller().createView("editor");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(switches(1), 1u);
    EXPECT_EQ(switches(0), 0u);
    // Drops the reference that createView handed over. The view ends here, and the switch-off has
    // to go out during this call.
    view->release();
    EXPECT_EQ(switches(0), 1u) << "the last editor gone switches the packets off";
}

TEST_F(ControllerHostTest, AnswersTheInterfacesItImplementsAndCountsReferences) {
    // release returns the count that is left, so adding and dropping one reference reads the
    // current count without changing it.
    const auto references = [&] {
        controller().addRef();
        return controller().release();
    };
    const auto base = references();
    // The controller has several interface bases that each bring an FUnknown, so the cast names
    // the one to go through.
    FUnknown* unknown = static_cast<IEditController*>(&controller());
    for (const FUID* iid : {&IDataExchangeReceiver::iid, &IEditController::iid, &IEditController2::iid,
                            &IPluginBase::iid, &IConnectionPoint::iid, &FUnknown::iid}) {
        void* face = nullptr;
        ASSERT_EQ(unknown->queryInterface(iid->toTUID(), &face), kResultOk);
        ASSERT_NE(face, nullptr);
        // All the interfaces share one count, so a query for any of them raises it by one, and the
        // release below takes it back.
        EXPECT_EQ(references(), base + 1);
        static_cast<FUnknown*>(face)->release();
    }
    void* face = nullptr;
    ASSERT_EQ(unknown->queryInterface(IDataExchangeReceiver::iid, &face), kResultOk);
    // The pointer must be this very base of the object. Another base's address would lead calls
    // into the wrong function table.
    EXPECT_EQ(face, static_cast<IDataExchangeReceiver*>(&controller()));
    static_cast<FUnknown*>(face)->release();

    // Starts out as a non-null marker, so the null seen afterwards must have been written by the
    // failed query.
    face = reinterpret_cast<void*>(1);
    EXPECT_EQ(unknown->queryInterface(IAudioProcessor::iid, &face), kNoInterface);
    EXPECT_EQ(face, nullptr);
    EXPECT_EQ(unknown->queryInterface(IEditController::iid, nullptr), kInvalidArgument);
    // Neither the failed query nor the one with a null output pointer may leave a reference
    // behind.
    EXPECT_EQ(references(), base);
}

}  // namespace
}  // namespace veyra::kest::testing
