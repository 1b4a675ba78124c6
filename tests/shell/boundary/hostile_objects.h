/*
 * Each class here implements one VST3 interface, with the reference-counting part supplied by a
 * shared macro. The counts are constant and release() deletes nothing, so the creator owns the
 * object and must keep it alive for as long as the plug-in may hold the pointer. The message and
 * parameter classes give fixed answers and refuse additions. FlatStream alone has working state:
 * read, write and seek share one position and keep it within the stored bytes.
 */
#pragma once

// Host-side objects a careless or hostile host might hand over: a message
// without an attribute list, a parameter-change list full of holes, and a
// state stream that never allocates (so that an allocation failure armed
// around a call can only hit the plug-in).

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace veyra::kest::testing {

// Fixed-size implementation of FUnknown for objects that live on the test's stack.
#define VEYRA_STACK_OBJECT(Interface)                                                         \
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override { \
        if (!obj) return Steinberg::kInvalidArgument;                                          \
        if (iid && (Steinberg::FUnknownPrivate::iidEqual(iid, Interface::iid) ||                \
                    Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid))) {     \
            *obj = this;                                                                       \
            return Steinberg::kResultOk;                                                       \
        }                                                                                      \
        *obj = nullptr;                                                                        \
        return Steinberg::kNoInterface;                                                        \
    }                                                                                          \
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }                               \
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

// A message whose id may be null and which has no attribute list.
class BareMessage final : public Steinberg::Vst::IMessage {
public:
    explicit BareMessage(const char* id) : id_(id) {}
    Steinberg::FIDString PLUGIN_API getMessageID() override { return id_; }
    // Keeps the pointer without copying the text, so the string must outlive the message or the
    // next call to this method.
    void PLUGIN_API setMessageID(Steinberg::FIDString id) override { id_ = id; }
    Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override { return nullptr; }
    VEYRA_STACK_OBJECT(Steinberg::Vst::IMessage)

private:
    const char* id_;
};

// Claims `count` queues and hands out none of them.
class HollowChanges final : public Steinberg::Vst::IParameterChanges {
public:
    // The count is reported exactly as given, zero or negative included, and getParameterData()
    // answers null for every index below it.
    explicit HollowChanges(Steinberg::int32 count) : count_(count) {}
    Steinberg::int32 PLUGIN_API getParameterCount() override { return count_; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32) override { return nullptr; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID&,
                                                                  Steinberg::int32&) override {
        return nullptr;
    }
    VEYRA_STACK_OBJECT(Steinberg::Vst::IParameterChanges)

private:
    Steinberg::int32 count_;
};

// A queue for `id` that claims `points` points and fails to read any.
class BrokenQueue final : public Steinberg::Vst::IParamValueQueue {
public:
    BrokenQueue(Steinberg::Vst::ParamID id, Steinberg::int32 points) : id_(id), points_(points) {}
    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id_; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return points_; }
    // Leaves the offset and value arguments unwritten, so a caller that ignores the result goes on
    // with whatever it had in them.
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32, Steinberg::int32&, Steinberg::Vst::ParamValue&) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override {
        return Steinberg::kResultFalse;
    }
    VEYRA_STACK_OBJECT(Steinberg::Vst::IParamValueQueue)

private:
    Steinberg::Vst::ParamID id_;
    Steinberg::int32 points_;
};

// Wraps one queue as a complete change list, which is how a BrokenQueue can be handed to a process
// call. The queue is held by reference and must outlive this object.
class SingleQueueChanges final : public Steinberg::Vst::IParameterChanges {
public:
    explicit SingleQueueChanges(Steinberg::Vst::IParamValueQueue& queue) : queue_(queue) {}
    Steinberg::int32 PLUGIN_API getParameterCount() override { return 1; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override {
        // Index 0 is the only one backed by a queue; others, negative ones included, give null.
        return index == 0 ? &queue_ : nullptr;
    }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID&,
                                                                  Steinberg::int32&) override {
        return nullptr;
    }
    VEYRA_STACK_OBJECT(Steinberg::Vst::IParameterChanges)

private:
    Steinberg::Vst::IParamValueQueue& queue_;
};

// An in-place stream of at most 512 bytes; never allocates.
class FlatStream final : public Steinberg::IBStream {
public:
    FlatStream() = default;
    // Copies the bytes into the fixed array, so the source may go away afterwards. Input beyond
    // 512 bytes is cut off without notice: 600 bytes leave a stream of 512.
    explicit FlatStream(std::span<const std::uint8_t> bytes) {
        size_ = std::min(bytes.size(), bytes_.size());
        std::copy_n(bytes.begin(), size_, bytes_.begin());
    }

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override {
        if (!buffer || numBytes < 0) return Steinberg::kInvalidArgument;
        // The subtraction is unsigned and relies on position_ never exceeding size_, which seek
        // and write maintain.
        const std::size_t n = std::min(static_cast<std::size_t>(numBytes), size_ - position_);
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        if (numBytesRead) *numBytesRead = static_cast<Steinberg::int32>(n);
        // A short read still delivers what is left, and the count tells how much. With 10 bytes
        // stored and the position at 8, a read of 4 copies 2, reports 2 and returns kResultFalse.
        // A read of 0 bytes succeeds even at the end.
        return n == static_cast<std::size_t>(numBytes) ? Steinberg::kResultOk : Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) override {
        if (!buffer || numBytes < 0) return Steinberg::kInvalidArgument;
        // Bounded by the capacity rather than by size_, so writing can extend the stream. At
        // position 500 a write of 20 stores 12 bytes, fills the array and returns kResultFalse.
        const std::size_t n = std::min(static_cast<std::size_t>(numBytes), bytes_.size() - position_);
        std::memcpy(bytes_.data() + position_, buffer, n);
        position_ += n;
        // Overwriting in the middle must not shorten the stream: with 100 bytes stored, writing 10
        // at position 20 moves the position to 30 and leaves the size at 100.
        size_ = std::max(size_, position_);
        if (numBytesWritten) *numBytesWritten = static_cast<Steinberg::int32>(n);
        return n == static_cast<std::size_t>(numBytes) ? Steinberg::kResultOk : Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override {
        // Any mode other than set or current counts from the end.
        const Steinberg::int64 base = mode == kIBSeekSet ? 0
                                      : mode == kIBSeekCur ? static_cast<Steinberg::int64>(position_)
                                                           : static_cast<Steinberg::int64>(size_);
        const Steinberg::int64 target = base + pos;
        // A target past the stored bytes is refused rather than leaving a gap, which keeps
        // position_ within size_. With 100 bytes stored, -4 from the end gives 96, while +1 from
        // the end fails. On failure neither the position nor the result argument changes.
        if (target < 0 || target > static_cast<Steinberg::int64>(size_)) return Steinberg::kInvalidArgument;
        position_ = static_cast<std::size_t>(target);
        if (result) *result = target;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override {
        if (!pos) return Steinberg::kInvalidArgument;
        *pos = static_cast<Steinberg::int64>(position_);
        return Steinberg::kResultOk;
    }
    VEYRA_STACK_OBJECT(Steinberg::IBStream)

    std::span<const std::uint8_t> bytes() const { return {bytes_.data(), size_}; }
    // Moves only the position, so the same contents can be read again by the next call.
    void rewind() { position_ = 0; }

private:
    std::array<std::uint8_t, 512> bytes_{};
    // The end of the valid bytes, not the capacity. position_ <= size_ <= 512 holds after every
    // method.
    std::size_t size_ = 0;
    std::size_t position_ = 0;
};

#undef VEYRA_STACK_OBJECT

}  // namespace veyra::kest::testing
