/*
 * Runs a callback on its own thread, first without delay and then after each wait, until stop sets
 * a flag under the mutex and joins.
 */
#include "vst3_layer/data_exchange/periodic_worker.h"

namespace Steinberg::Vst {

PeriodicWorker::~PeriodicWorker() { stop(); }

bool PeriodicWorker::start(std::chrono::milliseconds period, Callback callback,
                           void* context) noexcept {
    stop();
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = false;
    }
    try {
        thread_ =
            std::thread([this, period, callback, context] { run(period, callback, context); });
    } catch (...) {
        return false;
    }
    return true;
}

void PeriodicWorker::stop() noexcept {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so the change cannot slip between the worker's check and its wait.
        stopRequested_ = true;
    }
    wake_.notify_all();
    try {
        thread_.join();
    } catch (...) {
        // join only throws for a thread that is not joinable or is this one.
    }
}

void PeriodicWorker::run(std::chrono::milliseconds period, Callback callback,
                         void* context) noexcept {
    std::unique_lock lock(mutex_);
    while (!stopRequested_) {
        // Unlocked during the callback, so stop can post its request meanwhile.
        lock.unlock();
        try {
            callback(context);
        } catch (...) {
        }
        lock.lock();
        // The wait starts after the callback returns: 5 ms of work plus a 15 ms period gives about
        // 20 ms between calls.
        wake_.wait_for(lock, period, [this] { return stopRequested_; });
    }
}

}  // namespace Steinberg::Vst
