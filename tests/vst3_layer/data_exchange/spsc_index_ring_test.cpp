/*
 * Checks the index ring first on one thread, for capacity, order and refusal when full, empty or
 * unsized, and then with a producer and a consumer running at once.
 */
#include "vst3_layer/data_exchange/spsc_index_ring.h"

#include <gtest/gtest.h>

#include <thread>

namespace Steinberg::Vst {
namespace {

TEST(SpscIndexRing, KeepsOrderAcrossWrapAndRefusesWhenFullOrEmpty) {
    SpscIndexRing ring;
    // Asking for 3 yields 4 slots, and all 4 can be filled: the fifth push below is the first one
    // refused.
    ring.reset(3);
    ASSERT_EQ(ring.capacity(), 4u);

    std::uint32_t value = 99;
    EXPECT_FALSE(ring.pop(value));
    // A failed pop leaves the output as it was.
    EXPECT_EQ(value, 99u);

    // Several rounds so the counters wrap past the slot count.
    std::uint32_t next = 0;
    // Round 0 passes 0 to 3 and round 4 passes 16 to 19, so 20 values go through 4 slots.
    for (int round = 0; round < 5; ++round) {
        for (std::uint32_t i = 0; i < 4; ++i)
            ASSERT_TRUE(ring.push(next + i));
        EXPECT_FALSE(ring.push(1234));
        for (std::uint32_t i = 0; i < 4; ++i) {
            ASSERT_TRUE(ring.pop(value));
            EXPECT_EQ(value, next + i);
        }
        EXPECT_FALSE(ring.pop(value));
        next += 4;
    }
}

TEST(SpscIndexRing, UnsizedRingRefusesEverything) {
    SpscIndexRing ring;
    std::uint32_t value = 0;
    EXPECT_FALSE(ring.push(1));
    EXPECT_FALSE(ring.pop(value));
    ring.reset(2);
    // Clear gives up the slots and not just their contents, so the ring refuses pushes again.
    ring.clear();
    EXPECT_FALSE(ring.push(1));
}

// One producer and one consumer thread: every value arrives once, in order.
TEST(SpscIndexRing, TwoThreadsPassEveryValueInOrder) {
    constexpr std::uint32_t kCount = 200000;
    SpscIndexRing ring;
    ring.reset(8);

    std::thread producer([&] {
        for (std::uint32_t i = 0; i < kCount;)
            if (ring.push(i))
                ++i;
            else
                std::this_thread::yield();
    });
    std::uint32_t expected = 0;
    bool inOrder = true;
    while (expected < kCount) {
        std::uint32_t value = 0;
        if (!ring.pop(value)) {
            std::this_thread::yield();
            continue;
        }
        inOrder = inOrder && value == expected;
        // Counts pops even after a mismatch, so the ring keeps draining and the producer can
        // finish before the join.
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    std::uint32_t value = 0;
    EXPECT_FALSE(ring.pop(value));
}

}  // namespace
}  // namespace Steinberg::Vst
