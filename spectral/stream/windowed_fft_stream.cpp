#include "spectral/stream/windowed_fft_stream.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "spectral/numeric/numeric_checks.h"
#include "spectral/transforms/fast_real_fft_plan.h"
#include "spectral/transforms/fused_multiply_add.h"

namespace veyra::spectral::stream {
namespace {

constexpr std::size_t max_fft_size = std::size_t{1} << 20;
constexpr std::size_t max_block_limit = std::size_t{1} << 20;

using numeric::is_power_of_two;

template <typename Sample>
bool valid_config(const Config<Sample>& c) noexcept {
    return (c.channels == 1 || c.channels == 2) && c.window_length != 0 && c.fft_size >= 2 &&
           c.fft_size <= max_fft_size && is_power_of_two(c.fft_size) &&
           c.window_length <= c.fft_size / 2 && c.hop != 0 && c.hop <= c.window_length &&
           c.window_length % c.hop == 0 && c.max_block >= 1 && c.max_block <= max_block_limit &&
           c.frame_offset <= c.hop && std::isfinite(c.synthesis_gain) &&
           valid_window_mode(c.window_mode);
}

using numeric::all_finite;

// a + b, false when it does not fit in 64 bits.
bool checked_add(std::uint64_t& a, std::uint64_t b) noexcept {
    if (b > std::numeric_limits<std::uint64_t>::max() - a) {
        return false;
    }
    a += b;
    return true;
}

template <typename Sample>
bool overlaps(std::span<Sample> a, std::span<Sample> b) noexcept {
    const auto begin_a = reinterpret_cast<std::uintptr_t>(a.data());
    const auto begin_b = reinterpret_cast<std::uintptr_t>(b.data());
    const auto end_a = begin_a + a.size_bytes();
    const auto end_b = begin_b + b.size_bytes();
    return begin_a < end_b && begin_b < end_a;
}

}  // namespace

template <typename Sample>
struct WindowedFftStream<Sample>::State {
    using Complex = std::complex<Sample>;

    Config<Sample> config;
    Callback callback = nullptr;
    void* context = nullptr;
    transforms::FastRealFftPlan<Sample> plan;
    std::size_t bins = 0;

    std::vector<Sample> analysis_window;   // N
    std::vector<Sample> synthesis_window;  // N in mode 2, empty in mode 1
    std::vector<Sample> main_ring;         // channels rows of N
    std::vector<Sample> key_ring;          // channels rows of N
    std::vector<Sample> output_ring;       // channels rows of M
    std::vector<Sample> time;              // M: resynthesis, shared by all channels
    std::vector<Sample> output_block;      // channels rows of max_block
    std::vector<Complex> main_spectra;     // channels rows of bins
    std::vector<Complex> key_spectra;      // channels rows of bins

    std::size_t input_position = 0;   // 0..N-1, the oldest sample of the input rings
    std::size_t output_position = 0;  // 0..M-1, the slot of the next output sample
    std::uint64_t stream_position = 0;
    std::uint64_t next_frame = 0;
    // Per channel, the stream position from which on every key sample taken
    // in had the bits of its main sample (conservatively late): a window that
    // starts there holds two equal rows without comparing them.
    std::array<std::uint64_t, 2> key_same_from{};
    bool faulted = false;

    void clear() noexcept {
        std::fill(main_ring.begin(), main_ring.end(), Sample(0));
        std::fill(key_ring.begin(), key_ring.end(), Sample(0));
        std::fill(output_ring.begin(), output_ring.end(), Sample(0));
        std::fill(time.begin(), time.end(), Sample(0));
        std::fill(output_block.begin(), output_block.end(), Sample(0));
        std::fill(main_spectra.begin(), main_spectra.end(), Complex(0, 0));
        std::fill(key_spectra.begin(), key_spectra.end(), Complex(0, 0));
        input_position = 0;
        output_position = 0;
        stream_position = 0;
        next_frame = config.frame_offset;
        key_same_from.fill(0);
        faulted = false;
    }

