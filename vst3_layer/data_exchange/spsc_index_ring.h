#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace Steinberg::Vst {

// Bounded single-producer / single-consumer ring of 32-bit block indices.
//
// Exactly one thread pushes and exactly one (other) thread pops; neither ever
// waits, locks or allocates once `reset` has sized the ring.
//
// Algorithm: `tail` counts pushes, `head` counts pops; both only grow (mod
// 2^32) and the slot of a count is count & mask, the capacity being a power of
// two. The ring holds tail - head entries.
//
// Memory ordering:
// - The producer writes the slot, then publishes it with a release store of
//   `tail`. The consumer's acquire load of `tail` therefore sees the slot
//   contents, so the slots themselves need not be atomic.
// - The consumer reads the slot, then frees it with a release store of `head`.
//   The producer's acquire load of `head` orders its next write of that slot
//   after the consumer's read (no overwrite of an unread entry).
// - Each side reads its own counter relaxed: only it writes that counter.
// `head` and `tail` live on separate cache lines so the two threads do not
// invalidate each other's line on every operation.
//
// `reset` is not thread-safe: call it while neither side runs, and hand the
// ring to the threads afterwards through something that orders memory (thread
// start, an atomic release/acquire pair or the host's own call sequencing).
class SpscIndexRing {
public:
    SpscIndexRing() = default;
    SpscIndexRing(const SpscIndexRing&) = delete;
    SpscIndexRing& operator=(const SpscIndexRing&) = delete;

    // Sizes the ring for at least `minCapacity` entries and empties it.
    // Allocates; may throw std::bad_alloc or std::length_error.
    void reset(std::uint32_t minCapacity) {
        if (minCapacity > (std::uint32_t{1} << 31))
            throw std::length_error("SpscIndexRing: capacity too large");
        std::uint32_t capacity = 1;
        while (capacity < minCapacity) capacity <<= 1;
        slots_ = std::make_unique<std::uint32_t[]>(capacity);
        mask_ = capacity - 1;
        head_.store(0, std::memory_order_relaxed);
        tail_.store(0, std::memory_order_relaxed);
    }

    // Releases the storage; the ring then refuses every push.
    void clear() noexcept {
        slots_.reset();
        mask_ = 0;
        head_.store(0, std::memory_order_relaxed);
        tail_.store(0, std::memory_order_relaxed);
    }

    std::uint32_t capacity() const noexcept { return slots_ ? mask_ + 1 : 0; }

    // Producer thread only. False when the ring is full.
    bool push(std::uint32_t value) noexcept {
        if (!slots_) return false;
        const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
        const std::uint32_t head = head_.load(std::memory_order_acquire);
        if (tail - head > mask_) return false;
        slots_[tail & mask_] = value;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer thread only. False when the ring is empty; `value` is then
    // left untouched.
    bool pop(std::uint32_t& value) noexcept {
        if (!slots_) return false;
        const std::uint32_t head = head_.load(std::memory_order_relaxed);
        const std::uint32_t tail = tail_.load(std::memory_order_acquire);
        if (head == tail) return false;
        value = slots_[head & mask_];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

private:
    static constexpr std::size_t kLine = 64;

    std::unique_ptr<std::uint32_t[]> slots_;
    std::uint32_t mask_ = 0;
    alignas(kLine) std::atomic<std::uint32_t> head_{0};
    alignas(kLine) std::atomic<std::uint32_t> tail_{0};
};

}  // namespace Steinberg::Vst
