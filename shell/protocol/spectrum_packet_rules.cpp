/*
 * Checks a display packet before its values are used. The version and flags come first, then each
 * part whose flag is set; a part without its flag is not looked at. Counts are bounded before they
 * limit a loop, which keeps every index inside the fixed arrays.
 */
#include "shell/protocol/spectrum_packet_rules.h"

#include <cmath>
#include <span>

#include "params/parameter_catalogue.h"

namespace veyra::kest {

namespace {

// Infinity would pass the comparison alone, hence the finite test.
bool nonNegativeFinite(float v) { return std::isfinite(v) && v >= 0.0f; }

bool channelArraysAcceptable(const SpectrumPacket& p, std::size_t c, std::size_t bins) {
    for (std::size_t i = 0; i < bins; ++i) {
        if (!std::isfinite(p.reservedA[c][i]) || !std::isfinite(p.reservedB[c][i])) return false;
        if (!nonNegativeFinite(p.reductionDb[c][i]) || !nonNegativeFinite(p.gain[c][i])) return false;
    }
    return true;
}

}  // namespace

bool spectrumPacketAcceptable(const SpectrumPacket& p) noexcept {
    // Flags from 1 to 7 mean at least one known bit and no others: 0 and 8 both fail.
    if (p.version != 1 || p.flags < 1 || p.flags > 7) return false;
    if ((p.flags & SpectrumPacket::kRawValid) &&
        !valid_raw_state(std::span<const float, kParameterCount>(p.raw, kParameterCount)))
        return false;
    if ((p.flags & SpectrumPacket::kPeakValid) && !(nonNegativeFinite(p.peak[0]) && nonNegativeFinite(p.peak[1])))
        return false;
    if (p.flags & SpectrumPacket::kDisplayValid) {
        if (!(std::isfinite(p.sampleRate) && p.sampleRate > 0.0)) return false;
        if (p.binCount < 1 || p.binCount > kDisplayBins) return false;
        if (p.channelCount != 1 && p.channelCount != 2) return false;
        const std::size_t bins = p.binCount;
        // Starting below zero lets a first bin at 0 Hz pass; equal neighbours pass as well.
        float previous = -1.0f;
        const double nyquist = p.sampleRate * 0.5;
        for (std::size_t i = 0; i < bins; ++i) {
            const float f = p.frequency[i];
            if (!nonNegativeFinite(f) || f < previous || static_cast<double>(f) > nyquist) return false;
            previous = f;
        }
        if (!channelArraysAcceptable(p, 0, bins)) return false;
        if (p.channelCount == 2 && !channelArraysAcceptable(p, 1, bins)) return false;
    }
    return true;
}

}  // namespace veyra::kest
