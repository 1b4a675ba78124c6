// Display packets: about 60 per second of audio, built in place in a
// data-exchange block on the audio thread, without allocation.

#include "shell/processor/processor.h"
#include "shell/protocol/spectrum_packet.h"

namespace veyra::kest {

using namespace Steinberg::Vst;

void Processor::sendSpectrum() noexcept {
    const bool enabled = spectrumEnabled.load(std::memory_order_acquire);
    // The handler is switched only when the flag has changed, and before the early return below,
    // so that turning the display off reaches it too.
    if (enabled != dataExchangeEnabled) {
        handler.enable(enabled);
        dataExchangeEnabled = enabled;
    }
    if (!enabled || !display.packetDue(host.sample_rate)) return;

    const DataExchangeBlock block = handler.getCurrentOrNewBlock();
    if (!block.data || block.blockID == InvalidDataExchangeBlockID || (block.size & ~7u) < kSpectrumPacketSize) return;

    DisplayPacketBuilder::Source source;
    source.raw = model.snapshot();
    source.sampleRate = host.sample_rate;
    source.channels = host.channels;
    // The display counts as ready only once the router has rendered a full window since its reset,
    // so the delay lines hold no leftover silence.
    source.displayReady = core.prepared() && !core.published_gain(0).empty() && router.warmup() == core.window_length();
    source.fftSize = core.fft_size();
    source.currentGain = {core.published_gain(0), core.published_gain(1)};
    if (!display.build(*static_cast<SpectrumPacket*>(block.data), source)) {
        handler.discardCurrentBlock();
        return;
    }
    // A failed send returns before clearHeld, so what the display holds stays for a later packet.
    if (!handler.sendCurrentBlock()) return;
    display.clearHeld();
}

}  // namespace veyra::kest
