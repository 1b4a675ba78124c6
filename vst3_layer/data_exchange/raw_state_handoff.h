#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace veyra::kest {

// Hands N raw float values between the threads of an audio processor
// without locks: single edits from a message thread, whole restored states
// from the host thread, and the consumer's current values back to the host
// thread for state saves.
//
// Roles, each method's thread named at its declaration:
// - edit poster (any thread but the consumer's): postEdit.
// - state poster (the host thread, one call at a time): postState.
// - consumer (the audio thread, or the host thread while processing is
//   stopped; never two threads at once): drain, publish.
// - reader (the host thread): snapshot.
// No method waits for another thread but snapshot, which spins while the
// consumer is inside a drain; nothing allocates.
//
// Storage, every word atomic:
// - incoming[] with incomingSequence: the newest restored state.
//   consumedSequence is the incomingSequence value of the state the consumer
//   last took over; the two differ while a restored state waits.
// - pending[i]: bits 0..31 an edit's float bits, bit 32 set while the edit
//   waits, bits 33..63 its epoch: the number of restores posted before it
//   (incomingSequence / 2, rounded up while a restore is being written).
//   A later edit of the same index replaces an earlier one.
// - published[] with publishSequence: the consumer's values after its last
//   drain or publish.
// - drainSequence brackets each drain.
//
// Each block is a sequence lock: the writer makes its counter odd, writes
// the words, and makes the counter even again; a reader copies the words and
// keeps the copy only if it saw the same even value before and after.
// Ordering: the writer's odd increment is followed by a release fence and its
// even increment is a release, so a reader that acquires the even value sees
// the words; the reader's acquire fence after copying orders its re-check
// after its copies. Words inside a block are relaxed: the counters carry the
// ordering.
//
// A restore discards the edits made before it and edits made after it win
// over it. The epoch makes this hold even when a restore lands in the middle
// of a drain: the consumer applies an edit only against the restore it was
// made after, drops an older one and leaves a newer one waiting for the
// drain that takes its restore over. Without the epoch, an edit posted just
// after a restore could be applied to the old values and then overwritten
// when the restore is taken over at the next drain.
//
// Consistency for the reader: a restored state wins over the published
// values until the consumer has taken it over, and pending edits of the
// shown state's epoch win over both, so a save right after a restore or an
// edit returns what the consumer will hold after its next drain. The drain
// bracket keeps a save from reading while an edit is in flight: taken out of
// `pending` but not yet in the block the reader copies.
template <std::size_t N>
class RawStateHandoff {
public:
    using Values = std::array<float, N>;

    // Not thread-safe: before the threads start using the handoff.
    explicit RawStateHandoff(const Values& initial) noexcept {
        for (std::size_t i = 0; i < N; ++i) {
            const auto bits = std::bit_cast<std::uint32_t>(initial[i]);
            published_[i].store(bits, std::memory_order_relaxed);
            incoming_[i].store(bits, std::memory_order_relaxed);
        }
    }
    RawStateHandoff(const RawStateHandoff&) = delete;
    RawStateHandoff& operator=(const RawStateHandoff&) = delete;

    // Edit poster. `index` below N; the value is not checked here (the
    // consumer's store decides at the drain).
    void postEdit(std::size_t index, float value) noexcept {
        const std::uint64_t sequence = incomingSequence_.load(std::memory_order_acquire);
        const std::uint64_t word = (epochOf(sequence + 1) << kEpochShift) | kPendingBit |
                                   std::bit_cast<std::uint32_t>(value);
        pending_[index].store(word, std::memory_order_release);
    }

    // State poster. Replaces any state not yet drained and discards the
    // pending edits, which were made against the state being replaced.
    void postState(const Values& values) noexcept {
        incomingSequence_.fetch_add(1, std::memory_order_acq_rel);
        std::atomic_thread_fence(std::memory_order_release);
        for (auto& word : pending_) word.store(0, std::memory_order_relaxed);
        for (std::size_t i = 0; i < N; ++i)
            incoming_[i].store(std::bit_cast<std::uint32_t>(values[i]), std::memory_order_relaxed);
        incomingSequence_.fetch_add(1, std::memory_order_release);
    }

