// State save and restore, and the messages from the controller. Edits and
// restored states reach the audio thread through the handoff.

#include <bit>
#include <cstring>

#include "params/parameter_catalogue.h"
#include "params/state_stream.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "shell/processor/processor.h"
#include "shell/protocol/message_ids.h"
#include "vst3_layer/boundary/text_message.h"

namespace veyra::kest {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Raises modelDirty when the drain reports a change and never lowers it, so an empty drain leaves
// an earlier mark standing.
void Processor::consumeManualEdits() noexcept {
    if (handoff.drain(model)) modelDirty = true;
}

tresult PLUGIN_API Processor::getState(IBStream* state) {
    // Nothing thrown while encoding may cross the plug-in interface into the host, so it comes
    // back as kResultFalse.
    try {
        return encode_state(state, snapshotAtomic()) ? kResultOk : kResultFalse;
    } catch (...) {
        return kResultFalse;
    }
}

tresult PLUGIN_API Processor::setState(IBStream* state) {
    // Decoding fills a local first, so a stream that fails or throws halfway posts nothing and
    // leaves the current state alone.
    RawState restored{};
    try {
        if (!decode_state(state, restored)) return kResultFalse;
    } catch (...) {
        return kResultFalse;
    }
    handoff.postState(restored);
    // Success means decoded and posted; the model takes the state up at a later drain.
    return kResultOk;
}

tresult PLUGIN_API Processor::notify(IMessage* message) {
    if (!message) return kInvalidArgument;
    const char* id = message->getMessageID();
    if (!id) return kInvalidArgument;

    if (std::strcmp(id, kRawEditMessage) == 0) {
        IAttributeList* attributes = message->getAttributes();
        if (!attributes) return kInvalidArgument;
        int64 index = 0;
        int64 bits = 0;
        if (attributes->getInt(kAttrIndex, index) != kResultOk || attributes->getInt(kAttrRawBits, bits) != kResultOk)
            return kInvalidArgument;
        // The unsigned cast lets one comparison cover both ends: an index of -1 becomes 2^64 - 1
        // and fails the upper bound.
        const auto uindex = static_cast<std::uint64_t>(index);
        const auto ubits = static_cast<std::uint64_t>(bits);
        // Bits above the low 32 are refused because the narrowing below would drop them:
        // 0x13F800000 would otherwise pass as 0x3F800000, which is 1.0f.
        if (uindex >= kParameterCount || ubits >= (std::uint64_t{1} << 32)) return kInvalidArgument;
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(ubits));
        if (!valid_raw_value(static_cast<std::size_t>(uindex), value)) return kInvalidArgument;
        handoff.postEdit(static_cast<std::size_t>(uindex), value);
        return kResultOk;
    }

    if (std::strcmp(id, kSpectrumEnableMessage) == 0) {
        IAttributeList* attributes = message->getAttributes();
        if (!attributes) return kInvalidArgument;
        int64 enabled = 0;
        if (attributes->getInt(kAttrEnabled, enabled) != kResultOk) return kInvalidArgument;
        // Only the flag changes here; sendSpectrum reads it with acquire and switches the handler
        // itself.
        spectrumEnabled.store(enabled != 0, std::memory_order_release);
        return kResultOk;
    }

    return answerUnhandledMessage(message);
}

}  // namespace veyra::kest
