// Every method a host, a validator or another plug-in object can call,
// through the built bundle, with indices out of range, unknown ids, null
// pointers, empty text and malformed host objects. Each call must answer
// with a result code: an exception that crosses the module's boundary fails
// the case that threw it.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "bundle_host.h"
#include "hostile_objects.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "shell/protocol/message_ids.h"
#include "tools/harness/host_message.h"
#include "vst3_layer/data_exchange/idata_exchange_receiver.h"

namespace veyra::kest::testing {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// NaN compares false with everything, so a check written as "below 0 or above 1" lets it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32 kIntMin = std::numeric_limits<int32>::min();
constexpr int32 kIntMax = std::numeric_limits<int32>::max();

// One call and the result code it must give. The calls capture the test's locals by reference, so
// those must outlive run().
struct Probe {
    const char* name;
    std::function<tresult()> call;
    tresult expected;
};

// Runs each probe; an exception is reported with the probe's name.
void run(std::span<const Probe> probes) {
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.name);
        // The call is made inside the try block, so a throw is recorded as a failure and the next
        // probe still runs. Probes run in table order on the same object, so an earlier call's
        // effect is there for later ones.
        try {
            EXPECT_EQ(probe.call(), probe.expected);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "exception crossed the boundary: " << e.what();
        } catch (...) {
            ADD_FAILURE() << "exception crossed the boundary";
        }
    }
}

template <typename Interface>
IPtr<Interface> query(FUnknown* object) {
    // A successful queryInterface hands over one reference. owned() takes that reference without
    // adding another, and the IPtr releases it at the end. A null object or a refusal gives a null
    // pointer, which the tests assert against.
    Interface* result = nullptr;
    if (!object || object->queryInterface(Interface::iid, reinterpret_cast<void**>(&result)) != kResultOk)
        return nullptr;
    return owned(result);
}

TUID* tuid(const std::array<std::uint8_t, 16>& cid, TUID& storage) {
    // Copies the sixteen bytes of the id into the caller's storage and returns its address, so the
    // storage must live as long as the result is used.
    std::memcpy(storage, cid.data(), sizeof(TUID));
    return &storage;
}

IPtr<harness::HostMessage> message(const char* id, const std::map<std::string, harness::AttributeValue>& attributes) {
    // The false means no extra reference is added: the IPtr takes over the one the new object
    // starts with.
    IPtr<harness::HostMessage> m(new harness::HostMessage, false);
    m->setMessageID(id);
    for (const auto& [name, value] : attributes) {
        // The type held by the value picks the setter: integer, binary or UTF-16 text. A value of
        // another type would be left out without a word, so a new attribute type needs its own
        // branch here.
        if (const auto* integer = std::get_if<std::int64_t>(&value))
            m->attributeList().setInt(name.c_str(), *integer);
        else if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&value))
            m->attributeList().setBinary(name.c_str(), bytes->data(), static_cast<uint32>(bytes->size()));
        else if (const auto* text = std::get_if<std::u16string>(&value))
            m->attributeList().setString(name.c_str(), text->c_str());
    }
    return m;
}

// Text messages the SDK's base class would convert to UTF-8: its converter
// throws on a lone surrogate (and leaks). The plug-ins ignore their text.
struct TextMessages {
    // The members hold the references to the messages, so the struct must stay alive until the
    // probes that send them have run. Both text cases are answered with kResultOk.
    IPtr<harness::HostMessage> plain = message("TextMessage", {{"Text", std::u16string(u"hello")}});
    IPtr<harness::HostMessage> loneSurrogate = message("TextMessage", {{"Text", std::u16string(1, u'\xD800')}});
    // The attribute exists but holds an integer, so reading it as text fails and notify answers
    // kResultFalse, as it does when there are no attributes.
    IPtr<harness::HostMessage> notText = message("TextMessage", {{"Text", std::int64_t{7}}});
};

// Loads the built bundle once for the whole suite. Tests share the module but create their own
// objects from it, so what one test does to an instance does not reach the next.
class BoundaryProbe : public ::testing::Test {
protected:
    static void SetUpTestSuite() { module_ = loadBundle(); }
    static void TearDownTestSuite() { module_.reset(); }

    // A processor or controller straight from the factory, not initialized.
    template <typename Interface>
    IPtr<Interface> createBare(std::size_t classIndex) {
        // The factory returns the object as the interface asked for, with one reference that
        // owned() takes over; that is what makes the cast from void* valid. Class 0 is the
        // processor and class 1 the controller. Unlike PluginInstance::create, nothing is
        // initialized or connected here.
        TUID cid;
        void* object = nullptr;
        if (module_->factory().createInstance(*tuid(module_->classes()[classIndex].cid, cid), Interface::iid,
                                              &object) != kResultOk)
            return nullptr;
        return owned(static_cast<Interface*>(object));
    }

