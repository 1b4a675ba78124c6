/*
 * Drives encode_state and decode_state through a FakeStream whose chunk size, results and reported
 * byte counts are set by the tests. Expected bytes come from encode_state_bytes, so the stream
 * functions are held to the same block layout as the in-memory encoder. Decoding starts from an
 * output holding a marked state, and a refused stream must leave that output as it was. Most tests
 * walk a table or a list of chunk sizes with a new stream for each round, because calls already
 * made and bytes already passed would change when a failure strikes.
 */
#include "params/state_stream.h"

#include <gtest/gtest.h>

#include <bit>

#include "fake_stream.h"
#include "state_test_support.h"

namespace veyra::kest {
namespace {

using testing::FakeStream;
using testing::factory_state;
using testing::varied_state;

// The 42 in slot 50 tells this state apart from a plain factory block. Without it, a decoder that
// copied a factory block into its output and then refused it would still compare equal.
RawState sentinel_state() {
    RawState s = factory_state();
    s[50] = 42.0f;
    return s;
}

// Returns a vector so that the block can be compared with what a stream received, or cut and
// extended by a test. A refused encoding is reported with EXPECT because gtest's ASSERT macros
// need a function returning void.
std::vector<std::uint8_t> encoded(const RawState& values) {
    StateBlock block{};
    EXPECT_TRUE(encode_state_bytes(values, block));
    return {block.begin(), block.end()};
}

TEST(StateStream, EncodeWritesTheBlockEvenInShortWrites) {
    // Chunks of 7 do not divide the 240 byte block: 34 of them cover 238 bytes and leave a last
    // piece of 2.
    for (Steinberg::int32 chunk : {0, 7, 1}) {
        FakeStream stream;
        stream.chunk = chunk;
        ASSERT_TRUE(encode_state(&stream, varied_state())) << chunk;
        EXPECT_EQ(stream.written, encoded(varied_state())) << chunk;
    }
}

TEST(StateStream, EncodeRefusesNullStreamInvalidStateAndFailingWrites) {
    EXPECT_FALSE(encode_state(nullptr, factory_state()));

    FakeStream untouched;
    // 19 is outside the range of slot 4. The state has to be refused before the first write, so
    // that a bad state leaves no partial block in the stream.
    RawState invalid = factory_state();
    invalid[4] = 19.0f;
    EXPECT_FALSE(encode_state(&untouched, invalid));
    EXPECT_EQ(untouched.write_calls, 0);

    struct Case {
        const char* label;
        // Calls count from 1, so 3 with chunks of 16 lets two writes through and fails with 32 of
        // the 240 bytes written.
        int fail_from_call;
        Steinberg::tresult result;
        // A count of 240 beside an error code shows that the result decides, however complete the
        // write claims to be. With kResultOk the count itself must be believable: 0, -4 and 241
        // are all refused.
        Steinberg::int32 count;
        bool skip_count;
    };
    const Case cases[] = {
        {"error code", 1, Steinberg::kInternalError, 240, false},
        {"false result", 1, Steinberg::kResultFalse, 240, false},
        {"zero bytes written", 1, Steinberg::kResultOk, 0, false},
        {"negative count", 1, Steinberg::kResultOk, -4, false},
        {"count above request", 1, Steinberg::kResultOk, 241, false},
        {"count never reported", 1, Steinberg::kResultOk, 0, true},
        {"fails midway", 3, Steinberg::kInternalError, 0, false},
    };
    for (const Case& c : cases) {
        FakeStream stream;
        stream.chunk = 16;
        stream.fail_from_call = c.fail_from_call;
        stream.failure_result = c.result;
        stream.failure_count = c.count;
        stream.skip_count = c.skip_count;
        EXPECT_FALSE(encode_state(&stream, factory_state())) << c.label;
    }
}

TEST(StateStream, DecodeAcceptsTheBlockInShortReads) {
    // A stream may answer a short read with either result. Bytes that did arrive count in both
    // cases, so kResultFalse alone must not end the decoding.
    for (Steinberg::tresult short_result : {Steinberg::kResultOk, Steinberg::kResultFalse}) {
        for (Steinberg::int32 chunk : {0, 7, 1}) {
            FakeStream stream;
            stream.source = encoded(varied_state());
            stream.chunk = chunk;
            stream.short_read_result = short_result;
            RawState out = sentinel_state();
            ASSERT_TRUE(decode_state(&stream, out)) << chunk << " " << short_result;
            // Compares bit patterns because -0.0f == 0.0f holds for floats, which would hide the
            // loss of the sign bit that varied_state sets.
            for (std::size_t i = 0; i < kParameterCount; ++i)
                EXPECT_EQ(std::bit_cast<std::uint32_t>(out[i]),
                          std::bit_cast<std::uint32_t>(varied_state()[i]));
        }
    }
}

TEST(StateStream, DecodeRefusesShortLongOrFailingStreamsAndKeepsTheOutput) {
    struct Case {
        const char* label;
        std::size_t length;  // bytes of the encoded block offered (extra bytes are zero)
        Steinberg::int32 chunk;
        // 0 marks the rows without an injected failure. With the whole block delivered by call 1,
        // call 2 is the read that looks for surplus bytes: it must neither fail nor yield a byte,
        // or the stream is refused.
        int fail_from_call;
        Steinberg::tresult result;
        Steinberg::int32 count;
        bool skip_count;
    };
    const Case cases[] = {
        {"empty stream", 0, 0, 0, 0, 0, false},
        {"one byte short", 239, 0, 0, 0, 0, false},
        {"short in small reads", 239, 7, 0, 0, 0, false},
        {"one byte too many", 241, 0, 0, 0, 0, false},
        {"many bytes too many", 480, 7, 0, 0, 0, false},
        {"error code", 240, 0, 1, Steinberg::kInternalError, 240, false},
        {"not implemented midway", 240, 16, 4, Steinberg::kNotImplemented, 16, false},
        {"zero bytes before the end", 240, 16, 3, Steinberg::kResultFalse, 0, false},
        {"negative count", 240, 0, 1, Steinberg::kResultOk, -1, false},
        {"count above request", 240, 0, 1, Steinberg::kResultOk, 241, false},
        {"count never reported", 240, 0, 1, Steinberg::kResultOk, 0, true},
        {"trailing read fails", 240, 0, 2, Steinberg::kInternalError, 0, false},
        {"trailing read claims a byte", 240, 0, 2, Steinberg::kResultOk, 1, false},
    };
    for (const Case& c : cases) {
        FakeStream stream;
        stream.source = encoded(varied_state());
        // Cuts or extends the valid block: 239 drops its last byte, 241 and 480 append zeros. The
        // first 240 bytes of the longer streams stay decodable, so only the surplus can be the
        // reason to refuse them.
        stream.source.resize(c.length, 0);
        stream.chunk = c.chunk;
        stream.short_read_result = Steinberg::kResultFalse;
        stream.fail_from_call = c.fail_from_call;
        stream.failure_result = c.result;
        stream.failure_count = c.count;
        stream.skip_count = c.skip_count;
        RawState out = sentinel_state();
        EXPECT_FALSE(decode_state(&stream, out)) << c.label;
        EXPECT_EQ(out, sentinel_state()) << c.label;
    }
    RawState out = sentinel_state();
    EXPECT_FALSE(decode_state(nullptr, out));
    EXPECT_EQ(out, sentinel_state());
}

TEST(StateStream, DecodeRefusesABadBlockOfTheRightLength) {
    std::vector<std::uint8_t> bytes = encoded(factory_state());
    bytes[3] = 't';  // "KESt"
    FakeStream stream;
    stream.source = bytes;
    RawState out = sentinel_state();
    EXPECT_FALSE(decode_state(&stream, out));
    EXPECT_EQ(out, sentinel_state());

    bytes = encoded(factory_state());
    // Values start at byte 12 and take four bytes each, lowest first, so slot 13 fills bytes 64 to
    // 67. Changing byte 66 from 0x80 to 0xC0 is what turns 1.0 into 1.5.
    bytes[12 + 4 * 13] = 0;  // low byte of Low Cut Slope 1.0f: 0x3F800000 stays 1.0
    bytes[12 + 4 * 13 + 2] = 0xC0;  // 0x3FC00000 = 1.5, off the grid
    FakeStream off_grid;
    off_grid.source = bytes;
    // Reuses out without resetting it, which works because the check above has just shown that it
    // still holds the sentinel state.
    EXPECT_FALSE(decode_state(&off_grid, out));
    EXPECT_EQ(out, sentinel_state());
}

}  // namespace
}  // namespace veyra::kest
