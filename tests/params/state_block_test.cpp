/*
 * Checks the binary form of a parameter state: a 240-byte block made of a 12-byte header and 57
 * floats of 4 bytes. encode_state_bytes fills a block from a valid state and decode_state_bytes
 * reads it back, and both return false and leave their output alone when they refuse. The refused
 * decodes start from a block that was encoded successfully and then change its length or a single
 * word, so each has one cause.
 */
#include "params/state_block.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "state_test_support.h"

namespace veyra::kest {
namespace {

using testing::factory_state;
using testing::put_u32;
using testing::varied_state;

// Gives decode an output that already holds values. Where the block under test contains the
// factory state, the 42 at index 50 is the entry that would reveal an unwanted write.
RawState sentinel_state() {
    RawState s = factory_state();
    s[50] = 42.0f;
    return s;
}

TEST(StateBlock, FactoryValuesEncodeToTheDocumentedLayout) {
    StateBlock block{};
    ASSERT_TRUE(encode_state_bytes(factory_state(), block));
    const std::uint8_t header[12] = {'K', 'E', 'S', 'T', 1, 0, 0, 0, 57, 0, 0, 0};
    EXPECT_EQ(std::memcmp(block.data(), header, sizeof header), 0);
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(factory_raw_state()[i]);
        const std::size_t at = 12 + 4 * i;
        // The word is assembled byte by byte, so the check doesn't depend on the machine's byte
        // order. Converting to uint32_t before the shift matters: a byte of 0x80 or more would
        // otherwise be shifted into the sign bit of an int.
        const std::uint32_t stored = std::uint32_t{block[at]} | std::uint32_t{block[at + 1]} << 8 |
                                     std::uint32_t{block[at + 2]} << 16 |
                                     std::uint32_t{block[at + 3]} << 24;
        EXPECT_EQ(stored, bits) << i;
    }
    // Band3 Sens 6.0f = 0x40C00000 at offset 12 + 4 * 28.
    EXPECT_EQ(block[12 + 4 * 28 + 3], 0x40);
    // With the low byte first, the top byte comes last: 0x40 sits at 127 and 0xC0 just before it
    // at 126.
    EXPECT_EQ(block[12 + 4 * 28 + 2], 0xC0);
}

TEST(StateBlock, RoundTripKeepsEveryBit) {
    StateBlock block{};
    ASSERT_TRUE(encode_state_bytes(varied_state(), block));
    RawState out = sentinel_state();
    ASSERT_TRUE(decode_state_bytes(block, out));
    // Bits are compared because == would treat 0.0 and -0.0 as equal and hide a lost sign.
    for (std::size_t i = 0; i < kParameterCount; ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(out[i]),
                  std::bit_cast<std::uint32_t>(varied_state()[i]))
            << i;
}

TEST(StateBlock, EncodeRefusesInvalidStateAndWritesNothing) {
    RawState state = factory_state();
    state[param::kLowCutSlope] = 1.5f;
    StateBlock block;
    // A header written before the state was validated would replace the 0xAA at byte 0 with 'K'.
    block.fill(0xAA);
    EXPECT_FALSE(encode_state_bytes(state, block));
    for (std::uint8_t b : block) ASSERT_EQ(b, 0xAA);
}

TEST(StateBlock, WrongLengthIsRefused) {
    StateBlock block{};
    ASSERT_TRUE(encode_state_bytes(factory_state(), block));
    std::vector<std::uint8_t> longer(block.begin(), block.end());
    longer.push_back(0);
    // Nothing at all, the header alone, and one byte short of 240; longer has one byte too many.
    // The bytes that are present stay valid, so only the length can cause the refusal.
    for (std::size_t size : {std::size_t{0}, std::size_t{12}, std::size_t{239}}) {
        RawState out = sentinel_state();
        EXPECT_FALSE(decode_state_bytes(std::span(block).first(size), out)) << size;
        EXPECT_EQ(out, sentinel_state());
    }
    RawState out = sentinel_state();
    EXPECT_FALSE(decode_state_bytes(longer, out));
    EXPECT_EQ(out, sentinel_state());
}

struct Corruption {
    const char* label;
    std::size_t offset;
    std::uint32_t word;  // little-endian u32 written at offset
};

TEST(StateBlock, AnyWrongHeaderOrValueRefusesTheWholeBlock) {
    // 'K' lands in the lowest byte and so comes first in the block. ASCII letters are below 0x80,
    // so even 'T' << 24 fits in a positive int.
    const std::uint32_t magic = 'K' | 'E' << 8 | 'S' << 16 | 'T' << 24;
    const Corruption cases[] = {
        {"magic lower case", 0, 'k' | 'e' << 8 | 's' << 16 | 't' << 24},
        {"magic first byte", 0, magic ^ 0x01u},
        {"magic last byte", 0, magic ^ 0x01000000u},
        {"magic reversed", 0, 'T' | 'S' << 8 | 'E' << 16 | 'K' << 24},
        {"version 0", 4, 0},
        {"version 2", 4, 2},
        {"version big endian", 4, 0x01000000u},
        {"count 56", 8, 56},
        {"count 58", 8, 58},
        {"depth 19", 12 + 4 * 4, std::bit_cast<std::uint32_t>(19.0f)},
        {"slope 1.5", 12 + 4 * 13, std::bit_cast<std::uint32_t>(1.5f)},
        {"nan first value", 12, std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN())},
        {"infinity mix", 12 + 4 * 50, std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity())},
        {"host bypass 0.5 last value", 236, std::bit_cast<std::uint32_t>(0.5f)},
    };
    for (const Corruption& c : cases) {
        // A fresh block for each case keeps the corruptions apart. The last case suits a decoder
        // that stores as it reads: 56 good values precede the bad one at 12 + 4 * 56 = 236, and
        // out must still be unchanged.
        StateBlock block{};
        ASSERT_TRUE(encode_state_bytes(varied_state(), block));
        put_u32(block, c.offset, c.word);
        RawState out = sentinel_state();
        EXPECT_FALSE(decode_state_bytes(block, out)) << c.label;
        EXPECT_EQ(out, sentinel_state()) << c.label;
    }
}

}  // namespace
}  // namespace veyra::kest