    static inline std::shared_ptr<harness::PluginModule> module_;
};

TEST_F(BoundaryProbe, ControllerAnswersIndicesAndIdsOutOfRange) {
    auto instance = harness::PluginInstance::create(module_);
    IEditController* c = instance->controller();
    ParameterInfo info{};
    String128 text{};
    ParamValue value = 0.0;
    // A valid number, so when it is sent with id 1057 the id is the reason for the refusal.
    String128 one{'1', 0};
    String128 nines{};
    // Fills all 128 characters, so a reader that looks for the terminator without a limit would
    // run past the array.
    std::fill(std::begin(nines), std::end(nines), static_cast<TChar>('9'));  // no terminator
    // There are 57 parameters, so index 56 is the last good one and 57 the first bad one; 999 and
    // 1057 lie just outside the ids. The codes are not uniform: an unknown id gives
    // kInvalidArgument from getParamStringByValue and setParamNormalized, but kResultFalse from
    // getParamValueByString. Normalized values outside 0 to 1 are refused, not clamped.
    const Probe probes[] = {
        {"getParameterInfo(57)", [&] { return c->getParameterInfo(57, info); }, kResultFalse},
        {"getParameterInfo(-1)", [&] { return c->getParameterInfo(-1, info); }, kResultFalse},
        {"getParameterInfo(min)", [&] { return c->getParameterInfo(kIntMin, info); }, kResultFalse},
        {"getParameterInfo(max)", [&] { return c->getParameterInfo(kIntMax, info); }, kResultFalse},
        {"getParameterInfo(56)", [&] { return c->getParameterInfo(56, info); }, kResultTrue},
        {"getParamStringByValue(999)", [&] { return c->getParamStringByValue(999, 0.5, text); }, kInvalidArgument},
        {"getParamStringByValue(1057)", [&] { return c->getParamStringByValue(1057, 0.5, text); }, kInvalidArgument},
        {"getParamStringByValue(~0)", [&] { return c->getParamStringByValue(~ParamID{0}, 0.5, text); },
         kInvalidArgument},
        {"getParamStringByValue(NaN)", [&] { return c->getParamStringByValue(1000, kNaN, text); }, kInvalidArgument},
        {"getParamStringByValue(-0.5)", [&] { return c->getParamStringByValue(1004, -0.5, text); },
         kInvalidArgument},
        {"getParamStringByValue(1.5)", [&] { return c->getParamStringByValue(1004, 1.5, text); }, kInvalidArgument},
        {"getParamValueByString(1057)", [&] { return c->getParamValueByString(1057, one, value); }, kResultFalse},
        {"getParamValueByString(unterminated)", [&] { return c->getParamValueByString(1004, nines, value); },
         kResultFalse},
        {"setParamNormalized(1057)", [&] { return c->setParamNormalized(1057, 0.5); }, kInvalidArgument},
        {"setParamNormalized(999)", [&] { return c->setParamNormalized(999, 0.5); }, kInvalidArgument},
        {"setParamNormalized(NaN)", [&] { return c->setParamNormalized(1004, kNaN); }, kInvalidArgument},
        {"setParamNormalized(2)", [&] { return c->setParamNormalized(1004, 2.0); }, kInvalidArgument},
    };
    run(probes);
    // These methods return a number and have no result code, so an unknown id must give 0.0.
    EXPECT_EQ(c->getParamNormalized(999), 0.0);
    EXPECT_EQ(c->getParamNormalized(~ParamID{0}), 0.0);
    // The input 0.3 tells a real answer of 0.0 from a method that just hands its argument back.
    EXPECT_EQ(c->normalizedParamToPlain(1057, 0.3), 0.0);
    EXPECT_EQ(c->plainParamToNormalized(1057, 0.3), 0.0);
    // Ties the index probes to the real count: if a parameter is added, 56 and 57 above must move
    // too.
    EXPECT_EQ(c->getParameterCount(), 57);
}

