#pragma once

#include "tools/harness/plugin_instance.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace veyra::editor_host {

// Plays a signal through the processor in real time on a thread of its own,
// so that display packets flow while the editor is open: noise with three
// steady resonances, or silence.
class AudioThread {
public:
    AudioThread(harness::PluginInstance& instance, int sampleRate, int blockSize, bool silence);
    ~AudioThread();
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    void start();
    void stop();
    std::uint64_t blocks() const { return blocks_.load(); }
    std::uint64_t failures() const { return failures_.load(); }

private:
    void run();

    harness::PluginInstance& instance_;
    int sampleRate_;
    int blockSize_;
    bool silence_;
    std::atomic<bool> running_{false};
    std::atomic<std::uint64_t> blocks_{0};
    std::atomic<std::uint64_t> failures_{0};
    std::thread thread_;
};

}  // namespace veyra::editor_host