    // Consumer. Takes a waiting restored state over into `store`, then the
    // pending edits made after it, then publishes the store's values.
    // `store` provides replaceRaw(const Values&) -> bool, setRaw(index,
    // float) -> bool and getRaw(index) -> float, all noexcept. A restored
    // state the store refuses, or one overwritten while it was being copied,
    // stays waiting for the next drain, and so do the edits made after it.
    // True when the store accepted anything.
    template <typename Store>
    bool drain(Store& store) noexcept {
        bool changed = false;
        drainSequence_.fetch_add(1, std::memory_order_acq_rel);

        std::uint64_t held = consumedSequence_.load(std::memory_order_relaxed);
        std::uint64_t s = incomingSequence_.load(std::memory_order_acquire);
        if ((s & 1u) != 0 || s == held) {
            s = 0;
        } else {
            Values restored{};
            for (std::size_t i = 0; i < N; ++i)
                restored[i] = std::bit_cast<float>(incoming_[i].load(std::memory_order_relaxed));
            std::atomic_thread_fence(std::memory_order_acquire);
            if (incomingSequence_.load(std::memory_order_relaxed) == s &&
                store.replaceRaw(restored)) {
                changed = true;
                held = s;
            } else {
                s = 0;
            }
        }

        const std::uint64_t heldEpoch = epochOf(held);
        for (std::size_t i = 0; i < N; ++i) {
            std::uint64_t word = pending_[i].load(std::memory_order_acquire);
            while ((word & kPendingBit) != 0) {
                const Age age = ageOf(word, heldEpoch);
                if (age == Age::newer) break;
                // Fails, reloading `word`, when a newer edit or a restore
                // replaced the word since it was read.
                if (!pending_[i].compare_exchange_weak(word, 0, std::memory_order_acq_rel,
                                                       std::memory_order_acquire))
                    continue;
                if (age == Age::current &&
                    store.setRaw(i, std::bit_cast<float>(static_cast<std::uint32_t>(word))))
                    changed = true;
                break;
            }
        }

        publish(store);
        if (s != 0) consumedSequence_.store(s, std::memory_order_release);
        drainSequence_.fetch_add(1, std::memory_order_acq_rel);
        return changed;
    }

    // Consumer. Makes the store's current values what snapshot returns.
    template <typename Store>
    void publish(const Store& store) noexcept {
        publishSequence_.fetch_add(1, std::memory_order_acq_rel);
        std::atomic_thread_fence(std::memory_order_release);
        for (std::size_t i = 0; i < N; ++i)
            published_[i].store(std::bit_cast<std::uint32_t>(store.getRaw(i)),
                                std::memory_order_relaxed);
        publishSequence_.fetch_add(1, std::memory_order_release);
    }

    // Reader. The values the consumer holds after its next drain; retries
    // until it has read one consistent set.
    Values snapshot() const noexcept {
        for (;;) {
            const std::uint64_t d = drainSequence_.load(std::memory_order_acquire);
            if (d & 1u) continue;
            const std::uint64_t s = incomingSequence_.load(std::memory_order_acquire);
            if (s & 1u) continue;

            Values copy{};
            if (s == consumedSequence_.load(std::memory_order_acquire)) {
                const std::uint64_t p = publishSequence_.load(std::memory_order_acquire);
                if (p & 1u) continue;
                for (std::size_t i = 0; i < N; ++i)
                    copy[i] = std::bit_cast<float>(published_[i].load(std::memory_order_relaxed));
                std::atomic_thread_fence(std::memory_order_acquire);
                if (publishSequence_.load(std::memory_order_relaxed) != p) continue;
            } else {
                for (std::size_t i = 0; i < N; ++i)
                    copy[i] = std::bit_cast<float>(incoming_[i].load(std::memory_order_relaxed));
                std::atomic_thread_fence(std::memory_order_acquire);
                if (incomingSequence_.load(std::memory_order_relaxed) != s) continue;
            }

            // Both branches show the state of restore s / 2.
            const std::uint64_t shownEpoch = epochOf(s);
            for (std::size_t i = 0; i < N; ++i) {
                const std::uint64_t word = pending_[i].load(std::memory_order_acquire);
                if ((word & kPendingBit) && ageOf(word, shownEpoch) == Age::current)
                    copy[i] = std::bit_cast<float>(static_cast<std::uint32_t>(word));
            }

            std::atomic_thread_fence(std::memory_order_acquire);
            if (incomingSequence_.load(std::memory_order_relaxed) != s) continue;
            if (drainSequence_.load(std::memory_order_relaxed) != d) continue;
            return copy;
        }
    }

private:
    static constexpr std::uint64_t kPendingBit = std::uint64_t{1} << 32;
    static constexpr unsigned kEpochShift = 33;
    static constexpr std::uint64_t kEpochMask = (std::uint64_t{1} << 31) - 1;

    // The restore count of a sequence value, in 31 bits; epochs are only
    // compared over a short distance, so the wrap does not matter.
    static constexpr std::uint64_t epochOf(std::uint64_t sequence) noexcept {
        return (sequence >> 1) & kEpochMask;
    }

    enum class Age { older, current, newer };
    static Age ageOf(std::uint64_t word, std::uint64_t epoch) noexcept {
        const std::uint64_t distance = ((word >> kEpochShift) - epoch) & kEpochMask;
        if (distance == 0) return Age::current;
        return distance < (kEpochMask >> 1) ? Age::newer : Age::older;
    }

    std::array<std::atomic<std::uint64_t>, N> pending_{};
    std::array<std::atomic<std::uint32_t>, N> published_{};
    std::atomic<std::uint64_t> publishSequence_{0};
    std::array<std::atomic<std::uint32_t>, N> incoming_{};
    std::atomic<std::uint64_t> incomingSequence_{0};
    // Written by the consumer only; atomic because the reader compares it.
    std::atomic<std::uint64_t> consumedSequence_{0};
    std::atomic<std::uint64_t> drainSequence_{0};
};

}  // namespace veyra::kest