TEST_F(BoundaryProbe, ControllerRefusesNullPointersEmptyTextAndBareMessages) {
    auto instance = harness::PluginInstance::create(module_);
    IEditController* c = instance->controller();
    // The controller object also serves as connection point and second edit interface, so the
    // probes below act on one shared state through three interfaces.
    auto point = query<IConnectionPoint>(c);
    auto editor2 = query<IEditController2>(c);
    ASSERT_TRUE(point && editor2);
    ParamValue value = 0.0;
    String128 empty{};
    void* object = nullptr;
    // These messages carry an id, or none, but no attributes, so a handler that uses the attribute
    // list without checking it would fail here.
    BareMessage noId(nullptr);
    BareMessage text("TextMessage");
    BareMessage snapshot(kRawSnapshotMessage);
    BareMessage block("DataExchange");
    BareMessage opened("DataExchangeQueueOpened");
    // A snapshot holds 57 values of four bytes, 228 in all, so 227 is one byte short.
    const auto shortSnapshot = message(kRawSnapshotMessage, {{kAttrRawValues, std::vector<std::uint8_t>(227)}});
    // The size is right, so only the content can be refused: four 0xFF bytes read as a 32-bit
    // float are NaN.
    const auto nanSnapshot = message(kRawSnapshotMessage, {{kAttrRawValues, std::vector<std::uint8_t>(228, 0xFF)}});
    // The id arrives as a signed 64-bit integer, so -1 is a value a sender can really deliver.
    const auto badOpen = message("DataExchangeQueueOpened", {{"UserContextID", std::int64_t{-1}}});
    // The context is the expected one and the data attribute is present but has no bytes, which is
    // a different case from the block without attributes.
    const auto emptyBlock = message("DataExchange", {{"UserContextID", std::int64_t{kSpectrumUserContext}},
                                                     {"Data", std::vector<std::uint8_t>{}}});
    const TextMessages texts;
    // Two habits show in the codes. A snapshot that is missing, short or not finite is refused
    // with kInvalidArgument, while data exchange messages are answered with kResultOk even when
    // their content is unusable. Among the pointers, a null stream gives kResultFalse and a null
    // text or output pointer gives kInvalidArgument. A second initialize is refused and must not
    // throw.
    const Probe probes[] = {
        {"getParamStringByValue(null)", [&] { return c->getParamStringByValue(1000, 0.5, nullptr); },
         kInvalidArgument},
        {"getParamValueByString(null)", [&] { return c->getParamValueByString(1000, nullptr, value); },
         kInvalidArgument},
        {"getParamValueByString(\"\")", [&] { return c->getParamValueByString(1004, empty, value); }, kResultFalse},
        {"setComponentState(null)", [&] { return c->setComponentState(nullptr); }, kResultFalse},
        {"setState(null)", [&] { return c->setState(nullptr); }, kResultFalse},
        {"getState(null)", [&] { return c->getState(nullptr); }, kResultFalse},
        {"setState(empty)", [&] { FlatStream s; return c->setState(&s); }, kResultFalse},
        {"queryInterface(obj null)", [&] { return c->queryInterface(IEditController::iid, nullptr); },
         kInvalidArgument},
        {"queryInterface(iid null)", [&] { return c->queryInterface(nullptr, &object); }, kInvalidArgument},
        {"initialize again", [&] { return c->initialize(&module_->host()); }, kResultFalse},
        {"connect(null)", [&] { return point->connect(nullptr); }, kInvalidArgument},
        {"disconnect(null)", [&] { return point->disconnect(nullptr); }, kResultFalse},
        {"notify(null)", [&] { return point->notify(nullptr); }, kInvalidArgument},
        {"notify(no id)", [&] { return point->notify(&noId); }, kResultFalse},
        {"notify(text, no attributes)", [&] { return point->notify(&text); }, kResultFalse},
        {"notify(snapshot, no attributes)", [&] { return point->notify(&snapshot); }, kInvalidArgument},
        {"notify(snapshot, 227 bytes)", [&] { return point->notify(shortSnapshot); }, kInvalidArgument},
        {"notify(snapshot, NaN values)", [&] { return point->notify(nanSnapshot); }, kInvalidArgument},
        {"notify(block, no attributes)", [&] { return point->notify(&block); }, kResultOk},
        {"notify(opened, no attributes)", [&] { return point->notify(&opened); }, kResultOk},
        {"notify(opened, id -1)", [&] { return point->notify(badOpen); }, kResultOk},
        {"notify(block, empty)", [&] { return point->notify(emptyBlock); }, kResultOk},
        {"notify(text)", [&] { return point->notify(texts.plain); }, kResultOk},
        {"notify(text, lone surrogate)", [&] { return point->notify(texts.loneSurrogate); }, kResultOk},
        {"notify(text, not text)", [&] { return point->notify(texts.notText); }, kResultFalse},
        {"setComponentHandler(null)", [&] { return c->setComponentHandler(nullptr); }, kResultTrue},
        {"openHelp", [&] { return editor2->openHelp(true); }, kResultFalse},
        {"openAboutBox", [&] { return editor2->openAboutBox(true); }, kResultFalse},
    };
    run(probes);
    // The cast gives the list one element type, since a plain nullptr and string literals would
    // not deduce together. "editor2" is a near miss that a prefix comparison would wrongly accept.
    for (const char* name : {static_cast<const char*>(nullptr), "", "editor2"}) {
        // Declared outside the macro so that the result can be checked after the call. An unknown
        // view name must give null.
        IPlugView* view = nullptr;
        EXPECT_NO_THROW(view = c->createView(name)) << (name ? name : "null");
        EXPECT_EQ(view, nullptr) << (name ? name : "null");
    }
}

