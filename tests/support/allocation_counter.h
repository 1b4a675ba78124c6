#pragma once

#include <cstdint>

namespace veyra::testing {

// Counts heap allocations made by the calling thread while a scope is open.
// Link the object library veyra_alloc_counter into the test executable; it
// replaces the global operator new/delete and malloc-family entry points.
//
//   AllocationScope scope;
//   core.process_planar(...);
//   EXPECT_EQ(scope.count(), 0u);
class AllocationScope {
public:
    AllocationScope() noexcept;
    ~AllocationScope();
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;

    std::uint64_t count() const noexcept;

private:
    std::uint64_t start_;
    bool was_armed_;
};

// Arms or disarms counting on another thread (for example a worker that
// stands in for a host's audio thread); returns the count so far.
void arm_this_thread(bool armed) noexcept;
std::uint64_t allocations_on_this_thread() noexcept;

}  // namespace veyra::testing
