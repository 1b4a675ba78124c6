/*
 * Validates raw display packets one at a time and folds their reduction values into running
 * totals. Each call ends in one of three outcomes and raises either the packet count or the
 * rejected count, not both. A packet's display values are first summed in locals and merged only
 * after the last one has passed, so a bad value midway leaves the maximum and the mean as they
 * were.
 */
#include "tools/render/reduction_stats.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace veyra::render {

namespace {

static_assert(std::endian::native == std::endian::little, "packets are read in place as little-endian");

constexpr std::size_t kVersionOffset = 0;
constexpr std::size_t kFlagsOffset = 4;
constexpr std::size_t kBinCountOffset = 8;
constexpr std::size_t kChannelCountOffset = 12;
constexpr std::size_t kSequenceOffset = 16;
constexpr std::size_t kPeakOffset = 260;
constexpr std::size_t kReductionOffset = 15640;
constexpr std::size_t kMaxBins = 768;
constexpr std::uint32_t kDisplayValid = 2;
constexpr std::uint32_t kPeakValid = 4;

// Copies the bytes out because a packet buffer need not be aligned for T. The range is the
// caller's duty; add() checks it once through kPacketSize.
template <typename T>
T readAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

}  // namespace

ReductionStats::Packet ReductionStats::add(std::span<const std::uint8_t> packet) {
    if (packet.size() < kPacketSize || readAt<std::uint32_t>(packet, kVersionOffset) != 1) {
        ++rejected_;
        return Packet::rejected;
    }
    const auto flags = readAt<std::uint32_t>(packet, kFlagsOffset);
    // Only the three low bits may be set, and at least one must be.
    if (flags < 1 || flags > 7) {
        ++rejected_;
        return Packet::rejected;
    }
    lastSequence_ = readAt<std::uint64_t>(packet, kSequenceOffset);
    if (flags & kPeakValid) {
        hasPeak_ = true;
        lastPeak_[0] = readAt<float>(packet, kPeakOffset);
        lastPeak_[1] = readAt<float>(packet, kPeakOffset + 4);
    }
    if ((flags & kDisplayValid) == 0) {
        ++packets_;
        return Packet::withoutDisplay;
    }
    const auto bins = readAt<std::uint32_t>(packet, kBinCountOffset);
    const auto channels = readAt<std::uint32_t>(packet, kChannelCountOffset);
    if (bins < 1 || bins > kMaxBins || channels < 1 || channels > 2) {
        ++rejected_;
        return Packet::rejected;
    }
    double largest = 0;
    double sum = 0;
    for (std::uint32_t c = 0; c < channels; ++c) {
        for (std::uint32_t b = 0; b < bins; ++b) {
            // Rows are kMaxBins apart whatever bins says: channel 1, bin 2 sits at 15640 + 4 * 770
            // = 18720.
            const auto value = readAt<float>(packet, kReductionOffset + 4 * (c * kMaxBins + b));
            if (!std::isfinite(value) || value < 0) {
                ++rejected_;
                return Packet::rejected;
            }
            largest = std::fmax(largest, value);
            sum += value;
        }
    }
    ++packets_;
    ++displayPackets_;
    largest_ = std::fmax(largest_, largest);
    sum_ += sum;
    values_ += static_cast<std::size_t>(bins) * channels;
    return Packet::withDisplay;
}

}  // namespace veyra::render
