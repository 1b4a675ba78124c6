// Raw-state exchange between the host thread, the message thread and the
// audio thread, without locks.
//
// Three sequence counters guard two blocks of raw-value words. A writer
// makes its counter odd, writes, and makes it even again; a reader copies
// and retries until it saw the same even value before and after. The
// audio thread's drain is bracketed by consumeSequence the same way, so a
// state save never sees a restored state half taken over.

#include <bit>
#include <cstring>

#include "params/parameter_catalogue.h"
#include "params/state_stream.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "shell/processor/processor.h"
#include "shell/protocol/message_ids.h"
#include "vst3_layer/boundary/guarded_call.h"

namespace veyra::kest {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr std::uint64_t kPendingBit = std::uint64_t{1} << 32;

}  // namespace

void Processor::consumeManualEdits() noexcept {
    consumeSequence.fetch_add(1, std::memory_order_acq_rel);

    std::uint64_t s = incomingSequence.load(std::memory_order_acquire);
    if ((s & 1u) != 0 || s == consumedSequence.load(std::memory_order_relaxed)) {
        s = 0;
    } else {
        RawState restored{};
        for (std::size_t i = 0; i < kParameterCount; ++i)
            restored[i] = std::bit_cast<float>(incomingRaw[i].load(std::memory_order_relaxed));
        std::atomic_thread_fence(std::memory_order_acquire);
        if (incomingSequence.load(std::memory_order_relaxed) == s && model.replaceRaw(restored))
            modelDirty = true;
        else
            s = 0;
    }

    for (std::size_t i = 0; i < kParameterCount; ++i) {
        const std::uint64_t word = pendingEdits[i].exchange(0, std::memory_order_acq_rel);
        if ((word & kPendingBit) == 0) continue;
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(word));
        if (model.setRaw(i, value)) modelDirty = true;
    }

    publishState();
    if (s != 0) consumedSequence.store(s, std::memory_order_release);
    consumeSequence.fetch_add(1, std::memory_order_acq_rel);
}

void Processor::publishState() noexcept {
    publishSequence.fetch_add(1, std::memory_order_acq_rel);
    std::atomic_thread_fence(std::memory_order_release);
    for (std::size_t i = 0; i < kParameterCount; ++i)
        publishedRaw[i].store(std::bit_cast<std::uint32_t>(model.getRaw(i)), std::memory_order_relaxed);
    publishSequence.fetch_add(1, std::memory_order_release);
}

RawState Processor::snapshotAtomic() const {
    for (;;) {
        const std::uint64_t c = consumeSequence.load(std::memory_order_acquire);
        if (c & 1u) continue;
        const std::uint64_t s = incomingSequence.load(std::memory_order_acquire);
        if (s & 1u) continue;

        RawState copy{};
        if (s == consumedSequence.load(std::memory_order_acquire)) {
            const std::uint64_t p = publishSequence.load(std::memory_order_acquire);
            if (p & 1u) continue;
            for (std::size_t i = 0; i < kParameterCount; ++i)
                copy[i] = std::bit_cast<float>(publishedRaw[i].load(std::memory_order_relaxed));
            std::atomic_thread_fence(std::memory_order_acquire);
            if (publishSequence.load(std::memory_order_relaxed) != p) continue;
        } else {
            for (std::size_t i = 0; i < kParameterCount; ++i)
                copy[i] = std::bit_cast<float>(incomingRaw[i].load(std::memory_order_relaxed));
            std::atomic_thread_fence(std::memory_order_acquire);
            if (incomingSequence.load(std::memory_order_relaxed) != s) continue;
        }

        for (std::size_t i = 0; i < kParameterCount; ++i) {
            const std::uint64_t word = pendingEdits[i].load(std::memory_order_acquire);
            if (word & kPendingBit) copy[i] = std::bit_cast<float>(static_cast<std::uint32_t>(word));
        }

        std::atomic_thread_fence(std::memory_order_acquire);
        if (incomingSequence.load(std::memory_order_relaxed) != s) continue;
        if (consumeSequence.load(std::memory_order_relaxed) != c) continue;
        return copy;
    }
}

tresult PLUGIN_API Processor::getState(IBStream* state) {
    try {
        return encode_state(state, snapshotAtomic()) ? kResultOk : kResultFalse;
    } catch (...) {
        return kResultFalse;
    }
}

tresult PLUGIN_API Processor::setState(IBStream* state) {
    RawState restored{};
    try {
        if (!decode_state(state, restored)) return kResultFalse;
    } catch (...) {
        return kResultFalse;
    }
    incomingSequence.fetch_add(1, std::memory_order_acq_rel);
    std::atomic_thread_fence(std::memory_order_release);
    for (auto& word : pendingEdits) word.store(0, std::memory_order_relaxed);
    for (std::size_t i = 0; i < kParameterCount; ++i)
        incomingRaw[i].store(std::bit_cast<std::uint32_t>(restored[i]), std::memory_order_relaxed);
    incomingSequence.fetch_add(1, std::memory_order_release);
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
        if (attributes->getInt(kAttrIndex, index) != kResultOk ||
            attributes->getInt(kAttrRawBits, bits) != kResultOk)
            return kInvalidArgument;
        const auto uindex = static_cast<std::uint64_t>(index);
        const auto ubits = static_cast<std::uint64_t>(bits);
        if (uindex >= kParameterCount || ubits >= (std::uint64_t{1} << 32)) return kInvalidArgument;
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(ubits));
        if (!valid_raw_value(static_cast<std::size_t>(uindex), value)) return kInvalidArgument;
        pendingEdits[uindex].store(kPendingBit | ubits, std::memory_order_release);
        return kResultOk;
    }

    if (std::strcmp(id, kSpectrumEnableMessage) == 0) {
        IAttributeList* attributes = message->getAttributes();
        if (!attributes) return kInvalidArgument;
        int64 enabled = 0;
        if (attributes->getInt(kAttrEnabled, enabled) != kResultOk) return kInvalidArgument;
        spectrumEnabled.store(enabled != 0, std::memory_order_release);
        return kResultOk;
    }

    // The SDK base reads a text message's attribute list without checking
    // that there is one; without one there is no text either.
    if (!message->getAttributes()) return kResultFalse;
    return guardedCall(kResultFalse, [&]() -> tresult { return AudioEffect::notify(message); });
}

}  // namespace veyra::kest
