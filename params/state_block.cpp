/*
 * Packs a full set of raw values into the fixed-size state block and unpacks it again. Both
 * directions run the catalogue's validity check, so a block with bad values is neither produced
 * nor accepted. The layout is a 12-byte header of three 4-byte fields, then 57 * 4 = 228 bytes of
 * values.
 */
#include "params/state_block.h"

#include <algorithm>
#include <bit>

#include "params/parameter_catalogue.h"

namespace veyra::kest {
namespace {

constexpr std::array<std::uint8_t, 4> kMagic{'K', 'E', 'S', 'T'};

// Shifting fixes the byte order whatever the machine's own: version 1 becomes 01 00 00 00.
void put_u32(std::uint8_t* at, std::uint32_t value) noexcept {
    for (int byte = 0; byte < 4; ++byte) at[byte] = static_cast<std::uint8_t>(value >> (8 * byte));
}

std::uint32_t get_u32(const std::uint8_t* at) noexcept {
    std::uint32_t value = 0;
    // Widened before the shift, as a byte promoted to int could overflow when shifted by 24.
    for (int byte = 0; byte < 4; ++byte) value |= std::uint32_t{at[byte]} << (8 * byte);
    return value;
}

}  // namespace

bool encode_state_bytes(const RawState& values,
                        std::span<std::uint8_t, kStateBlockSize> out) noexcept {
    if (!valid_raw_state(values)) return false;
    std::copy(kMagic.begin(), kMagic.end(), out.begin());
    put_u32(out.data() + 4, kStateVersion);
    put_u32(out.data() + 8, static_cast<std::uint32_t>(kParameterCount));
    for (std::size_t i = 0; i < kParameterCount; ++i)
        put_u32(out.data() + kStateHeaderSize + 4 * i, std::bit_cast<std::uint32_t>(values[i]));
    return true;
}

bool decode_state_bytes(std::span<const std::uint8_t> bytes, RawState& out) noexcept {
    // Must come first, because the reads below rely on this length.
    if (bytes.size() != kStateBlockSize) return false;
    if (!std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) return false;
    if (get_u32(bytes.data() + 4) != kStateVersion) return false;
    if (get_u32(bytes.data() + 8) != kParameterCount) return false;

    RawState values{};
    for (std::size_t i = 0; i < kParameterCount; ++i)
        values[i] = std::bit_cast<float>(get_u32(bytes.data() + kStateHeaderSize + 4 * i));
    // Arbitrary bits can form NaN or infinity, which this check turns away.
    if (!valid_raw_state(values)) return false;
    out = values;
    return true;
}

}  // namespace veyra::kest
