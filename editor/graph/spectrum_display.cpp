// Placeholder.
#include "editor/graph/spectrum_display.h"

namespace veyra::kest {

SpectrumDisplay::SpectrumDisplay()
    : display_(std::make_unique<SpectrumPacket>()), latest_(std::make_unique<SpectrumPacket>()),
      incoming_(std::make_unique<SpectrumPacket>()) {}
bool SpectrumDisplay::intake(const EditorBridge&) { return false; }
bool SpectrumDisplay::ease(double) noexcept { return false; }

}  // namespace veyra::kest
