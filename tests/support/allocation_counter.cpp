/*
 * Replaces the global operator new and delete so that a test can count a thread's allocations. The
 * throwing forms end in checked_malloc or checked_aligned, which tell note_allocation before they
 * ask the C heap, and the deletes give memory back with free. The flag and the count are
 * thread-local, so an AllocationScope or arm_this_thread affects just the thread that calls it.
 */
#include "allocation_counter.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool t_armed = false;
thread_local std::uint64_t t_count = 0;

void note_allocation() noexcept {
    if (t_armed) ++t_count;
}

void* checked_malloc(std::size_t size) {
    note_allocation();
    // malloc(0) may return null, which would be taken for exhaustion and thrown as bad_alloc.
    if (size == 0) size = 1;
    if (void* p = std::malloc(size)) return p;
    throw std::bad_alloc();
}

void* checked_aligned(std::size_t size, std::align_val_t align) {
    note_allocation();
    std::size_t a = static_cast<std::size_t>(align);
    // Rounds up to a multiple of the alignment for aligned_alloc: size 100 at alignment 64 gives
    // 163 / 64 * 64 = 128.
    std::size_t rounded = (size + a - 1) / a * a;
    if (rounded == 0) rounded = a;
    if (void* p = std::aligned_alloc(a, rounded)) return p;
    throw std::bad_alloc();
}

}  // namespace

namespace veyra::testing {

// The count is not reset; start_ marks where this scope began, and was_armed_ lets an inner scope
// close without disarming the outer one.
AllocationScope::AllocationScope() noexcept : start_(t_count), was_armed_(t_armed) { t_armed = true; }
AllocationScope::~AllocationScope() { t_armed = was_armed_; }
std::uint64_t AllocationScope::count() const noexcept { return t_count - start_; }

void arm_this_thread(bool armed) noexcept { t_armed = armed; }
std::uint64_t allocations_on_this_thread() noexcept { return t_count; }

}  // namespace veyra::testing

void* operator new(std::size_t size) { return checked_malloc(size); }
void* operator new[](std::size_t size) { return checked_malloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try { return checked_malloc(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try { return checked_malloc(size); } catch (...) { return nullptr; }
}
void* operator new(std::size_t size, std::align_val_t a) { return checked_aligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return checked_aligned(size, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
