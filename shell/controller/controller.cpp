// Host parameters, value text, state, messages and the editor bridge.

#include "shell/controller/controller.h"

#include <bit>
#include <cstring>
#include <new>

#include "editor/view/native_editor.h"
#include "params/normalized_mapping.h"
#include "params/parameter_catalogue.h"
#include "params/raw_state.h"
#include "params/state_stream.h"
#include "params/value_text.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "shell/protocol/message_ids.h"
#include "vst3_layer/boundary/guarded_call.h"
#include "vst3_layer/boundary/text_message.h"

namespace veyra::kest {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// One past the last index. It stands for an unknown id, so the usual test against kParameterCount
// catches that case too.
constexpr std::size_t kNoParameter = kParameterCount;

// Ids are consecutive from kFirstParameterId. The lower bound is tested before the subtraction,
// which could otherwise wrap for a smaller id.
std::size_t indexOfId(ParamID id) {
    return id >= kFirstParameterId && id < kFirstParameterId + kParameterCount
               ? static_cast<std::size_t>(id - kFirstParameterId)
               : kNoParameter;
}

// The inverse of indexOfId, without a range check: callers pass an index they have already tested.
ParamID idOfIndex(std::size_t index) { return static_cast<ParamID>(kFirstParameterId + index); }

// 8-bit catalogue text to a terminated UTF-16 title of at most 127 units.
void toTitle(const char* text, String128 out) {
    // A null text gives an empty title. The cast through unsigned char keeps bytes from 0x80 up
    // from being sign-extended into 0xFFxx units.
    std::size_t n = 0;
    for (; text && text[n] && n < 127; ++n) out[n] = static_cast<TChar>(static_cast<unsigned char>(text[n]));
    out[n] = 0;
}

// Needs a valid index, so callers test the range first and rely on || to skip this call.
bool readOnly(std::size_t index) { return (parameter_descriptor(index).flags & ParameterInfo::kIsReadOnly) != 0; }

}  // namespace

Controller::Controller() : handler(this) {}

Controller::~Controller() = default;

FUnknown* Controller::createInstance(void*) {
    Controller* controller = new (std::nothrow) Controller();
    if (!controller) return nullptr;
    // The class reaches FUnknown through several bases, so the cast names the one to use. The
    // caller receives the object's first reference.
    return static_cast<IEditController*>(controller);
}

tresult PLUGIN_API Controller::initialize(FUnknown* context) {
    const tresult base = guardedCall(kResultFalse, [&]() -> tresult { return EditController::initialize(context); });
    if (base != kResultOk) return base;
    // Display blocks reach this object on the thread that initializes it.
    handler.attach(context);
    try {
        // The SDK container indexes a parameter before it stores it: when that
        // index entry cannot be allocated, a parameter it made itself would
        // leak. Here the list has room for all of them beforehand, so storing
        // cannot fail, and a parameter the index refused is released.
        parameters.init(static_cast<int32>(kParameterCount));
        for (std::size_t i = 0; i < kParameterCount; ++i) {
            const ParameterDescriptor& d = parameter_descriptor(i);
            ParameterInfo info{};
            toTitle(d.name, info.title);
            toTitle(d.unit, info.units);
            info.stepCount = d.step_count;
            info.defaultNormalizedValue = d.default_normalized;
            info.flags = d.flags;
            // The id comes from the catalogue, while the rest of the class computes it as
            // kFirstParameterId + index. The catalogue must therefore be numbered in index order
            // without gaps.
            info.id = d.id;
            info.unitId = 0;
            auto* parameter = new Parameter(info);
            try {
                parameters.addParameter(parameter);
            } catch (...) {
                parameter->release();
                throw;
            }
        }
        // The new SDK parameters hold catalogue defaults; this brings them in line with the model.
        synchronizeSdk();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (...) {
        return kResultFalse;
    }
    return kResultOk;
}

tresult PLUGIN_API Controller::terminate() {
    return guardedCall(kResultFalse, [&]() -> tresult {
        // Sent first, because the message needs the host context to be allocated and the connected
        // peer to be delivered, and the base class lets go of both in terminate().
        spectrumEnabled(false);
        {
            // The inner block limits the lock to the flag, so the mutex is free again before the
            // handler is detached.
            std::lock_guard<std::mutex> lock(packetMutex);
            packetValid = false;
        }
        queueAccepted = false;
        handler.detach();
        return EditController::terminate();
    });
}

// The values exist twice: in the model, which answers the host and the editor, and in the SDK's
// Parameter objects. Values are copied one way, from the model, after each bulk change. The
// qualified call matters: the override in this class would write back into the model.
void Controller::synchronizeSdk() {
    for (std::size_t i = 0; i < kParameterCount; ++i)
        EditController::setParamNormalized(idOfIndex(i), model.getNormalized(i));
}

tresult PLUGIN_API Controller::setComponentState(IBStream* state) {
    return guardedCall(kResultFalse, [&]() -> tresult {
        // Decodes into a local state first, so a stream that cannot be decoded never reaches the
        // model.
        RawState values{};
        if (!decode_state(state, values) || !model.replaceRaw(values)) return kResultFalse;
        synchronizeSdk();
        return kResultOk;
    });
}

// Processor and controller save the same kind of block, so one reader serves both calls, and
// whichever the host makes last decides the values.
tresult PLUGIN_API Controller::setState(IBStream* state) { return setComponentState(state); }

// Saves the model's raw values and not the SDK's normalized ones, so nothing is lost in a
// conversion.
tresult PLUGIN_API Controller::getState(IBStream* state) {
    return guardedCall(kResultFalse,
                       [&]() -> tresult { return encode_state(state, model.snapshot()) ? kResultOk : kResultFalse; });
}

tresult PLUGIN_API Controller::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
    // The SDK's container indexes with at(): an index past the end would
    // throw std::out_of_range into the host.
    if (paramIndex < 0 || paramIndex >= parameters.getParameterCount()) return kResultFalse;
    return guardedCall(kResultFalse, [&]() -> tresult { return EditController::getParameterInfo(paramIndex, info); });
}

