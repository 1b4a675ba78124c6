/*
 * Implements a growable byte buffer whose single cursor is shared by read, write, seek and tell.
 * Writes overwrite in place and extend the buffer when they run past its end. Writing leaves the
 * cursor just past the last byte written, so seek back before reading the same data.
 */
#include "tools/harness/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace veyra::harness {

using namespace Steinberg;

tresult PLUGIN_API ByteStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) {
        return kInvalidArgument;
    }
    // A seek may leave the cursor past the end, so it is clamped before the unsigned subtraction,
    // which would otherwise wrap. With 10 bytes and the cursor at 8, a request for 4 copies 2;
    // with the cursor at 12 it copies 0 and still returns kResultOk.
    const auto available = bytes_.size() - std::min(position_, bytes_.size());
    const auto count = std::min<std::size_t>(available, static_cast<std::size_t>(numBytes));
    if (count > 0) {
        std::memcpy(buffer, bytes_.data() + position_, count);
    }
    position_ += count;
    if (numBytesRead != nullptr) {
        *numBytesRead = static_cast<int32>(count);
    }
    return kResultOk;
}

tresult PLUGIN_API ByteStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) {
        return kInvalidArgument;
    }
    const auto count = static_cast<std::size_t>(numBytes);
    // A gap left by seeking is filled with zeros: with 4 bytes and the cursor at 6, writing 2
    // resizes to 8 and zeroes bytes 4 and 5.
    if (position_ + count > bytes_.size()) {
        bytes_.resize(position_ + count);
    }
    if (count > 0) {
        std::memcpy(bytes_.data() + position_, buffer, count);
    }
    position_ += count;
    if (numBytesWritten != nullptr) {
        *numBytesWritten = numBytes;
    }
    return kResultOk;
}

tresult PLUGIN_API ByteStream::seek(int64 pos, int32 mode, int64* result) {
    int64 base = 0;
    switch (mode) {
        case kIBSeekSet: base = 0; break;
        case kIBSeekCur: base = static_cast<int64>(position_); break;
        case kIBSeekEnd: base = static_cast<int64>(bytes_.size()); break;
        default: return kInvalidArgument;
    }
    const int64 target = base + pos;
    // A target past the end is accepted without growing the buffer; one before the start is
    // refused and the cursor stays put.
    if (target < 0) {
        return kInvalidArgument;
    }
    position_ = static_cast<std::size_t>(target);
    if (result != nullptr) {
        *result = target;
    }
    return kResultOk;
}

tresult PLUGIN_API ByteStream::tell(int64* pos) {
    if (pos == nullptr) {
        return kInvalidArgument;
    }
    *pos = static_cast<int64>(position_);
    return kResultOk;
}

tresult PLUGIN_API ByteStream::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IBStream::iid)) {
        *obj = static_cast<IBStream*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

}  // namespace veyra::harness
