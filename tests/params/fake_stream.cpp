/*
 * Moves bytes between in-memory vectors and the caller's buffer, misbehaving as scripted. read and
 * write both count the call, let scripted_failure end it before any byte moves, then cap the
 * transfer at chunk. Only read can run out of bytes.
 */
#include "fake_stream.h"

#include <algorithm>

namespace veyra::kest::testing {

using Steinberg::int32;
using Steinberg::tresult;

bool FakeStream::scripted_failure(int call, int32* count, tresult& result) const {
    // The failure lasts: with fail_from_call at 2, call 1 works and every later call fails.
    if (fail_from_call == 0 || call < fail_from_call) return false;
    if (count != nullptr && !skip_count) *count = failure_count;
    result = failure_result;
    return true;
}

tresult PLUGIN_API FakeStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    tresult result = Steinberg::kResultOk;
    if (scripted_failure(++read_calls, numBytesRead, result)) return result;
    if (numBytes < 0) return Steinberg::kInvalidArgument;
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(numBytes),
                                          source.size() - read_position_);
    if (chunk > 0) n = std::min<std::size_t>(n, static_cast<std::size_t>(chunk));
    std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(read_position_), n,
                static_cast<std::uint8_t*>(buffer));
    read_position_ += n;
    if (numBytesRead != nullptr && !skip_count) *numBytesRead = static_cast<int32>(n);
    // With 10 source bytes and chunk 4, three reads of 8 deliver 4, 4 and 2, and each returns
    // short_read_result.
    return n < static_cast<std::size_t>(numBytes) ? short_read_result : Steinberg::kResultOk;
}

tresult PLUGIN_API FakeStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    tresult result = Steinberg::kResultOk;
    if (scripted_failure(++write_calls, numBytesWritten, result)) return result;
    if (numBytes < 0) return Steinberg::kInvalidArgument;
    int32 n = numBytes;
    if (chunk > 0) n = std::min(n, chunk);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    written.insert(written.end(), bytes, bytes + n);
    if (numBytesWritten != nullptr && !skip_count) *numBytesWritten = n;
    return Steinberg::kResultOk;
}

}  // namespace veyra::kest::testing
