#pragma once

#include <memory>

#include "shell/protocol/spectrum_packet.h"

namespace veyra::kest {

class EditorBridge;

// The spectrum shown in the graph: the newest accepted packet (the targets)
// and the displayed copy whose reduction eases towards them. Main thread.
class SpectrumDisplay {
public:
    SpectrumDisplay();

    // Reads the bridge's newest packet and takes it over when it passes the
    // acceptance test and is new. True when the sample rate changed (the
    // curve must be recomputed).
    bool intake(const EditorBridge& bridge);
    // Moves every displayed reduction towards its target; dt in seconds.
    // Returns whether a spectrum is being shown (and so must be redrawn).
    bool ease(double dt) noexcept;

    bool haveSpectrum() const noexcept { return haveSpectrum_; }
    double sampleRate() const noexcept { return sampleRate_; }
    const SpectrumPacket& displayed() const noexcept { return *display_; }
    const SpectrumPacket& latest() const noexcept { return *latest_; }

private:
    // Two 27 kB records: kept on the heap so the editor object stays small.
    std::unique_ptr<SpectrumPacket> display_;
    std::unique_ptr<SpectrumPacket> latest_;
    std::unique_ptr<SpectrumPacket> incoming_;
    bool haveSpectrum_ = false;
    double sampleRate_ = 48000.0;
};

}  // namespace veyra::kest