// The receiver's methods return void, so there is no code to compare. The test checks that nothing
// throws and then that the controller's parameter still has its default.
TEST_F(BoundaryProbe, ControllerReceiverIgnoresMalformedDeliveries) {
    auto instance = harness::PluginInstance::create(module_);
    auto receiver = query<IDataExchangeReceiver>(instance->controller());
    ASSERT_TRUE(receiver);
    // The size is that of a real packet, so a size check alone does not reject it; the content has
    // to be examined.
    std::vector<std::uint8_t> packet(sizeof(SpectrumPacket), 0xFF);
    // 65 real entries, because the calls below announce up to 65 blocks; the count given then
    // never exceeds the storage behind it.
    DataExchangeBlock blocks[65] = {};
    for (auto& b : blocks) b = {packet.data(), static_cast<uint32>(packet.size()), 0};
    // Three broken blocks in one delivery: a null pointer that claims 30000 bytes, a good pointer
    // with size 0, and a size of 100 bytes. One bad block must not lead to a read through the
    // next.
    DataExchangeBlock holes[] = {{nullptr, 30000, 0}, {packet.data(), 0, 1}, {packet.data(), 100, 2}};
    // The order matters. The queue is opened with block size 0, used, and opened again with a size
    // of 1 MiB without being closed. Then come a null array, counts of 0, 65 and 64, the broken
    // blocks, a delivery flagged as coming from a background thread, and context 0. The last two
    // calls close the same queue twice.
    const std::function<void()> calls[] = {
        [&] { TBool flag = true; receiver->queueOpened(kSpectrumUserContext, 0, flag); },
        [&] { receiver->onDataExchangeBlocksReceived(kSpectrumUserContext, 1, blocks, false); },
        [&] { TBool flag = true; receiver->queueOpened(kSpectrumUserContext, 1u << 20, flag); },
        [&] { receiver->onDataExchangeBlocksReceived(kSpectrumUserContext, 1, nullptr, false); },
        [&] { receiver->onDataExchangeBlocksReceived(kSpectrumUserContext, 0, blocks, false); },
        [&] { receiver->onDataExchangeBlocksReceived(kSpectrumUserContext, 65, blocks, false); },
        [&] { receiver->onDataExchangeBlocksReceived(kSpectrumUserContext, 64, blocks, false); },
        [&] { receiver->onDataExchangeBlocksReceived(kSpectrumUserContext, 3, holes, false); },
        [&] { receiver->onDataExchangeBlocksReceived(kSpectrumUserContext, 1, blocks, true); },
        [&] { receiver->onDataExchangeBlocksReceived(0, 1, blocks, false); },
        [&] { receiver->queueClosed(0); },
        [&] { receiver->queueClosed(kSpectrumUserContext); },
        [&] { receiver->queueClosed(kSpectrumUserContext); },
    };
    for (std::size_t i = 0; i < std::size(calls); ++i) EXPECT_NO_THROW(calls[i]()) << "call " << i;
    // A packet of 0xFF bytes is no packet: the controller's state is untouched.
    EXPECT_EQ(instance->paramNormalized(1004), instance->parameterInfo(4)->defaultNormalizedValue);
}

