/*
 * Replaces the global operator new and delete with versions built on malloc and free, so that an
 * armed countdown can make one chosen allocation fail. The throwing forms go straight to
 * allocate() or allocateAligned(); the nothrow forms call the same helpers and turn the exception
 * into null. Both helpers ask failNow() first, which counts down thread-local state that
 * FailingAllocation sets and clears. That state is shared by all guards on a thread, so one guard
 * must end before the next begins.
 */
#include "failing_allocator.h"

#include <cstdlib>
#include <new>

namespace {

// -1: nothing armed; otherwise the number of allocations still allowed.
thread_local std::int64_t tRemaining = -1;
thread_local bool tFired = false;

// Armed with 3, the calls see 3, 2 and 1 and pass; the fourth sees 0 and fails. The decrement then
// leaves -1, the disarmed value, so one arming fails one allocation and later ones work again.
bool failNow() noexcept {
    if (tRemaining < 0) return false;
    if (tRemaining-- > 0) return false;
    tFired = true;
    return true;
}

void* allocate(std::size_t size) {
    if (failNow()) throw std::bad_alloc();
    // malloc(0) may return null, which would look like exhaustion, while operator new must return
    // a non-null pointer for size 0.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t align) {
    if (failNow()) throw std::bad_alloc();
    const auto a = static_cast<std::size_t>(align);
    // aligned_alloc wants a size that is a multiple of the alignment: 20 bytes at alignment 16
    // become (20 + 15) / 16 * 16 = 32.
    const std::size_t rounded = size == 0 ? a : (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, rounded)) return p;
    throw std::bad_alloc();
}

}  // namespace

namespace veyra::testing {

FailingAllocation::FailingAllocation(std::uint64_t allocationsBeforeFailure) noexcept {
    tFired = false;
    tRemaining = static_cast<std::int64_t>(allocationsBeforeFailure);
}

FailingAllocation::~FailingAllocation() { tRemaining = -1; }

bool FailingAllocation::fired() const noexcept { return tFired; }

}  // namespace veyra::testing

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return allocateAligned(size, a);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return allocateAligned(size, a);
    } catch (...) {
        return nullptr;
    }
}
// Every form of delete ends in free, which takes memory from both malloc and aligned_alloc, so
// size and alignment are ignored.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
// What a throwing constructor under a nothrow new-expression calls.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
