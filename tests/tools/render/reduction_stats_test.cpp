/*
 * Feeds hand-built packets to ReductionStats and checks what it accumulates. The packet helper
 * fills in a header and a full table of values; the tests then patch single fields at fixed byte
 * offsets. Accepted packets feed the totals, the largest and mean values and the newest peaks,
 * while rejected ones may only raise their own count.
 */
#include "tools/render/reduction_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace veyra::render;

std::vector<std::uint8_t> packet(std::uint32_t flags, std::uint32_t bins, std::uint32_t channels,
                                 float base = 1.0f) {
    std::vector<std::uint8_t> bytes(ReductionStats::kPacketSize, 0);
    const std::uint32_t header[] = {1, flags, bins, channels};
    std::memcpy(bytes.data(), header, sizeof header);
    // Channel 1 carries larger values than channel 0; bin b adds b/100 dB.
    for (std::uint32_t c = 0; c < 2; ++c) {
        // The table is always filled for 2 channels of 768 bins, whatever the header says, so
        // values outside the announced range are there to be counted by mistake. Channel 1, bin 0
        // lies at byte 15640 + 4 * 768 = 18712.
        for (std::uint32_t b = 0; b < 768; ++b) {
            const float value = base * static_cast<float>(c + 1) + static_cast<float>(b) / 100.0f;
            std::memcpy(bytes.data() + 15640 + 4 * (c * 768 + b), &value, 4);
        }
    }
    return bytes;
}

TEST(ReductionStats, TakesLargestAndMeanOverUsedBinsAndChannels) {
    ReductionStats stats;
    EXPECT_EQ(stats.add(packet(7, 2, 1)), ReductionStats::Packet::withDisplay);  // values 1.00, 1.01
    EXPECT_EQ(stats.add(packet(7, 1, 2)), ReductionStats::Packet::withDisplay);  // values 1.00, 2.00
    EXPECT_NEAR(stats.largestDb(), 2.0, 1e-6) << "unused bins and the mono packet's channel 1 do not count";
    // The sum is 5.01 over four values, so the mean is 1.2525. Counting the unused bins would
    // raise the largest value to 9.67.
    EXPECT_NEAR(stats.averageDb(), (1.0 + 1.01 + 1.0 + 2.0) / 4, 1e-6);
    EXPECT_EQ(stats.displayPackets(), 2u);
}

TEST(ReductionStats, CountsPacketsWithoutDisplayAndRejectsBrokenOnes) {
    ReductionStats stats;
    EXPECT_EQ(stats.add(packet(5, 0, 2)), ReductionStats::Packet::withoutDisplay);

    auto shortPacket = packet(7, 768, 2);
    shortPacket.pop_back();
    auto badVersion = packet(7, 768, 2);
    badVersion[0] = 2;
    auto nanValue = packet(7, 768, 2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(nanValue.data() + 15640, &nan, 4);
    // The last four break one rule each: an unknown flag, one bin too many, one channel too many,
    // and negative values.
    const std::vector<std::uint8_t> broken[] = {shortPacket, badVersion, nanValue, packet(8, 768, 2),
                                                packet(7, 769, 2), packet(7, 768, 3), packet(7, 768, 2, -5.0f)};
    for (const auto& bytes : broken) {
        EXPECT_EQ(stats.add(bytes), ReductionStats::Packet::rejected);
    }
    EXPECT_EQ(stats.rejected(), std::size(broken));
    EXPECT_EQ(stats.packets(), 1u);
    EXPECT_EQ(stats.displayPackets(), 0u);
    EXPECT_EQ(stats.largestDb(), 0.0);
}

TEST(ReductionStats, KeepsTheNewestPacketsPeaksAndSequence) {
    ReductionStats stats;
    EXPECT_FALSE(stats.hasPeak());
    auto first = packet(7, 1, 2);
    // Carries no display values, yet its sequence number and peaks must still replace those of the
    // first packet.
    auto second = packet(5, 0, 2);
    const std::uint64_t sequences[] = {41, 42};
    const float peaks[] = {0.5f, 0.25f};
    std::memcpy(first.data() + 16, &sequences[0], 8);
    std::memcpy(second.data() + 16, &sequences[1], 8);
    std::memcpy(second.data() + 260, peaks, sizeof peaks);
    stats.add(first);
    stats.add(second);
    ASSERT_TRUE(stats.hasPeak());
    EXPECT_EQ(stats.lastSequence(), 42u);
    EXPECT_EQ(stats.lastPeak(0), 0.5f);
    EXPECT_EQ(stats.lastPeak(1), 0.25f);
}

}  // namespace