TEST_F(BoundaryProbe, ObjectsAnswerBeforeInitializeAndAfterTerminate) {
    // Class 1 is the controller and class 0 the processor. They come straight from the factory, so
    // they have no host, no connection and no buses or parameters yet.
    auto controller = createBare<IEditController>(1);
    auto component = createBare<IComponent>(0);
    ASSERT_TRUE(controller && component);
    auto processor = query<IAudioProcessor>(component);
    ASSERT_TRUE(processor);
    ParameterInfo info{};
    BusInfo bus{};
    String128 text{};
    // Two stereo inputs and one stereo output are the plug-in's own layout, so a refusal before
    // initialize comes from the missing buses and not from the arrangement.
    SpeakerArrangement in[] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
    SpeakerArrangement out[] = {SpeakerArr::kStereo};
    // Lookups by index fail because parameters and buses are not there before initialize.
    // Formatting a value by id still works, so it does not depend on that list. The last two
    // probes terminate objects that were never initialized, which must answer kResultOk.
    const Probe before[] = {
        {"controller getParameterInfo(0)", [&] { return controller->getParameterInfo(0, info); }, kResultFalse},
        {"controller getParamStringByValue", [&] { return controller->getParamStringByValue(1004, 0.5, text); },
         kResultOk},
        {"component getBusInfo(0)", [&] { return component->getBusInfo(kAudio, kInput, 0, bus); },
         kInvalidArgument},
        {"processor setBusArrangements", [&] { return processor->setBusArrangements(in, 2, out, 1); }, kResultFalse},
        {"processor getBusArrangement", [&] { SpeakerArrangement a; return processor->getBusArrangement(kInput, 0, a); },
         kInvalidArgument},
        {"controller terminate", [&] { return controller->terminate(); }, kResultOk},
        {"component terminate", [&] { return component->terminate(); }, kResultOk},
    };
    run(before);

    FUnknown* host = &module_->host();
    // An early terminate must not spoil the object: initialize has to succeed afterwards. These
    // are assertions because the probes below mean nothing unless the full cycle ran.
    ASSERT_EQ(controller->initialize(host), kResultOk);
    ASSERT_EQ(component->initialize(host), kResultOk);
    ASSERT_EQ(controller->terminate(), kResultOk);
    ASSERT_EQ(component->terminate(), kResultOk);
    // After terminate the index lookups fail again, yet setParamNormalized still accepts a known
    // id. A second terminate is answered with kResultOk, whereas a second initialize is refused in
    // the other tests.
    const Probe after[] = {
        {"controller getParameterInfo(0)", [&] { return controller->getParameterInfo(0, info); }, kResultFalse},
        {"controller setParamNormalized", [&] { return controller->setParamNormalized(1004, 0.5); }, kResultOk},
        {"component getBusInfo(0)", [&] { return component->getBusInfo(kAudio, kInput, 0, bus); },
         kInvalidArgument},
        {"component activateBus(0)", [&] { return component->activateBus(kAudio, kInput, 0, true); },
         kInvalidArgument},
        {"controller terminate again", [&] { return controller->terminate(); }, kResultOk},
        {"component terminate again", [&] { return component->terminate(); }, kResultOk},
    };
    run(after);
    // Index 0 is refused above because terminate has emptied the lists, as these counts show.
    EXPECT_EQ(controller->getParameterCount(), 0);
    EXPECT_EQ(component->getBusCount(kAudio, kInput), 0);
}

TEST_F(BoundaryProbe, ComponentAnswersBusesOutOfRangeAndNullPointers) {
    auto instance = harness::PluginInstance::create(module_);
    IComponent* c = instance->component();
    IAudioProcessor* p = instance->processor();
    auto point = query<IConnectionPoint>(c);
    ASSERT_TRUE(point);
    BusInfo bus{};
    RoutingInfo routing{};
    SpeakerArrangement arrangement = 0;
    SpeakerArrangement in[] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
    SpeakerArrangement out[] = {SpeakerArr::kStereo};
    void* object = nullptr;
    // Decoding and encoding again gives the bytes of a complete state, taken from the running
    // processor.
    const auto valid = encodeState(*decodeState(*instance->processorState()));
    std::vector<std::uint8_t> longer = valid;
    // One byte too many at the end must get the whole state refused. The unchanged bytes are
    // accepted in the probe after it, so the extra byte is the reason.
    longer.push_back(0);
    // The component has two audio inputs, one audio output and no event buses, so input 2 and
    // output 1 are the first past the end. In setBusArrangements the count has to be checked
    // before the array is read: kIntMax outputs are announced over an array with one entry. With
    // null arrays the counts are the right ones, 2 and 1, so the pointers are what gets refused.
    const Probe probes[] = {
        {"queryInterface(obj null)", [&] { return c->queryInterface(IComponent::iid, nullptr); }, kInvalidArgument},
        {"queryInterface(iid null)", [&] { return c->queryInterface(nullptr, &object); }, kInvalidArgument},
        {"getControllerClassId(null)", [&] { return c->getControllerClassId(nullptr); }, kInvalidArgument},
        {"initialize again", [&] { return c->initialize(&module_->host()); }, kResultFalse},
        {"setIoMode(99)", [&] { return c->setIoMode(99); }, kNotImplemented},
        {"getBusInfo(input 2)", [&] { return c->getBusInfo(kAudio, kInput, 2, bus); }, kInvalidArgument},
        {"getBusInfo(input -1)", [&] { return c->getBusInfo(kAudio, kInput, -1, bus); }, kInvalidArgument},
        {"getBusInfo(output max)", [&] { return c->getBusInfo(kAudio, kOutput, kIntMax, bus); }, kInvalidArgument},
        {"getBusInfo(event 0)", [&] { return c->getBusInfo(kEvent, kInput, 0, bus); }, kInvalidArgument},
        {"getBusInfo(media 7)", [&] { return c->getBusInfo(7, kInput, 0, bus); }, kInvalidArgument},
        {"activateBus(output 1)", [&] { return c->activateBus(kAudio, kOutput, 1, true); }, kInvalidArgument},
        {"activateBus(input min)", [&] { return c->activateBus(kAudio, kInput, kIntMin, true); }, kInvalidArgument},
        {"activateBus(event 0)", [&] { return c->activateBus(kEvent, kInput, 0, true); }, kInvalidArgument},
        {"getRoutingInfo", [&] { return c->getRoutingInfo(routing, routing); }, kNotImplemented},
        {"setState(null)", [&] { return c->setState(nullptr); }, kResultFalse},
        {"getState(null)", [&] { return c->getState(nullptr); }, kResultFalse},
        {"setState(empty)", [&] { FlatStream s; return c->setState(&s); }, kResultFalse},
        {"setState(one byte extra)", [&] { FlatStream s(longer); return c->setState(&s); }, kResultFalse},
        {"setState(valid)", [&] { FlatStream s(valid); return c->setState(&s); }, kResultOk},
        {"setBusArrangements(null)", [&] { return p->setBusArrangements(nullptr, 2, nullptr, 1); }, kResultFalse},
        {"setBusArrangements(-1 inputs)", [&] { return p->setBusArrangements(in, -1, out, 1); }, kResultFalse},
        {"setBusArrangements(max outputs)", [&] { return p->setBusArrangements(in, 2, out, kIntMax); },
         kResultFalse},
        {"setBusArrangements(no speakers)",
         [&] {
             // The counts are right and the pointers good, but each bus is given an arrangement
             // without speakers, so the layout itself is refused.
             SpeakerArrangement none[] = {0, 0};
             return p->setBusArrangements(none, 2, none, 1);
         },
         kResultFalse},
        {"getBusArrangement(input 2)", [&] { return p->getBusArrangement(kInput, 2, arrangement); }, kInvalidArgument},
        {"getBusArrangement(output -1)", [&] { return p->getBusArrangement(kOutput, -1, arrangement); },
         kInvalidArgument},
        {"canProcessSampleSize(64)", [&] { return p->canProcessSampleSize(kSample64); }, kResultFalse},
        {"canProcessSampleSize(-1)", [&] { return p->canProcessSampleSize(-1); }, kResultFalse},
        {"connect(null)", [&] { return point->connect(nullptr); }, kInvalidArgument},
        {"disconnect(null)", [&] { return point->disconnect(nullptr); }, kResultFalse},
    };
    run(probes);
    // getBusCount returns a number and not a code, so an event bus or an undefined media type and
    // direction must count as 0.
    EXPECT_EQ(c->getBusCount(kEvent, kInput), 0);
    EXPECT_EQ(c->getBusCount(9, 9), 0);
}

