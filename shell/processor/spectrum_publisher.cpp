// Display packets: about 60 per second of audio, written in place into a
// data-exchange block on the audio thread, without allocation.

#include <cmath>
#include <cstring>

#include "params/parameter_catalogue.h"
#include "shell/processor/processor.h"
#include "shell/protocol/spectrum_packet.h"

namespace veyra::kest {

using namespace Steinberg::Vst;

namespace {

constexpr double kLowestDisplayHz = 50.0;
constexpr double kHighestDisplayHz = 20000.0;

bool on(float raw) { return raw >= 0.5f; }

// Log-spaced display frequencies from 50 Hz to `top`.
void fillFrequencies(float* f, double top) {
    constexpr std::size_t last = kDisplayBins - 1;
    f[0] = static_cast<float>(kLowestDisplayHz);
    for (std::size_t i = 1; i < last; ++i) {
        const double t = std::min(1.0, static_cast<double>(i) / static_cast<double>(last));
        f[i] = static_cast<float>(kLowestDisplayHz * std::pow(top / kLowestDisplayHz, t));
    }
    f[last] = static_cast<float>(top);
}

}  // namespace

void Processor::sendSpectrum() noexcept {
    const bool enabled = spectrumEnabled.load(std::memory_order_acquire);
    if (enabled != dataExchangeEnabled) {
        handler.enable(enabled);
        dataExchangeEnabled = enabled;
    }
    const auto interval = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(sampleRate / 60.0));
    if (!enabled || samplesSinceSpectrum < interval) return;
    samplesSinceSpectrum %= interval;

    const DataExchangeBlock block = handler.getCurrentOrNewBlock();
    if (!block.data || block.blockID == InvalidDataExchangeBlockID || (block.size & ~7u) < kSpectrumPacketSize)
        return;

    auto* packet = static_cast<SpectrumPacket*>(block.data);
    std::memset(block.data, 0, kSpectrumPacketSize);
    packet->version = 1;
    packet->flags = SpectrumPacket::kRawValid | SpectrumPacket::kPeakValid;
    packet->channelCount = static_cast<std::uint32_t>(mainChannels);
    packet->sequence = ++packetSequence;
    packet->sampleRate = sampleRate;
    const RawState raw = model.snapshot();
    std::memcpy(packet->raw, raw.data(), sizeof(packet->raw));
    packet->peak[0] = peak[0];
    packet->peak[1] = peak[1];
    packet->capturedFrames = capturedFrames;

    const std::span<const float> current0 = core.published_gain(0);
    if (core.prepared() && !current0.empty() && warmupCount == core.window_length()) {
        packet->flags |= SpectrumPacket::kDisplayValid;
        packet->binCount = static_cast<std::uint32_t>(kDisplayBins);
        const std::size_t m = core.fft_size();
        if (!std::isfinite(sampleRate) || m < 2 || sampleRate / 2.0 < kLowestDisplayHz) {
            handler.discardCurrentBlock();
            return;
        }
        const double top = std::min(sampleRate / 2.0, kHighestDisplayHz);
        fillFrequencies(packet->frequency, top);
        const float* f = packet->frequency;
        const std::size_t half = m / 2;
        const auto size = static_cast<double>(m);

        const float selected = raw[param::kSelectedBand];
        const bool auditioning = on(raw[param::kBandSoloOn]) && selected >= 0.0f && selected < 6.0f;
        const bool neutral = on(raw[param::kHostBypass]) || (on(raw[param::kBypass]) && !auditioning);

        for (std::size_t c = 0; c < mainChannels; ++c) {
            if (neutral) {
                for (std::size_t i = 0; i < kDisplayBins; ++i) {
                    packet->gain[c][i] = 1.0f;
                    packet->reductionDb[c][i] = 0.0f;
                }
                continue;
            }
            const std::span<const float> g = capturedFrames > 0 ? std::span<const float>(displayGain[c])
                                                                : core.published_gain(c);
            if (g.empty()) continue;
            for (std::size_t i = 0; i < kDisplayBins; ++i) {
                const double x = std::clamp(static_cast<double>(f[i]) * size / sampleRate, 0.0, static_cast<double>(half));
                const auto lo = static_cast<std::size_t>(std::floor(x));
                const auto frac = static_cast<float>(x - static_cast<double>(lo));
                const std::size_t hi = std::min(lo + 1, half);
                const double lower = i > 0 ? std::sqrt(static_cast<double>(f[i - 1]) * f[i]) : kLowestDisplayHz;
                const double upper =
                    i < kDisplayBins - 1 ? std::sqrt(static_cast<double>(f[i + 1]) * f[i]) : static_cast<double>(f[i]);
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
                packet->gain[c][i] = value;
                packet->reductionDb[c][i] =
                    std::max(0.0f, -20.0f * std::log10(std::max(1e-12f, value)));
            }
        }
    }

    if (!handler.sendCurrentBlock()) return;
    peak = {0.0f, 0.0f};
    capturedFrames = 0;
    for (auto& hold : displayGain) std::fill(hold.begin(), hold.end(), 1.0f);
}

}  // namespace veyra::kest
