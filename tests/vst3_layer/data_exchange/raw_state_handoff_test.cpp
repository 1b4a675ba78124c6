#include "vst3_layer/data_exchange/raw_state_handoff.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <thread>
#include <utility>

namespace veyra::kest {
namespace {

constexpr std::size_t kCount = 6;
using Handoff = RawStateHandoff<kCount>;
using Values = Handoff::Values;

// A consumer-side store that refuses negative values, the way the parameter
// model refuses values outside a parameter's range.
struct Store {
    Values values{};
    bool replaceRaw(const Values& next) noexcept {
        for (float v : next)
            if (v < 0.0f) return false;
        values = next;
        return true;
    }
    bool setRaw(std::size_t index, float value) noexcept {
        if (value < 0.0f) return false;
        values[index] = value;
        return true;
    }
    float getRaw(std::size_t index) const noexcept { return values[index]; }
};

// A store slow to take edits, which widens the window in which an edit is
// out of the pending words but not yet published.
struct SlowStore : Store {
    bool setRaw(std::size_t index, float value) noexcept {
        std::this_thread::yield();
        return Store::setRaw(index, value);
    }
};

Values filled(float v) {
    Values out{};
    out.fill(v);
    return out;
}

TEST(RawStateHandoff, ReaderSeesWhatTheNextDrainWillHold) {
    Store store;
    store.values = filled(1.0f);
    Handoff handoff(store.values);
    EXPECT_EQ(handoff.snapshot(), filled(1.0f));

    handoff.postEdit(2, 5.0f);
    handoff.postEdit(2, 6.0f);  // replaces the first edit
    Values expected = filled(1.0f);
    expected[2] = 6.0f;
    EXPECT_EQ(handoff.snapshot(), expected) << "an edit shows before the drain";
    EXPECT_TRUE(handoff.drain(store));
    EXPECT_EQ(store.values, expected);
    EXPECT_EQ(handoff.snapshot(), expected);
    EXPECT_FALSE(handoff.drain(store)) << "nothing left to take over";

    handoff.postEdit(0, 9.0f);
    handoff.postState(filled(3.0f));
    EXPECT_EQ(handoff.snapshot(), filled(3.0f)) << "a restore discards edits made before it";
    handoff.postEdit(4, 7.0f);
    expected = filled(3.0f);
    expected[4] = 7.0f;
    EXPECT_EQ(handoff.snapshot(), expected) << "edits after a restore win over it";
    EXPECT_TRUE(handoff.drain(store));
    EXPECT_EQ(store.values, expected);
    EXPECT_EQ(handoff.snapshot(), expected);
}

TEST(RawStateHandoff, RefusedEditsAreDroppedAndARefusedStateWaitsWithItsEdits) {
    Store store;
    Handoff handoff(store.values);
    handoff.postEdit(3, -5.0f);
    EXPECT_FALSE(handoff.drain(store));
    EXPECT_EQ(handoff.snapshot(), filled(0.0f)) << "a refused edit is gone";

    Values bad = filled(2.0f);
    bad[1] = -1.0f;
    handoff.postState(bad);
    EXPECT_FALSE(handoff.drain(store));
    EXPECT_EQ(store.values, filled(0.0f));
    EXPECT_EQ(handoff.snapshot(), bad) << "the refused state is still waiting";

    // An edit made after the waiting state belongs to it: it waits too, and
    // goes with it when the next restore replaces it.
    handoff.postEdit(2, 6.0f);
    Values expected = bad;
    expected[2] = 6.0f;
    EXPECT_FALSE(handoff.drain(store));
    EXPECT_EQ(store.values, filled(0.0f));
    EXPECT_EQ(handoff.snapshot(), expected);
    handoff.postState(filled(4.0f));
    EXPECT_TRUE(handoff.drain(store));
    EXPECT_EQ(store.values, filled(4.0f));
    EXPECT_EQ(handoff.snapshot(), filled(4.0f));
}

// Another thread restores a state and edits it while the consumer is in
// the middle of a drain that began before the restore; the store's hook
// plays that thread. The edit belongs to the restored state: the running
// drain leaves it, and the next one applies it on top of that state.
TEST(RawStateHandoff, AnEditAfterARestoreMidDrainGoesWithTheRestore) {
    struct HookedStore : Store {
        std::function<void()> hook;
        bool setRaw(std::size_t index, float value) noexcept {
            if (hook) std::exchange(hook, nullptr)();
            return Store::setRaw(index, value);
        }
    };
    HookedStore store;
    Handoff handoff(store.values);
    handoff.postEdit(0, 1.0f);
    Values expected = filled(5.0f);
    expected[3] = 6.0f;
    store.hook = [&] {
        handoff.postEdit(2, 9.0f);  // made before the restore: discarded by it
        handoff.postState(filled(5.0f));
        handoff.postEdit(3, 6.0f);
    };
    EXPECT_TRUE(handoff.drain(store));
    EXPECT_EQ(store.values[3], 0.0f) << "applied to the values the restore replaces";
    EXPECT_EQ(handoff.snapshot(), expected);
    EXPECT_TRUE(handoff.drain(store));
    EXPECT_EQ(store.values, expected);
    EXPECT_EQ(handoff.snapshot(), expected);
}

TEST(RawStateHandoff, PublishShowsTheStoresOwnChanges) {
    Store store;
    Handoff handoff(store.values);
    store.values[5] = 8.0f;  // the consumer changed its store directly
    handoff.publish(store);
    EXPECT_EQ(handoff.snapshot()[5], 8.0f);
}

// The host thread restores states, posts edits and reads back while the
// consumer drains without pause: every read returns exactly what the host
// thread posted last, never a torn or older state, and the consumer ends
// with the same values. Each restore is followed by edits before the next
// read, so a drain that began before the restore may see them.
TEST(RawStateHandoff, ReadsStayExactWhileTheConsumerDrains) {
    constexpr int kRounds = 20000;
    SlowStore store;
    Handoff handoff(store.values);
    std::atomic<bool> done{false};
    std::thread consumer([&] {
        while (!done.load(std::memory_order_acquire)) handoff.drain(store);
    });

    Values expected{};
    int mismatches = 0;
    for (int round = 0; round < kRounds && mismatches == 0; ++round) {
        if (round % 8 == 0) {
            expected = filled(static_cast<float>(round));
            handoff.postState(expected);
            continue;
        }
        const std::size_t index = static_cast<std::size_t>(round) % kCount;
        expected[index] = static_cast<float>(round) + 0.5f;
        handoff.postEdit(index, expected[index]);
        if (round % 2 == 1 && handoff.snapshot() != expected) ++mismatches;
    }
    done.store(true, std::memory_order_release);
    consumer.join();
    EXPECT_EQ(mismatches, 0);

    handoff.drain(store);
    EXPECT_EQ(store.values, expected);
    EXPECT_EQ(handoff.snapshot(), expected);
}

}  // namespace
}  // namespace veyra::kest