TEST_F(BoundaryProbe, ProcessorRefusesMalformedSetupsMessagesAndBlocks) {
    // Starts a processor that is ready to play with blocks of up to 64 samples, the size used in
    // the probes below.
    auto instance = startInstance(module_, {.maxBlock = 64});
    IAudioProcessor* p = instance->processor();
    auto point = query<IConnectionPoint>(instance->component());
    ASSERT_TRUE(point);
    // Each set-up probe changes one field from 32-bit, 64 samples and 48000 Hz, so the field named
    // in the probe is what gets refused.
    const auto setup = [&](int32 mode, int32 size, int32 block, double rate) {
        ProcessSetup s{mode, size, block, rate};
        return p->setupProcessing(s);
    };
    // The processor tells these two apart: no id at all is kInvalidArgument, an empty id is an
    // unknown message and gives kResultFalse. The controller answers kResultFalse to a missing id.
    BareMessage noId(nullptr);
    BareMessage unnamed("");
    BareMessage text("TextMessage");
    BareMessage edit(kRawEditMessage);
    BareMessage enable(kSpectrumEnableMessage);
    // The bits are present, so the negative index is the reason for the refusal. The next message
    // has a good index but lacks the bits: an edit needs both.
    const auto negativeIndex = message(kRawEditMessage, {{kAttrIndex, std::int64_t{-1}}, {kAttrRawBits, std::int64_t{0}}});
    const auto noBits = message(kRawEditMessage, {{kAttrIndex, std::int64_t{4}}});
    const TextMessages texts;
    // NaN and infinity are listed separately because they slip past different comparisons:
    // infinity is above zero, while NaN fails every comparison. A rate with a fraction, such as
    // 44100.5, is refused rather than rounded.
    const Probe setupsAndMessages[] = {
        {"setupProcessing(64-bit)", [&] { return setup(kRealtime, kSample64, 64, 48000.0); }, kResultFalse},
        {"setupProcessing(block 0)", [&] { return setup(kRealtime, kSample32, 0, 48000.0); }, kResultFalse},
        {"setupProcessing(block -1)", [&] { return setup(kRealtime, kSample32, -1, 48000.0); }, kResultFalse},
        {"setupProcessing(rate 0)", [&] { return setup(kRealtime, kSample32, 64, 0.0); }, kResultFalse},
        {"setupProcessing(rate NaN)", [&] { return setup(kRealtime, kSample32, 64, kNaN); }, kResultFalse},
        {"setupProcessing(rate inf)",
         [&] { return setup(kRealtime, kSample32, 64, std::numeric_limits<double>::infinity()); }, kResultFalse},
        {"setupProcessing(rate 44100.5)", [&] { return setup(kRealtime, kSample32, 64, 44100.5); }, kResultFalse},
        {"notify(null)", [&] { return point->notify(nullptr); }, kInvalidArgument},
        {"notify(no id)", [&] { return point->notify(&noId); }, kInvalidArgument},
        {"notify(empty id)", [&] { return point->notify(&unnamed); }, kResultFalse},
        {"notify(text, no attributes)", [&] { return point->notify(&text); }, kResultFalse},
        {"notify(edit, no attributes)", [&] { return point->notify(&edit); }, kInvalidArgument},
        {"notify(enable, no attributes)", [&] { return point->notify(&enable); }, kInvalidArgument},
        {"notify(edit, index -1)", [&] { return point->notify(negativeIndex); }, kInvalidArgument},
        {"notify(edit, no bits)", [&] { return point->notify(noBits); }, kInvalidArgument},
        {"notify(text)", [&] { return point->notify(texts.plain); }, kResultOk},
        {"notify(text, lone surrogate)", [&] { return point->notify(texts.loneSurrogate); }, kResultOk},
        {"notify(text, not text)", [&] { return point->notify(texts.notText); }, kResultFalse},
    };
    run(setupsAndMessages);

    // Refused set-ups leave the last good one in force.
    std::vector<float> left(64, 0.25f), right(64, -0.25f), outL(64, 7.0f), outR(64, 7.0f);
    float* inputs[] = {left.data(), right.data()};
    float* outputs[] = {outL.data(), outR.data()};
    // The array exists but its second channel is null, so checking the array pointer alone is not
    // enough.
    float* holes[] = {outL.data(), nullptr};
    // The second input stays zeroed, with no channels and no buffers. Such a block must still
    // play.
    AudioBusBuffers good[2] = {};
    good[0].numChannels = 2;
    good[0].channelBuffers32 = inputs;
    AudioBusBuffers out{};
    out.numChannels = 2;
    out.channelBuffers32 = outputs;
    // The queue, the change list around it and the hollow list are host objects that misbehave.
    // They live here so that they outlast the calls that use them.
    BrokenQueue broken(1004, 5);
    SingleQueueChanges brokenChanges(broken);
    HollowChanges hollow(1000);
    // Builds one process call. The structure is zeroed first, so fields not set here, such as
    // events and the process context, are null, and a host may leave them so.
    const auto block = [&](int32 samples, int32 numInputs, AudioBusBuffers* in, int32 numOutputs,
                           AudioBusBuffers* outs, IParameterChanges* changes = nullptr, int32 size = kSample32) {
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = size;
        data.numSamples = samples;
        data.numInputs = numInputs;
        data.numOutputs = numOutputs;
        data.inputs = in;
        data.outputs = outs;
        data.inputParameterChanges = changes;
        return p->process(data);
    };
    // Returns the bus by value; each probe keeps it in a local, so that the pointer given to
    // process() stays valid during the call.
    const auto withOutput = [&](int32 channels, float** pointers) {
        AudioBusBuffers b{};
        b.numChannels = channels;
        b.channelBuffers32 = pointers;
        return b;
    };
    // Outputs are strict and inputs lenient. A missing, mono or null output refuses the block,
    // because there is nowhere to write, while null input channels or an absent second input are
    // accepted. Bad parameter changes do not refuse the block either. A call with 0 samples needs
    // no buses, since hosts use it to deliver parameter changes alone.
    const Probe blocks[] = {
        {"process(-1 samples)", [&] { return block(-1, 2, good, 1, &out); }, kResultFalse},
        {"process(64-bit)", [&] { return block(64, 2, good, 1, &out, nullptr, kSample64); }, kResultFalse},
        {"process(no inputs)", [&] { return block(64, 0, nullptr, 1, &out); }, kResultFalse},
        {"process(no outputs)", [&] { return block(64, 2, good, 0, nullptr); }, kResultFalse},
        {"process(mono output)", [&] { auto o = withOutput(1, outputs); return block(64, 2, good, 1, &o); },
         kResultFalse},
        {"process(null output channels)", [&] { auto o = withOutput(2, nullptr); return block(64, 2, good, 1, &o); },
         kResultFalse},
        {"process(null output channel 1)", [&] { auto o = withOutput(2, holes); return block(64, 2, good, 1, &o); },
         kResultFalse},
        {"process(null input channels)",
         [&] {
             // Both inputs announce two channels but have no channel array, so the channel count
             // must not be taken as proof that the pointers exist.
             AudioBusBuffers in[2] = {};
             in[0].numChannels = 2;
             in[1].numChannels = 2;
             return block(64, 2, in, 1, &out);
         },
         kResultOk},
        {"process(only main input)", [&] { return block(64, 1, good, 1, &out); }, kResultOk},
        {"process(hollow changes)", [&] { return block(0, 0, nullptr, 0, nullptr, &hollow); }, kResultOk},
        {"process(unreadable queue)", [&] { return block(64, 2, good, 1, &out, &brokenChanges); }, kResultOk},
        {"process(0 samples, nothing)", [&] { return block(0, 0, nullptr, 0, nullptr); }, kResultOk},
    };
    run(blocks);
    // Unreadable changes or absent inputs must not put NaN or infinity into the sound.
    for (float v : outL) EXPECT_TRUE(std::isfinite(v));
    // A normal block after all the refused ones shows that none of them left the processor stopped
    // or in an unusable set-up.
    ASSERT_EQ(instance->process(64), kResultOk) << "the processor still plays";
}