ParamValue PLUGIN_API Controller::getParamNormalized(ParamID id) {
    const std::size_t index = indexOfId(id);
    // The interface has no way to report an error here, so an unknown id reads as 0.0.
    return index < kParameterCount ? model.getNormalized(index) : 0.0;
}

tresult PLUGIN_API Controller::setParamNormalized(ParamID id, ParamValue value) {
    return guardedCall(kResultFalse, [&]() -> tresult {
        const std::size_t index = indexOfId(id);
        // The model decides whether the value is accepted; an unknown id arrives as kNoParameter.
        // The SDK copy then takes the value read back from the model, not the one passed in, so
        // both agree even where the model adjusts it. Nothing is reported to the host, since the
        // change comes through the host's own call.
        if (!model.setNormalized(index, value)) return kInvalidArgument;
        EditController::setParamNormalized(id, model.getNormalized(index));
        return kResultOk;
    });
}

tresult PLUGIN_API Controller::getParamStringByValue(ParamID id, ParamValue normalized, String128 string) {
    if (!string) return kInvalidArgument;
    const std::size_t index = indexOfId(id);
    float raw = 0.0f;
    // Formats the value passed in, not the current one: hosts ask for text of values that are not
    // set.
    if (!normalized_to_raw(index, normalized, raw)) return kInvalidArgument;
    try {
        const std::wstring text = format_raw_value(index, raw);
        // The formatter answers every valid value with text and swallows its
        // own allocation failures into an empty string.
        if (text.empty()) return kOutOfMemory;
        std::size_t n = 0;
        // String128 holds 127 units and the terminator. wchar_t has 32 bits on Linux, so the mask
        // keeps the low 16 for a UTF-16 unit.
        for (; n < text.size() && n < 127; ++n) string[n] = static_cast<TChar>(text[n] & 0xFFFF);
        string[n] = 0;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (...) {
        return kInvalidArgument;
    }
    return kResultOk;
}

tresult PLUGIN_API Controller::getParamValueByString(ParamID id, TChar* string, ParamValue& normalized) {
    if (!string) return kInvalidArgument;
    try {
        std::wstring text;
        // Stops after 128 units even when no terminator turns up, so the read stays within a
        // String128.
        for (std::size_t n = 0; n < 128 && string[n]; ++n) text.push_back(static_cast<wchar_t>(string[n]));
        const std::size_t index = indexOfId(id);
        float raw = 0.0f;
        double value = 0.0;
        // Typed text becomes a raw value and then a normalized one. The caller's variable is
        // written only after both steps succeed.
        if (!parse_raw_value(index, text, raw) || !raw_to_normalized(index, raw, value)) return kResultFalse;
        normalized = value;
        return kResultOk;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (...) {
        return kResultFalse;
    }
}

// Plain and normalized values are the same thing towards the host: 0.25 stays 0.25 for each known
// parameter. Units and steps appear only in the text conversion above.
ParamValue PLUGIN_API Controller::normalizedParamToPlain(ParamID id, ParamValue value) {
    return indexOfId(id) < kParameterCount ? value : 0.0;
}

// Must stay the exact inverse of normalizedParamToPlain, or a host that converts back and forth
// would shift values.
ParamValue PLUGIN_API Controller::plainParamToNormalized(ParamID id, ParamValue value) {
    return indexOfId(id) < kParameterCount ? value : 0.0;
}

IPlugView* PLUGIN_API Controller::createView(FIDString name) {
    // The editor is the single view type offered; for other names a null view is the answer.
    if (!name || std::strcmp(name, ViewType::kEditor) != 0) return nullptr;
    IPlugView* view = nullptr;
    try {
        // The host context is the editor's second place to look for the run loop.
        view = create_native_editor(*this, hostContext);
    } catch (...) {
        return nullptr;
    }
    if (!view) return nullptr;
    // Packets cost the audio thread work, so they flow only once a view exists to show them.
    spectrumEnabled(true);
    return view;
}

tresult PLUGIN_API Controller::notify(IMessage* message) {
    if (!message) return kInvalidArgument;
    return guardedCall(kInvalidArgument, [&]() -> tresult {
        // The data exchange handler sees each message first and takes those that belong to it.
        // What remains is either a raw snapshot or a message for the shared fallback.
        if (handler.onMessage(message)) return kResultOk;
        const char* id = message->getMessageID();
        if (!id || std::strcmp(id, kRawSnapshotMessage) != 0) return answerUnhandledMessage(message);
        IAttributeList* attributes = message->getAttributes();
        if (!attributes) return kInvalidArgument;
        const void* data = nullptr;
        uint32 size = 0;
        // The size must match exactly one float per parameter, because the copy below takes its
        // length from the message.
        if (attributes->getBinary(kAttrRawValues, data, size) != kResultOk || !data ||
            size != kParameterCount * sizeof(float))
            return kInvalidArgument;
        RawState values{};
        // The attribute list owns the data, so it is copied out before use; memcpy also needs no
        // float alignment of the source.
        std::memcpy(values.data(), data, size);
        if (!model.replaceRaw(values)) return kInvalidArgument;
        synchronizeSdk();
        return kResultOk;
    });
}

// Best effort: a failure is swallowed, because terminate() and releaseOwner() must go on
// regardless. The pointer is declared outside the try block so that the message is released after
// an exception too.
void Controller::spectrumEnabled(bool on) {
    IMessage* message = nullptr;
    try {
        message = allocateMessage();
        if (!message) return;
        message->setMessageID(kSpectrumEnableMessage);
        if (IAttributeList* attributes = message->getAttributes()) {
            attributes->setInt(kAttrEnabled, on ? 1 : 0);
        }
        sendMessage(message);
    } catch (...) {
    }
    if (message) message->release();
}

// Sends an edited value to the processor side as its exact float, next to the normalized value
// that performEdit gives the host. The return value says whether the message was accepted; the
// edit methods ignore it, as the model has already changed by then.
bool Controller::publishManualRaw(std::size_t index, float raw) {
    IMessage* message = nullptr;
    bool sent = false;
    try {
        message = allocateMessage();
        if (!message) return false;
        message->setMessageID(kRawEditMessage);
        if (IAttributeList* attributes = message->getAttributes()) {
            attributes->setInt(kAttrIndex, static_cast<int64>(index));
            // Integer attributes are 64 bits wide, so the float travels as its bit pattern and
            // arrives without rounding: 1.0f is sent as 0x3F800000, which is 1065353216.
            attributes->setInt(kAttrRawBits, static_cast<int64>(std::bit_cast<std::uint32_t>(raw)));
            sent = sendMessage(message) == kResultOk;
        }
    } catch (...) {
        sent = false;
    }
    if (message) message->release();
    return sent;
}

// Each owner holds one real reference and is also counted apart, so that releaseOwner can tell
// owner references from the host's.
void Controller::retainOwner() {
    ownerCount.fetch_add(1);
    addRef();
}

void Controller::releaseOwner() {
    // A release without a matching retain would drop a reference the host
    // still holds; it is ignored instead of destroying the controller.
    std::int32_t owners = ownerCount.load();
    // A failed exchange reloads owners, so the test for zero is repeated on the fresh count. If
    // two threads release at a count of 2, one moves it to 1 and the other retries from 1 to 0;
    // just that second one sees owners == 1 below.
    do {
        if (owners <= 0) return;
    } while (!ownerCount.compare_exchange_weak(owners, owners - 1));
    // The last owner switches the packets off. This must come before release(), which may destroy
    // the object.
    if (owners == 1) spectrumEnabled(false);
    release();
}

float Controller::getRaw(std::size_t index) const { return model.getRaw(index); }

double Controller::getNormalized(std::size_t index) const { return model.getNormalized(index); }

std::wstring Controller::displayValue(std::size_t index) const {
    // The text depends on the stereo mode as well as on the value itself, so a change of that mode
    // can alter the text of other parameters.
    return format_native_value(index, model.getRaw(index), switch_on(model.getRaw(param::kStereoMode)));
}

bool Controller::beginGesture(std::size_t index) {
    if (index >= kParameterCount || readOnly(index)) return false;
    // Without a host handler there is nobody to tell, yet the gesture counts as begun so that the
    // editor keeps working.
    if (!componentHandler) return true;
    return beginEdit(idOfIndex(index)) == kResultOk;
}

bool Controller::endGesture(std::size_t index) {
    if (index >= kParameterCount) return false;
    if (!componentHandler) return true;
    return endEdit(idOfIndex(index)) == kResultOk;
}

bool Controller::editRaw(std::size_t index, float value) {
    if (index >= kParameterCount || readOnly(index) || !valid_raw_value(index, value)) return false;
    // An unchanged value is a success, but neither host nor processor hears of it.
    if (model.getRaw(index) == value) return true;
    if (!model.setRaw(index, value)) return false;
    const double n = model.getNormalized(index);
    // The SDK copy is updated before performEdit, so a host that reads the parameter back during
    // that call finds both copies in step.
    EditController::setParamNormalized(idOfIndex(index), n);
    if (componentHandler) performEdit(idOfIndex(index), n);
    publishManualRaw(index, value);
    return true;
}

bool Controller::editNormalized(std::size_t index, double value) {
    if (index >= kParameterCount || readOnly(index)) return false;
    const float before = model.getRaw(index);
    if (!model.setNormalized(index, value)) return false;
    // Compares raw values and not normalized ones: a small move that ends on the same raw value,
    // as on a stepped parameter, is accepted without an edit being sent.
    const float after = model.getRaw(index);
    if (after == before) return true;
    const double n = model.getNormalized(index);
    EditController::setParamNormalized(idOfIndex(index), n);
    if (componentHandler) performEdit(idOfIndex(index), n);
    // Sends the raw value the model settled on, so both sides work with the same float.
    publishManualRaw(index, after);
    return true;
}

bool Controller::readSpectrumSnapshot(SpectrumPacket& out) const {
    // Blocks that arrived on another thread (a host without a run loop) are
    // delivered here, on the main thread, before the newest one is read.
    handler.pump();
    std::lock_guard<std::mutex> lock(packetMutex);
    // Flag and packet are read under one lock and so belong together. Before the first packet, and
    // after terminate(), the result is false and out keeps its old content.
    if (packetValid) out = latestPacket;
    return packetValid;
}

// Each answered interface gets its own reference, which the caller must release, and a pointer
// cast to exactly that base; with several bases the addresses can differ. Interfaces not listed
// here are left to the SDK class.
tresult PLUGIN_API Controller::queryInterface(const TUID iid, void** obj) {
    if (!queryArgumentsValid(iid, obj)) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, IDataExchangeReceiver::iid)) {
        addRef();
        *obj = static_cast<IDataExchangeReceiver*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, IEditController::iid)) {
        addRef();
        *obj = static_cast<IEditController*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, IEditController2::iid)) {
        addRef();
        *obj = static_cast<IEditController2*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, IPluginBase::iid)) {
        // IPluginBase is inherited along two paths, through ComponentBase and through
        // IEditController, so a direct cast would be ambiguous. The inner cast picks the first
        // path.
        addRef();
        *obj = static_cast<IPluginBase*>(static_cast<ComponentBase*>(this));
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, IConnectionPoint::iid)) {
        addRef();
        *obj = static_cast<IConnectionPoint*>(this);
        return kResultOk;
    }
    return EditController::queryInterface(iid, obj);
}

}  // namespace veyra::kest
