#include "lock_counter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

namespace {

thread_local bool tArmed = false;
thread_local std::uint64_t tLocks = 0;

using LockFunction = int (*)(pthread_mutex_t*);

// Looked up on first use without a function-local static: its guard may
// itself take a mutex and would recurse into the interposer.
LockFunction next(std::atomic<LockFunction>& slot, const char* name) {
    LockFunction f = slot.load(std::memory_order_acquire);
    if (!f) {
        f = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, name));
        slot.store(f, std::memory_order_release);
    }
    return f;
}

std::atomic<LockFunction> gLock{nullptr};
std::atomic<LockFunction> gTryLock{nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) int pthread_mutex_lock(pthread_mutex_t* mutex) {
    if (tArmed) ++tLocks;
    return next(gLock, "pthread_mutex_lock")(mutex);
}

extern "C" __attribute__((visibility("default"))) int pthread_mutex_trylock(pthread_mutex_t* mutex) {
    if (tArmed) ++tLocks;
    return next(gTryLock, "pthread_mutex_trylock")(mutex);
}

namespace veyra::kest::testing {

LockScope::LockScope() noexcept : start_(tLocks), wasArmed_(tArmed) { tArmed = true; }
LockScope::~LockScope() { tArmed = wasArmed_; }
std::uint64_t LockScope::count() const noexcept { return tLocks - start_; }

}  // namespace veyra::kest::testing
