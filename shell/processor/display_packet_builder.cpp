/*
 * Gathers per-bin gain minima between packets and turns them into the display arrays of a
 * SpectrumPacket. The caller folds frames in with holdGains, asks packetDue whether enough samples
 * have passed, calls build, and then clearHeld to begin the next interval. build only reads the
 * held data, so leaving out clearHeld would carry old minima into later packets. prepare has to
 * come first, because it fixes the curve length that holdGains accepts.
 */
#include "shell/processor/display_packet_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "shell/processor/engine_setup.h"

namespace veyra::kest {

namespace {

constexpr double kLowestDisplayHz = 50.0;
constexpr double kHighestDisplayHz = 20000.0;
constexpr double kPacketsPerSecond = 60.0;

// Log-spaced display frequencies from 50 Hz to `top`.
void fillFrequencies(float* f, double top) {
    constexpr std::size_t last = kDisplayBins - 1;
    f[0] = static_cast<float>(kLowestDisplayHz);
    // Both ends are assigned directly, so rounding in pow cannot move them. With a top of 20000
    // Hz, i = 384 gives t of about 0.5007 and a frequency near 1004 Hz.
    for (std::size_t i = 1; i < last; ++i) {
        const double t = std::min(1.0, static_cast<double>(i) / static_cast<double>(last));
        f[i] = static_cast<float>(kLowestDisplayHz * std::pow(top / kLowestDisplayHz, t));
    }
    f[last] = static_cast<float>(top);
}

}  // namespace

void DisplayPacketBuilder::prepare(std::size_t bins) {
    for (auto& channel : displayGain) channel.assign(bins, 1.0f);
    peak = {0.0f, 0.0f};
    capturedFrames = 0;
}

void DisplayPacketBuilder::clearHeld() noexcept {
    // A gain of 1 means no reduction, so the first frame with a lower gain replaces it.
    for (auto& hold : displayGain) std::fill(hold.begin(), hold.end(), 1.0f);
    peak = {0.0f, 0.0f};
    capturedFrames = 0;
}

void DisplayPacketBuilder::holdGains(unsigned channel, const float* gains, std::size_t count) noexcept {
    if (!gains || channel > 1) return;
    std::vector<float>& hold = displayGain[channel];
    if (count != hold.size()) return;
    for (std::size_t k = 0; k < count; ++k) hold[k] = std::min(hold[k], gains[k]);
    // Counted on channel 0 only, so a stereo frame counts once. build uses this count to choose
    // the held curves for both channels.
    if (channel == 0) ++capturedFrames;
}

bool DisplayPacketBuilder::packetDue(double sampleRate) noexcept {
    // At 48000 Hz this is 800 samples. The floor of 1 keeps the modulo below from dividing by zero
    // at rates under 60 Hz.
    const auto interval = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(sampleRate / kPacketsPerSecond));
    if (samplesSinceSpectrum < interval) return false;
    // Several elapsed intervals give one packet: 2000 samples at an interval of 800 leave 400, not
    // a backlog.
    samplesSinceSpectrum %= interval;
    return true;
}

bool DisplayPacketBuilder::build(SpectrumPacket& packet, const Source& source) noexcept {
    // Clears what the caller's packet held before, since the early returns and unused channels
    // leave arrays unwritten.
    std::memset(static_cast<void*>(&packet), 0, kSpectrumPacketSize);
    packet.version = 1;
    packet.flags = SpectrumPacket::kRawValid | SpectrumPacket::kPeakValid;
    packet.channelCount = static_cast<std::uint32_t>(source.channels);
    packet.sequence = ++packetSequence;
    packet.sampleRate = source.sampleRate;
    std::memcpy(packet.raw, source.raw.data(), sizeof(packet.raw));
    packet.peak[0] = peak[0];
    packet.peak[1] = peak[1];
    packet.capturedFrames = capturedFrames;
    // Raw values and peaks alone already make a packet that can be sent.
    if (!source.displayReady) return true;

    packet.flags |= SpectrumPacket::kDisplayValid;
    packet.binCount = static_cast<std::uint32_t>(kDisplayBins);
    const double sampleRate = source.sampleRate;
    const std::size_t m = source.fftSize;
    // Below a 100 Hz sample rate the top frequency would fall under the 50 Hz start of the scale.
    if (!std::isfinite(sampleRate) || m < 2 || sampleRate / 2.0 < kLowestDisplayHz) return false;
    const double top = std::min(sampleRate / 2.0, kHighestDisplayHz);
    fillFrequencies(packet.frequency, top);
    const float* f = packet.frequency;
    const std::size_t half = m / 2;
    const auto size = static_cast<double>(m);
    const bool neutral = engine_setup::neutral_display(source.raw);

    for (std::size_t c = 0; c < source.channels; ++c) {
        if (neutral) {
            for (std::size_t i = 0; i < kDisplayBins; ++i) {
                packet.gain[c][i] = 1.0f;
                packet.reductionDb[c][i] = 0.0f;
            }
            continue;
        }
        // The held minimum keeps short dips between packets visible; with no frame held it would
        // be a flat 1, so the newest curve is used.
        const std::span<const float> g =
            capturedFrames > 0 ? std::span<const float>(displayGain[c]) : source.currentGain[c];
        if (g.empty()) continue;
        for (std::size_t i = 0; i < kDisplayBins; ++i) {
            // Linear interpolation at the display frequency, then the lowest
            // gain of the bins the display bin covers, so that a narrow cut
            // between two display bins still shows.
            const double x = std::clamp(static_cast<double>(f[i]) * size / sampleRate, 0.0, static_cast<double>(half));
            // With an FFT size of 2048 at 48000 Hz, 1000 Hz lies at x = 42.67: bins 42 and 43,
            // weighted towards 43.
            const auto lo = static_cast<std::size_t>(std::floor(x));
            const auto frac = static_cast<float>(x - static_cast<double>(lo));
            const std::size_t hi = std::min(lo + 1, half);
            // The geometric mean is the midpoint on a log scale, so neighbouring display bins meet
            // without a gap.
            const double lower = i > 0 ? std::sqrt(static_cast<double>(f[i - 1]) * f[i]) : kLowestDisplayHz;
            const double upper =
                i < kDisplayBins - 1 ? std::sqrt(static_cast<double>(f[i + 1]) * f[i]) : static_cast<double>(f[i]);
            // At low frequencies no whole FFT bin may fit: for 2048 points at 48000 Hz the first
            // display bin spans about 2.13 to 2.14, giving k0 = 3 and k1 = 2, and the interpolated
            // value stands.
            const double k0 = std::ceil(lower * size / sampleRate);
            const double k1 = std::floor(upper * size / sampleRate);
            const std::size_t glo = std::min(lo, g.size() - 1);
            const std::size_t ghi = std::min(hi, g.size() - 1);
            float value = g[glo] + (g[ghi] - g[glo]) * frac;
            if (k0 >= 0.0 && k1 >= k0) {
                const auto first = static_cast<std::size_t>(k0);
                const std::size_t end = std::min(static_cast<std::size_t>(k1), g.size() - 1);
                for (std::size_t k = first; k <= end; ++k) value = std::min(value, g[k]);
            }
            packet.gain[c][i] = value;
            // A gain of 0.5 gives about 6.02 dB. The floor of 1e-12 limits a zero gain to 240 dB,
            // and gains above 1 show as 0.
            packet.reductionDb[c][i] = std::max(0.0f, -20.0f * std::log10(std::max(1e-12f, value)));
        }
    }
    return true;
}

}  // namespace veyra::kest
