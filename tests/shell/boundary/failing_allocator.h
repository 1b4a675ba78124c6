#pragma once

#include <cstdint>

namespace veyra::testing {

// Makes one allocation on the calling thread fail, including allocations the
// dlopen'ed module makes: this object library replaces the global operator
// new, and an executable built with ENABLE_EXPORTS hands its definition to
// the module. Throwing forms throw std::bad_alloc, nothrow forms return null.
//
//   FailingAllocation fail(3);      // the fourth allocation from here fails
//   controller->initialize(host);
//   if (!fail.fired()) ...          // the call needed fewer than four
class FailingAllocation {
public:
    explicit FailingAllocation(std::uint64_t allocationsBeforeFailure) noexcept;
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    bool fired() const noexcept;
};

}  // namespace veyra::testing