    // Forward transform of one input ring row times the analysis window,
    // zero-padded to M; window[0] weights the oldest sample. The plan reads
    // the ring's two runs (from the oldest sample to the row's end, then
    // from its start) and pads by itself, so the frame is never gathered
    // into a buffer of its own.
    bool analyse(const Sample* ring, Complex* spectrum) noexcept {
        const std::size_t n = config.window_length;
        const std::size_t m = config.fft_size;
        // A failed transform faults the frame, and the callback never sees
        // the spectra of a failed frame, so they are built in place.
        const std::span<const Sample> older(ring + input_position, n - input_position);
        const std::span<const Sample> newer(ring, input_position);
        return plan.forward_windowed(older, newer, analysis_window,
                                     std::span<Complex>(spectrum, m / 2 + 1)) ==
               transforms::Status::ok;
    }

    // Adds `synthesis_gain` * time (times the synthesis window in mode 2) into
    // one output ring row, starting at the slot of the current sample.
    bool overlap_add(Sample* ring) noexcept {
        const std::size_t m = config.fft_size;
        const bool mode2 = config.window_mode == WindowMode::analysis_synthesis;
        const std::size_t count = mode2 ? config.window_length : m;
        const Sample gain = config.synthesis_gain;
        const Sample* window = mode2 ? synthesis_window.data() : nullptr;
        // In two runs: up to the end of the ring, then on from its start.
        const std::size_t first = std::min(count, m - output_position);
        if (fused::add_while_finite(gain, time.data(), window, ring + output_position, first) !=
            first) {
            return false;
        }
        const std::size_t rest = count - first;
        return fused::add_while_finite(gain, time.data() + first, mode2 ? window + first : nullptr,
                                       ring, rest) == rest;
    }
};

template <typename Sample>
WindowedFftStream<Sample>::WindowedFftStream() = default;
template <typename Sample>
WindowedFftStream<Sample>::~WindowedFftStream() = default;
template <typename Sample>
WindowedFftStream<Sample>::WindowedFftStream(WindowedFftStream&&) noexcept = default;
template <typename Sample>
WindowedFftStream<Sample>& WindowedFftStream<Sample>::operator=(WindowedFftStream&&) noexcept =
    default;

template <typename Sample>
Status WindowedFftStream<Sample>::prepare(Config<Sample> config,
                                          std::span<const Sample> analysis_window,
                                          Callback callback, void* context,
                                          std::span<const Sample> synthesis_window) {
    if (callback == nullptr) {
        return Status::missing_callback;
    }
    if (!valid_config(config)) {
        return Status::invalid_configuration;
    }
    const std::size_t n = config.window_length;
    if (analysis_window.size() != n || analysis_window.data() == nullptr) {
        return Status::invalid_window;
    }
    if (config.window_mode == WindowMode::analysis_synthesis) {
        if (synthesis_window.size() != n || synthesis_window.data() == nullptr) {
            return Status::invalid_window;
        }
    } else if (!synthesis_window.empty()) {
        return Status::invalid_window;
    }
    if (!all_finite(analysis_window) || !all_finite(synthesis_window)) {
        return Status::invalid_window;
    }

    auto state = std::make_unique<State>();
    if (state->plan.prepare(config.fft_size) != transforms::Status::ok) {
        return Status::invalid_configuration;
    }
    const std::size_t m = config.fft_size;
    const std::size_t channels = config.channels;
    state->config = config;
    state->callback = callback;
    state->context = context;
    state->bins = m / 2 + 1;
    state->analysis_window.assign(analysis_window.begin(), analysis_window.end());
    state->synthesis_window.assign(synthesis_window.begin(), synthesis_window.end());
    state->main_ring.resize(channels * n);
    state->key_ring.resize(channels * n);
    state->output_ring.resize(channels * m);
    state->time.resize(m);
    state->output_block.resize(channels * config.max_block);
    state->main_spectra.resize(channels * state->bins);
    state->key_spectra.resize(channels * state->bins);

    state_ = std::move(state);
    reset();
    return Status::ok;
}

template <typename Sample>
void WindowedFftStream<Sample>::reset() noexcept {
    if (state_) {
        state_->clear();
    }
}

template <typename Sample>
std::size_t WindowedFftStream<Sample>::latency() const noexcept {
    return state_ ? state_->config.window_length : 0;
}

template <typename Sample>
bool WindowedFftStream<Sample>::planar_shapes(std::span<const std::span<const Sample>> main,
                                              std::span<const std::span<const Sample>> key,
                                              std::span<const std::span<Sample>> outputs,
                                              std::size_t frames) const noexcept {
    if (!state_) {
        return false;
    }
    const std::size_t channels = state_->config.channels;
    if (main.size() != channels || key.size() != channels || outputs.size() != channels) {
        return false;
    }
    for (std::size_t c = 0; c < channels; ++c) {
        if (frames == 0) {
            if (!main[c].empty() || !key[c].empty() || !outputs[c].empty()) {
                return false;
            }
            continue;
        }
        if (main[c].size() != frames || key[c].size() != frames || outputs[c].size() != frames ||
            main[c].data() == nullptr || key[c].data() == nullptr || outputs[c].data() == nullptr) {
            return false;
        }
    }
    if (channels == 2 && frames > 0 && overlaps(outputs[0], outputs[1])) {
        return false;
    }
    return true;
}

template <typename Sample>
Status WindowedFftStream<Sample>::process_planar(std::span<const std::span<const Sample>> main,
                                                 std::span<const std::span<const Sample>> key,
                                                 std::span<const std::span<Sample>> outputs,
                                                 std::size_t frames) noexcept {
    if (!state_) {
        return Status::not_prepared;
    }
    State& s = *state_;
    if (s.faulted) {
        return Status::faulted;
    }
    if (frames > s.config.max_block) {
        return Status::invalid_block;
    }
    std::uint64_t horizon = s.config.window_length;
    if (!checked_add(horizon, frames) || !checked_add(horizon, s.config.fft_size) ||
        !checked_add(horizon, s.config.hop) || !checked_add(horizon, s.stream_position)) {
        return Status::position_overflow;
    }
    if (!planar_shapes(main, key, outputs, frames)) {
        return Status::invalid_block;
    }
    return process_block(main, key, outputs, frames);
}

template <typename Sample>
Status WindowedFftStream<Sample>::process_block(std::span<const std::span<const Sample>> main,
                                                std::span<const std::span<const Sample>> key,
                                                std::span<const std::span<Sample>> outputs,
                                                std::size_t frames) noexcept {
    if (frames == 0) {
        return Status::ok;
    }
    State& s = *state_;
    const std::size_t channels = s.config.channels;

    // The whole block is vetted before any sample is taken in, so a rejected
    // block leaves no trace.
    for (std::size_t c = 0; c < channels; ++c) {
        if (!all_finite(main[c]) ||
            (key[c].data() != main[c].data() && !all_finite(key[c]))) {
            return Status::non_finite_input;
        }
    }

    // Runs of samples between frames move as whole slices: a frame is taken
    // before the sample at its position enters the rings, and that sample's
    // output is read after the frame has been added.
    std::size_t i = 0;
    while (i < frames) {
        if (s.stream_position == s.next_frame) {
            if (!dispatch_frame()) {
                s.faulted = true;
                return Status::frame_failed;
            }
            s.next_frame += s.config.hop;
        }
        const std::uint64_t until_frame = s.next_frame - s.stream_position;
        const std::size_t run =
            static_cast<std::size_t>(std::min<std::uint64_t>(frames - i, until_frame));
        take_run(main, key, i, run);
        i += run;
    }

    // Outputs are written only now, which is what lets them alias the inputs.
    for (std::size_t c = 0; c < channels; ++c) {
        const Sample* row = s.output_block.data() + c * s.config.max_block;
        std::copy(row, row + frames, outputs[c].data());
    }
    return Status::ok;
}

template <typename Sample>
void WindowedFftStream<Sample>::take_run(std::span<const std::span<const Sample>> main,
                                         std::span<const std::span<const Sample>> key,
                                         std::size_t from, std::size_t count) noexcept {
    State& s = *state_;
    const std::size_t n = s.config.window_length;
    const std::size_t m = s.config.fft_size;
    for (std::size_t c = 0; c < s.config.channels; ++c) {
        // Out of the output ring (read, then cleared for the next overlap-add).
        Sample* ring = s.output_ring.data() + c * m;
        Sample* out = s.output_block.data() + c * s.config.max_block + from;
        for (std::size_t done = 0, p = s.output_position; done < count;) {
            const std::size_t piece = std::min(count - done, m - p);
            std::copy_n(ring + p, piece, out + done);
            std::fill_n(ring + p, piece, Sample(0));
            done += piece;
            p = 0;
        }
        // Into both input rings. A key that is the main input itself (the
        // same samples, as when no sidechain keys the detector) needs no
        // comparison; another is compared once here, as it comes in.
        Sample* main_row = s.main_ring.data() + c * n;
        Sample* key_row = s.key_ring.data() + c * n;
        const Sample* main_in = main[c].data() + from;
        const Sample* key_in = key[c].data() + from;
        if (key_in != main_in &&
            std::memcmp(key_in, main_in, count * sizeof(Sample)) != 0) {
            s.key_same_from[c] = s.stream_position + count;
        }
        for (std::size_t done = 0, b = s.input_position; done < count;) {
            const std::size_t piece = std::min(count - done, n - b);
            std::copy_n(main_in + done, piece, main_row + b);
            std::copy_n(key_in + done, piece, key_row + b);
            done += piece;
            b = 0;
        }
    }
    s.input_position = (s.input_position + count) % n;
    s.output_position = (s.output_position + count) % m;
    s.stream_position += count;
}

template <typename Sample>
bool WindowedFftStream<Sample>::dispatch_frame() noexcept {
    State& s = *state_;
    const Config<Sample>& config = s.config;
    const std::size_t n = config.window_length;
    const std::size_t m = config.fft_size;
    const std::size_t bins = s.bins;

    SpectralFrame<Sample> frame;
    frame.position = s.stream_position;
    frame.channels = config.channels;
    frame.window_length = n;
    frame.fft_size = m;
    frame.hop = config.hop;
    frame.bins = bins;

    for (std::size_t c = 0; c < config.channels; ++c) {
        auto* main_spectrum = s.main_spectra.data() + c * bins;
        auto* key_spectrum = s.key_spectra.data() + c * bins;
        const Sample* main_row = s.main_ring.data() + c * n;
        const Sample* key_row = s.key_ring.data() + c * n;
        if (!s.analyse(main_row, main_spectrum)) {
            return false;
        }
        // When the key is the main signal itself (the usual case), both rings
        // hold the same bits and the key's transform would repeat the main
        // one exactly; a copy of its bins is the same result for a fraction
        // of the cost. Equal rows are known without a comparison when no
        // differing key sample came in during the window; otherwise the
        // comparison covers every sample of the window, so a block that
        // switches from a sidechain to the input never reuses a spectrum
        // that still had sidechain samples in it.
        const bool known_same = s.key_same_from[c] + n <= s.stream_position;
        if (known_same || std::memcmp(main_row, key_row, n * sizeof(Sample)) == 0) {
            std::copy(main_spectrum, main_spectrum + bins, key_spectrum);
        } else if (!s.analyse(key_row, key_spectrum)) {
            return false;
        }
        frame.main_spectrum[c] = main_spectrum;
        frame.key_spectrum[c] = key_spectrum;
    }

    if (!s.callback(s.context, frame)) {
        return false;
    }

    for (std::size_t c = 0; c < config.channels; ++c) {
        const std::span<const typename State::Complex> spectrum(s.main_spectra.data() + c * bins,
                                                                bins);
        // In place into the stream's own scratch; a failure faults the frame.
        if (s.plan.inverse_direct(spectrum, s.time) != transforms::Status::ok) {
            return false;
        }
        if (!s.overlap_add(s.output_ring.data() + c * m)) {
            return false;
        }
    }
    return true;
}

template class WindowedFftStream<float>;

}  // namespace veyra::spectral::stream