TEST_F(BoundaryProbe, FactoryAnswersClassesOutOfRangeAndNullPointers) {
    IPluginFactory& f = module_->factory();
    // The second and third factory interfaces are asked from the same object; each has its own
    // class info method and so its own index and null checks.
    auto f2 = query<IPluginFactory2>(&f);
    auto f3 = query<IPluginFactory3>(&f);
    ASSERT_TRUE(f2 && f3);
    PClassInfo info{};
    PClassInfo2 info2{};
    PClassInfoW infoW{};
    TUID processor;
    // Uses the processor's real id, so the probes with a null or wrong interface get past the
    // class lookup.
    tuid(module_->classes()[0].cid, processor);
    TUID unknown = {};
    void* object = nullptr;
    // Calls createInstance and gives back whatever it made, so an unexpected success does not
    // leak. The shared pointer is cleared after each call because the release depends on it being
    // null when nothing was created.
    const auto created = [&](FIDString cid, FIDString iid) {
        const tresult r = f.createInstance(cid, iid, &object);
        if (object) static_cast<FUnknown*>(object)->release();
        object = nullptr;
        return r;
    };
    // With two classes, index 2 is the first past the end. Null arguments give kInvalidArgument,
    // while an unknown class and a class that lacks the requested interface both give
    // kNoInterface. The probe with a null object pointer calls the factory directly, because the
    // helper always passes a valid one.
    const Probe probes[] = {
        {"getFactoryInfo(null)", [&] { return f.getFactoryInfo(nullptr); }, kInvalidArgument},
        {"getClassInfo(-1)", [&] { return f.getClassInfo(-1, &info); }, kInvalidArgument},
        {"getClassInfo(2)", [&] { return f.getClassInfo(2, &info); }, kInvalidArgument},
        {"getClassInfo(null)", [&] { return f.getClassInfo(0, nullptr); }, kInvalidArgument},
        {"getClassInfo2(max)", [&] { return f2->getClassInfo2(kIntMax, &info2); }, kInvalidArgument},
        {"getClassInfo2(null)", [&] { return f2->getClassInfo2(1, nullptr); }, kInvalidArgument},
        {"getClassInfoUnicode(min)", [&] { return f3->getClassInfoUnicode(kIntMin, &infoW); }, kInvalidArgument},
        {"getClassInfoUnicode(null)", [&] { return f3->getClassInfoUnicode(0, nullptr); }, kInvalidArgument},
        {"createInstance(cid null)", [&] { return created(nullptr, IComponent::iid); }, kInvalidArgument},
        {"createInstance(iid null)", [&] { return created(processor, nullptr); }, kInvalidArgument},
        {"createInstance(obj null)", [&] { return f.createInstance(processor, IComponent::iid, nullptr); },
         kInvalidArgument},
        {"createInstance(unknown class)", [&] { return created(unknown, IComponent::iid); }, kNoInterface},
        {"createInstance(wrong interface)", [&] { return created(processor, IEditController::iid); }, kNoInterface},
        {"queryInterface(obj null)", [&] { return f.queryInterface(IPluginFactory::iid, nullptr); }, kInvalidArgument},
        {"queryInterface(iid null)", [&] { return f.queryInterface(nullptr, &object); }, kInvalidArgument},
    };
    run(probes);
    // Confirms the limit used above: a third class would make index 2 valid and that probe wrong.
    EXPECT_EQ(f.countClasses(), 2);
}

}  // namespace
}  // namespace veyra::kest::testing
