#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Steinberg::Vst {

// A thread of our own that calls a function at a fixed period until stopped;
// stands in for the host's run-loop timer where the host offers none.
// start and stop belong to one controlling thread.
class PeriodicWorker {
public:
    using Callback = void (*)(void* context);

    PeriodicWorker() = default;
    ~PeriodicWorker();
    PeriodicWorker(const PeriodicWorker&) = delete;
    PeriodicWorker& operator=(const PeriodicWorker&) = delete;

    // False when the thread could not be created. Restarts a running worker.
    bool start(std::chrono::milliseconds period, Callback callback, void* context) noexcept;
    // Returns once the thread has finished its last call and exited.
    void stop() noexcept;
    bool running() const noexcept { return thread_.joinable(); }

private:
    void run(std::chrono::milliseconds period, Callback callback, void* context) noexcept;

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;
};

}  // namespace Steinberg::Vst
