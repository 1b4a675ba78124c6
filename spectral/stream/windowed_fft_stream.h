#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "spectral/stream/config.h"
#include "spectral/stream/spectral_frame.h"
#include "spectral/stream/status.h"

namespace veyra::spectral::stream {

// Cuts a one- or two-channel stream into overlapping windowed frames, hands
// the spectra of the main and key inputs to a callback, and rebuilds the main
// signal by inverse transform and overlap-add.
//
// Timing: frames are taken at stream positions frame_offset + k*hop, before
// the sample at that position enters the rings, so the frame at T holds the
// inputs T-N .. T-1 and its resynthesis starts at the output of T. The
// latency is exactly N = window_length. With an identity callback,
//   out[t] = in[t-N] * synthesis_gain * sum of the overlapping window values,
// a pure delay when synthesis_gain = 1 / (mean(window) * N/hop) and the
// window's hop-shifted copies sum to a constant.
//
// `prepare` is the only call that allocates and must not overlap
// `process_planar`; `reset` runs between process calls. A rejected block
// leaves state and outputs untouched; a failed frame leaves the outputs
// untouched and the stream faulted until `reset` or `prepare`.
// Only the float instantiation is provided.
template <typename Sample>
class WindowedFftStream {
public:
    using Callback = FrameCallback<Sample>;

    WindowedFftStream();
    ~WindowedFftStream();
    WindowedFftStream(WindowedFftStream&&) noexcept;
    WindowedFftStream& operator=(WindowedFftStream&&) noexcept;
    WindowedFftStream(const WindowedFftStream&) = delete;
    WindowedFftStream& operator=(const WindowedFftStream&) = delete;

    // Builds a whole new state and installs it only on success, then resets.
    // In mode 1 the synthesis window must be empty; in mode 2 it has N values.
    Status prepare(Config<Sample> config, std::span<const Sample> analysis_window,
                   Callback callback, void* context, std::span<const Sample> synthesis_window = {});

    // Zero history, position 0, next frame at frame_offset, fault cleared.
    // Does nothing before the first successful prepare. Audio thread.
    void reset() noexcept;

    // Audio thread. Each span holds `channels` channel spans of `frames`
    // samples (all empty when frames is 0). Outputs may alias inputs, but the
    // two output channels must not overlap each other.
    Status process_planar(std::span<const std::span<const Sample>> main,
                          std::span<const std::span<const Sample>> key,
                          std::span<const std::span<Sample>> outputs, std::size_t frames) noexcept;

    bool planar_shapes(std::span<const std::span<const Sample>> main,
                       std::span<const std::span<const Sample>> key,
                       std::span<const std::span<Sample>> outputs,
                       std::size_t frames) const noexcept;

    bool prepared() const noexcept { return state_ != nullptr; }
    // window_length of the prepared state, 0 while unprepared.
    std::size_t latency() const noexcept;

private:
    struct State;

    Status process_block(std::span<const std::span<const Sample>> main,
                         std::span<const std::span<const Sample>> key,
                         std::span<const std::span<Sample>> outputs, std::size_t frames) noexcept;
    // Takes in `count` samples of every channel from block index `from` and
    // moves as many out of the output ring; no frame falls inside the run.
    void take_run(std::span<const std::span<const Sample>> main,
                  std::span<const std::span<const Sample>> key, std::size_t from,
                  std::size_t count) noexcept;
    bool dispatch_frame() noexcept;

    std::unique_ptr<State> state_;
};

extern template class WindowedFftStream<float>;

}  // namespace veyra::spectral::stream
