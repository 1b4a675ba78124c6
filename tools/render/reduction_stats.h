#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace veyra::render {

// Gain reduction gathered from the processor's display packets (the
// 27 928-byte little-endian record): the largest value seen in any display
// bin and the mean over every bin and channel of every packet that carried
// display arrays.
class ReductionStats {
public:
    static constexpr std::size_t kPacketSize = 27928;

    enum class Packet { withDisplay, withoutDisplay, rejected };
    Packet add(std::span<const std::uint8_t> packet);

    std::size_t packets() const { return packets_; }
    std::size_t displayPackets() const { return displayPackets_; }
    std::size_t rejected() const { return rejected_; }
    double largestDb() const { return largest_; }
    double averageDb() const { return values_ > 0 ? sum_ / static_cast<double>(values_) : 0.0; }
    // The newest packet's output peaks (linear), when it carried them.
    bool hasPeak() const { return hasPeak_; }
    float lastPeak(std::size_t channel) const { return lastPeak_[channel < 2 ? channel : 0]; }
    std::uint64_t lastSequence() const { return lastSequence_; }

private:
    std::size_t packets_ = 0;
    std::size_t displayPackets_ = 0;
    std::size_t rejected_ = 0;
    double largest_ = 0;
    double sum_ = 0;
    std::size_t values_ = 0;
    bool hasPeak_ = false;
    float lastPeak_[2] = {0.0f, 0.0f};
    std::uint64_t lastSequence_ = 0;
};

}  // namespace veyra::render
