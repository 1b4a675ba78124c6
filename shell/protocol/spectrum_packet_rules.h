#pragma once

#include "shell/protocol/spectrum_packet.h"

namespace veyra::kest {

// The receiver's acceptance rules: version, flags, and for each part the
// flags announce, values a display can use without further checks (valid
// raw state, non-negative finite peaks, ascending frequencies within
// Nyquist, finite non-negative reductions and gains).
bool spectrumPacketAcceptable(const SpectrumPacket& packet) noexcept;

}  // namespace veyra::kest
