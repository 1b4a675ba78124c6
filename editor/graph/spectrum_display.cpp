/*
 * Turns the stepwise arrival of spectrum packets into smooth motion of the drawn reduction. intake
 * reads into a scratch packet, so a rejected or repeated one leaves the target and the displayed
 * copy untouched; an accepted one becomes the target that ease then approaches on each call. The
 * displayed copy takes a packet's other fields only when the geometry changes.
 */
#include "editor/graph/spectrum_display.h"

#include <algorithm>
#include <cmath>

#include "shell/controller/editor_bridge.h"

namespace veyra::kest {

namespace {

// The bin and channel limits bound the loops in ease. isnormal already rejects NaN, infinity, zero
// and subnormal rates, leaving only negative ones to the last test.
bool displayable(const SpectrumPacket& p) noexcept {
    return (p.flags & SpectrumPacket::kDisplayValid) != 0u && p.binCount >= 2 &&
           p.binCount <= kDisplayBins && (p.channelCount == 1 || p.channelCount == 2) &&
           std::isnormal(p.sampleRate) && p.sampleRate > 0.0;
}

}  // namespace

SpectrumDisplay::SpectrumDisplay()
    : display_(std::make_unique<SpectrumPacket>()), latest_(std::make_unique<SpectrumPacket>()),
      incoming_(std::make_unique<SpectrumPacket>()) {}

bool SpectrumDisplay::intake(const EditorBridge& bridge) {
    SpectrumPacket& in = *incoming_;
    if (!bridge.readSpectrumSnapshot(in) || !displayable(in)) return false;
    // Tested for equality only, so a sequence that wraps or restarts still counts as new.
    if (haveSpectrum_ && in.sequence == latest_->sequence) return false;

    // New geometry: the displayed reduction restarts from nothing rather than
    // easing from bins that meant other frequencies.
    if (!haveSpectrum_ || in.binCount != latest_->binCount || in.channelCount != latest_->channelCount ||
        in.sampleRate != latest_->sampleRate) {
        *display_ = in;
        for (auto& channel : display_->reductionDb) std::fill(std::begin(channel), std::end(channel), 0.0f);
    }
    *latest_ = in;
    haveSpectrum_ = true;
    // A first packet at 48000 Hz is accepted yet returns false, because sampleRate_ starts at that
    // value.
    if (in.sampleRate == sampleRate_) return false;
    sampleRate_ = in.sampleRate;
    return true;
}

bool SpectrumDisplay::ease(double dt) noexcept {
    if (!haveSpectrum_) return false;
    // A long stall counts as at most 0.1 s; a negative or non-finite dt gives step 0, which moves
    // nothing.
    const double step = std::isfinite(dt) ? std::clamp(dt, 0.0, 0.1) : 0.0;
    // Fast rise, slower fall: a new cut shows at once, its release is seen.
    const float up = static_cast<float>(1.0 - std::exp(-step / 0.006));
    // The exponential makes the pace independent of the frame rate. At 1/60 s, up is about 0.94
    // and down about 0.31, so a fall from 10 to 4 shows 8.1 after one frame.
    const float down = static_cast<float>(1.0 - std::exp(-step / 0.045));
    const std::size_t channels = std::min<std::size_t>(display_->channelCount, 2);
    const std::size_t bins = std::min<std::size_t>(display_->binCount, kDisplayBins);
    for (std::size_t c = 0; c < channels; ++c) {
        float* shown = display_->reductionDb[c];
        const float* target = latest_->reductionDb[c];
        for (std::size_t i = 0; i < bins; ++i) {
            const float a = shown[i];
            const float b = target[i];
            shown[i] = std::max(0.0f, a + (b - a) * (b > a ? up : down));
        }
    }
    return true;
}

}  // namespace veyra::kest
