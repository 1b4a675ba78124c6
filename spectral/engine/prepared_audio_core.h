#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "spectral/engine/composite_records.h"
#include "spectral/engine/composite_status.h"
#include "spectral/stream/spectral_frame.h"

namespace veyra::kest::composite {

// The real-time heart of the plug-in. A windowed FFT stream cuts the main and
// key inputs into frames; per frame the detector computes a gain per bin
// from the key spectra, the gain mixed with the dry path becomes a
// minimum-phase filter, and that filter multiplies the main spectrum before
// resynthesis. The output is the main input processed and delayed by
// window_length samples.
//
// Threads: `prepare` allocates and runs on the host thread (or on the audio
// thread when a geometry change forces it). `update`, `update_parameters_only`,
// `reset` and `process_planar` run on the audio thread, never overlap each
// other, and allocate, lock and throw nothing. The core has no locks.
//
// Once a frame fails the core is faulted: process and both updates return
// `faulted` until `reset` or a new successful `prepare`.
class PreparedAudioCore {
public:
    PreparedAudioCore() noexcept;
    ~PreparedAudioCore();
    PreparedAudioCore(const PreparedAudioCore&) = delete;
    PreparedAudioCore& operator=(const PreparedAudioCore&) = delete;

    // Validates configuration, parameters, masks and assets in that order,
    // builds a complete new state and installs it only if every step
    // succeeded; otherwise the previous state keeps running. Allocation
    // failure propagates as std::bad_alloc, with the previous state intact.
    Status prepare(const Configuration& configuration, const Assets& assets);

    // Replace the live parameters and the contents of the owned tables; both
    // take effect at the next frame. A refused update changes nothing.
    Status update(const Parameters& parameters, const Masks& masks) noexcept;
    Status update_parameters_only(const Parameters& parameters) noexcept;

    // Silence history, unity gains, position 0, fault cleared; keeps the
    // configuration, parameters and tables. Does nothing without a state.
    void reset() noexcept;

    // Each span holds `channels` channel spans of `frames` samples (all
    // empty when frames is 0). A rejected block leaves outputs and history
    // untouched.
    Status process_planar(std::span<const std::span<const float>> main,
                          std::span<const std::span<const float>> key,
                          std::span<const std::span<float>> outputs, std::size_t frames) noexcept;

    // The stream's frame callback; the context is the core's private state.
    static bool process_frame(void* context,
                              const spectral::stream::SpectralFrame<float>& record) noexcept;

    static Status validate_configuration(const Configuration& configuration) noexcept;
    static bool valid_parameters(const Parameters& parameters, std::size_t channels) noexcept;
    static bool valid_masks(const Masks& masks, std::size_t bins, std::size_t channels) noexcept;
    static Status translate(spectral::stream::Status status) noexcept {
        return composite::translate(status);
    }

    // Read-only views for the display packets (main thread may not call
    // these while the audio thread processes).
    bool prepared() const noexcept { return state_ != nullptr; }
    bool faulted() const noexcept;
    // N, the plug-in latency; 0 while unprepared.
    std::size_t window_length() const noexcept;
    // M; 0 while unprepared.
    std::size_t fft_size() const noexcept;
    std::size_t channels() const noexcept;
    // The detector's gains last handed to the display for a used channel
    // (M/2+1 floats, all 1 after prepare or reset); empty otherwise.
    std::span<const float> published_gain(std::size_t channel) const noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace veyra::kest::composite
