/*
 * Feeds a generated signal to the plug-in instance block by block at the pace of real time. The
 * worker fills the input channels, processes one block, counts the result and sleeps until that
 * block's end is due. An atomic flag shared with start and stop ends the loop, and the destructor
 * stops it too.
 */
#include "tools/editor_host/audio_thread.h"

#include <chrono>
#include <cmath>
#include <numbers>
#include <random>

namespace veyra::editor_host {

AudioThread::AudioThread(harness::PluginInstance& instance, int sampleRate, int blockSize, bool silence)
    : instance_(instance), sampleRate_(sampleRate), blockSize_(blockSize), silence_(silence) {}

AudioThread::~AudioThread() { stop(); }

void AudioThread::start() {
    // A second start while running does nothing; assigning over a joinable thread would terminate
    // the program.
    if (running_.exchange(true)) return;
    thread_ = std::thread([this] { run(); });
}

void AudioThread::stop() {
    // Cleared before the join, or the worker would never leave its loop. It is read once a block,
    // so stop can wait about that long.
    running_ = false;
    if (thread_.joinable()) thread_.join();
}

void AudioThread::run() {
    using Clock = std::chrono::steady_clock;
    // Resonances the detector should find: narrow peaks well above the noise.
    constexpr double kTones[] = {880.0, 2500.0, 6300.0};
    // The fixed seed makes the noise repeatable from run to run.
    std::minstd_rand random(7);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    std::uint64_t position = 0;
    const auto started = Clock::now();
    const int channels = instance_.inputChannels(0);
    while (running_) {
        for (int c = 0; c < channels; ++c) {
            auto input = instance_.input(0, c);
            for (int i = 0; i < blockSize_; ++i) {
                float sample = 0.0f;
                if (!silence_) {
                    // Time comes from the absolute position, so the tones continue without a phase
                    // jump between blocks. The sum peaks at 3 * 0.2 + 0.05 = 0.65, below full
                    // scale.
                    const double t = static_cast<double>(position + static_cast<std::uint64_t>(i)) / sampleRate_;
                    sample = noise(random);
                    for (const double f : kTones)
                        sample += 0.2f * static_cast<float>(std::sin(2.0 * std::numbers::pi * f * t));
                }
                input[static_cast<std::size_t>(i)] = sample;
            }
        }
        if (instance_.process(blockSize_) == Steinberg::kResultOk)
            ++blocks_;
        else
            ++failures_;
        position += static_cast<std::uint64_t>(blockSize_);
        // Real time: the display path sees packets at the rate a host makes them.
        const auto due = started + std::chrono::duration<double>(static_cast<double>(position) / sampleRate_);
        std::this_thread::sleep_until(std::chrono::time_point_cast<Clock::duration>(due));
    }
}

}  // namespace veyra::editor_host
