#pragma once

#include <cstdint>

namespace veyra::kest::testing {

// Counts pthread_mutex_lock and pthread_mutex_trylock calls made by the
// calling thread while armed, including calls from a dlopen'ed module: the
// test executable defines both functions (exported with ENABLE_EXPORTS), so
// the dynamic linker binds the module's calls to them first; they count
// and forward to the C library's.
class LockScope {
public:
    LockScope() noexcept;
    ~LockScope();
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;

    std::uint64_t count() const noexcept;

private:
    std::uint64_t start_;
    bool wasArmed_;
};

}  // namespace veyra::kest::testing
