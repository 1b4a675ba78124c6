/*
 * Checks the settings, holds the running state and joins the FFT stream to the detector and the
 * filter stage. A successful prepare builds a State aside and then installs it. From then on
 * process_planar feeds the stream, which calls process_frame for a frame; that goes through
 * run_frame, which runs the detector on the key spectra, and filter_channel, which multiplies the
 * main spectra in place. Updates write the parameters and tables in State that the next run_frame
 * reads. A failed frame sets the shared fault flag, which blocks processing and updates until a
 * reset or a new prepare.
 */
#include "spectral/engine/prepared_audio_core.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

#include "spectral/engine/owned_masks.h"
#include "spectral/engine/spectral_frame.h"
#include "spectral/transforms/cpu_features.h"
#include "spectral/engine/table_rules.h"
#include "spectral/stream/windowed_fft_stream.h"
#include "spectral/transforms/minimum_phase_plan.h"

namespace veyra::kest::composite {
namespace {

using Complex = std::complex<float>;

// The limits on FFT size, overlap and averaging passes equal those in the detector's geometry
// check. Raising one here alone would let through a configuration for which the detector's prepare
// throws.
constexpr std::size_t max_fft_size = 131072;
constexpr std::size_t max_block_limit = 1048576;
constexpr std::int32_t max_overlap = 64;
constexpr std::uint32_t max_averaging_passes = 64;

using frame::all_finite;
using frame::in_unit_range;
using frame::non_negative_finite;
using frame::positive_finite;

using numeric::is_power_of_two;

bool valid_assets(const Configuration& c, const Assets& a) noexcept {
    const std::size_t n = c.window_length;
    if (a.window.size() != n || a.window.data() == nullptr) {
        return false;
    }
    // The taper has one entry fewer than there are bins: an FFT of 2048 needs 1024 taper values
    // but has 1025 bins.
    if (a.taper.size() != c.fft_size / 2 || a.taper.data() == nullptr) {
        return false;
    }
    if (c.window_mode == spectral::stream::WindowMode::analysis_synthesis) {
        if (a.synthesis_window.size() != n || a.synthesis_window.data() == nullptr) {
            return false;
        }
    } else if (!a.synthesis_window.empty()) {
        // A synthesis window supplied in a mode that does not use one is refused, not silently
        // ignored.
        return false;
    }
    return all_finite(a.window) && all_finite(a.taper) && all_finite(a.synthesis_window);
}

// Mix, output gain, delta and bypass are not passed on because they act after detection, in
// run_frame and filter_channel. Changing them therefore never alters the detector's gains.
frame::Parameters frame_parameters(const Parameters& p) noexcept {
    return frame::Parameters{p.mode, p.selectivity, p.link, p.depth_gain, p.input_gain, p.balance};
}

}  // namespace

struct PreparedAudioCore::State {
    Configuration configuration{};
    Parameters parameters{};
    // This is fft_size / 2 + 1, the length of each table, gain curve and filter vector in use.
    std::size_t bins = 0;
    OwnedMasks masks;
    std::vector<float> taper;
    frame::SpectralFrame detector;
    // In this array and the two below, only the first `channels` entries are set up; the others
    // stay empty, so loops must stop at the channel count.
    std::array<spectral::transforms::MinimumPhasePlan<float>, 2> plans;
    std::array<std::vector<float>, 2> filter_magnitude;
    std::array<std::vector<Complex>, 2> filter_spectrum;
    spectral::stream::WindowedFftStream<float> stream;
    bool faulted = false;

    bool run_frame(const spectral::stream::SpectralFrame<float>& record) noexcept;
    bool filter_channel(std::size_t c, Complex* main) noexcept;
};

// The constructor and destructor are defined here because the unique pointer needs the complete
// State type to destroy it, and the header only declares that type.
PreparedAudioCore::PreparedAudioCore() noexcept = default;
PreparedAudioCore::~PreparedAudioCore() = default;

Status PreparedAudioCore::validate_configuration(const Configuration& c) noexcept {
    if (c.operators.magnitude == nullptr || c.operators.temporal_accumulate == nullptr) {
        return Status::missing_callback;
    }
    const std::size_t n = c.window_length;
    const std::size_t m = c.fft_size;
    // The order of the tests matters: hop is known to be at least 1 before it divides n, and
    // overlap is known to be positive before its cast to an unsigned size. As an example, a window
    // of 1024 with a hop of 256 needs an overlap of exactly 4 and an FFT of at least 2048.
    const bool valid =
        (c.channels == 1 || c.channels == 2) && n >= 1 && n <= m / 2 && is_power_of_two(m) &&
        m >= 2 && m <= max_fft_size && c.hop >= 1 && c.hop <= n && n % c.hop == 0 &&
        c.max_block >= 1 && c.max_block <= max_block_limit && positive_finite(c.synthesis_gain) &&
        spectral::stream::valid_window_mode(c.window_mode) && c.frame_offset <= c.hop &&
        std::isfinite(c.sample_rate) && c.sample_rate > 0.0 && c.overlap >= 1 &&
        c.overlap <= max_overlap && static_cast<std::size_t>(c.overlap) == n / c.hop &&
        c.averaging_passes <= max_averaging_passes;
    if (!valid) {
        return Status::invalid_configuration;
    }
    // This is the detector's own frame rate formula, repeated so that a bad rate is refused here
    // and does not throw later. A sample rate that is finite as a double can still give a rate
    // outside float range. With overlap 4, 48000 Hz and a window of 1024 the result is 187.5
    // frames per second.
    const float frame_rate =
        static_cast<float>(static_cast<double>(c.overlap) * c.sample_rate / static_cast<double>(n));
    if (!positive_finite(frame_rate)) {
        return Status::invalid_configuration;
    }
    return Status::ok;
}

bool PreparedAudioCore::valid_parameters(const Parameters& p, std::size_t channels) noexcept {
    if (!valid_detection_mode(p.mode) || !in_unit_range(p.selectivity) || !in_unit_range(p.link) ||
        !non_negative_finite(p.depth_gain) || !non_negative_finite(p.input_gain)) {
        return false;
    }
    // Only the used channels' balance is checked, so a mono caller's second value has no effect on
    // the result.
    for (std::size_t c = 0; c < channels && c < p.balance.size(); ++c) {
        if (!in_unit_range(p.balance[c])) {
            return false;
        }
    }
    // Output gain has to be above zero, whereas the depth and input gains may be zero.
    return in_unit_range(p.mix) && positive_finite(p.output_gain);
}

bool PreparedAudioCore::valid_masks(const Masks& masks, std::size_t bins,
                                    std::size_t channels) noexcept {
    using frame::valid_spatial_table;
    using frame::valid_unit_table;
    using frame::valid_weight_table;
    if (!valid_spatial_table(masks.sharpness_filter, bins) ||
        !valid_spatial_table(masks.selectivity_filter, bins) ||
        !valid_unit_table(masks.attack_step, bins) || !valid_unit_table(masks.release_step, bins) ||
        !valid_weight_table(masks.selectivity_profile, bins) ||
        !valid_weight_table(masks.frequency_correction, bins)) {
        return false;
    }
    // This function is public and takes any channel count, so the count is bounded before it
    // indexes the curve array.
    if (channels > masks.sensitivity.size()) {
        return false;
    }
    for (std::size_t c = 0; c < channels; ++c) {
        if (!valid_weight_table(masks.sensitivity[c], bins)) {
            return false;
        }
    }
    return true;
}

Status PreparedAudioCore::prepare(const Configuration& configuration, const Assets& assets) {
    if (const Status s = validate_configuration(configuration); s != Status::ok) {
        return s;
    }
    const std::size_t channels = configuration.channels;
    if (!valid_parameters(configuration.parameters, channels)) {
        return Status::invalid_parameters;
    }
    const std::size_t bins = configuration.fft_size / 2 + 1;
    if (!valid_masks(assets.masks, bins, channels)) {
        return Status::invalid_masks;
    }
    if (!valid_assets(configuration, assets)) {
        return Status::invalid_assets;
    }

    auto next = std::make_unique<State>();
    next->configuration = configuration;
    next->parameters = configuration.parameters;
    next->bins = bins;
    next->masks.assign(assets.masks, channels);
    next->taper.assign(assets.taper.begin(), assets.taper.end());
    // Validated above, so the detector's own geometry check cannot throw.
    next->detector.prepare(frame::Geometry{
        configuration.sample_rate, configuration.fft_size, configuration.window_length,
        static_cast<std::uint32_t>(configuration.overlap), static_cast<std::uint32_t>(channels),
        configuration.averaging_passes});
    for (std::size_t c = 0; c < channels; ++c) {
        if (next->plans[c].prepare(configuration.fft_size, configuration.fft_size) !=
            spectral::transforms::Status::ok) {
            return Status::invalid_configuration;
        }
        // The filter buffers get their full length here so that filter_channel can write into them
        // on the audio thread without allocating.
        next->filter_magnitude[c].assign(bins, 0.0f);
        next->filter_spectrum[c].assign(bins, Complex{});
    }
    const spectral::stream::Config<float> stream_config{channels,
                                                        configuration.window_length,
                                                        configuration.fft_size,
                                                        configuration.hop,
                                                        configuration.max_block,
                                                        configuration.synthesis_gain,
                                                        configuration.window_mode,
                                                        configuration.frame_offset};
    // The state lives behind a unique pointer, so the context stays valid
    // when the pointer moves into state_.
    const spectral::stream::Status stream_status =
        next->stream.prepare(stream_config, assets.window, &PreparedAudioCore::process_frame,
                             next.get(), assets.synthesis_window);
    if (stream_status != spectral::stream::Status::ok) {
        return translate(stream_status);
    }
    // Installing the new state destroys the previous one, so spans obtained earlier from
    // published_gain dangle after this line.
    state_ = std::move(next);
    return Status::ok;
}

Status PreparedAudioCore::update(const Parameters& parameters, const Masks& masks) noexcept {
    if (!state_) {
        return Status::not_prepared;
    }
    if (state_->faulted) {
        return Status::faulted;
    }
    const std::size_t channels = state_->configuration.channels;
    if (!valid_parameters(parameters, channels)) {
        return Status::invalid_parameters;
    }
    if (!valid_masks(masks, state_->bins, channels)) {
        return Status::invalid_masks;
    }
    // Both checks come before the first write, and nothing from here on can fail, so the tables
    // and parameters change together. The overwrite also relies on valid_masks having compared the
    // table lengths with the prepared bin count.
    state_->masks.overwrite(masks, channels);
    state_->parameters = parameters;
    return Status::ok;
}

// For changes that leave the tables alone: it skips the per-bin validation and copying that update
// performs.
Status PreparedAudioCore::update_parameters_only(const Parameters& parameters) noexcept {
    if (!state_) {
        return Status::not_prepared;
    }
    if (state_->faulted) {
        return Status::faulted;
    }
    if (!valid_parameters(parameters, state_->configuration.channels)) {
        return Status::invalid_parameters;
    }
    state_->parameters = parameters;
    return Status::ok;
}

void PreparedAudioCore::reset() noexcept {
    if (!state_) {
        return;
    }
    State& s = *state_;
    // The detector and the stream keep separate histories, so both are reset; clearing one alone
    // would mix old levels with new audio or the reverse.
    s.detector.reset();
    s.stream.reset();
    for (std::size_t c = 0; c < s.configuration.channels; ++c) {
        std::fill(s.filter_magnitude[c].begin(), s.filter_magnitude[c].end(), 0.0f);
        std::fill(s.filter_spectrum[c].begin(), s.filter_spectrum[c].end(), Complex{});
    }
    // Clearing this flag would not be enough without the stream reset above, because a faulted
    // status from the stream sets it again in process_planar.
    s.faulted = false;
}

Status PreparedAudioCore::process_planar(std::span<const std::span<const float>> main,
                                         std::span<const std::span<const float>> key,
                                         std::span<const std::span<float>> outputs,
                                         std::size_t frames) noexcept {
    if (!state_) {
        return Status::not_prepared;
    }
    if (state_->faulted) {
        return Status::faulted;
    }
    const spectral::stream::Status s = state_->stream.process_planar(main, key, outputs, frames);
    // A frame that failed in the callback has already set the flag; this also covers a fault the
    // stream reports by itself. Other statuses, such as a rejected block, are passed on and leave
    // the core usable.
    if (s == spectral::stream::Status::frame_failed || s == spectral::stream::Status::faulted) {
        state_->faulted = true;
    }
    return translate(s);
}

bool PreparedAudioCore::process_frame(
    void* context, const spectral::stream::SpectralFrame<float>& record) noexcept {
    auto* state = static_cast<State*>(context);
    // Without a context there is no state in which to record the fault, so the return value alone
    // reports the failure.
    if (state == nullptr) {
        return false;
    }
    if (!state->run_frame(record)) {
        state->faulted = true;
        return false;
    }
    return true;
}

bool PreparedAudioCore::State::run_frame(
    const spectral::stream::SpectralFrame<float>& record) noexcept {
    const Configuration& c = configuration;
    const std::size_t channels = c.channels;
    // The code below indexes tables and spectra by the prepared bin count, so a record of another
    // shape is refused before anything is read.
    if (record.channels != channels || record.bins != bins || record.fft_size != c.fft_size ||
        record.window_length != c.window_length || record.hop != c.hop) {
        return false;
    }
    for (std::size_t ch = 0; ch < channels; ++ch) {
        if (record.main_spectrum[ch] == nullptr || record.key_spectrum[ch] == nullptr) {
            return false;
        }
    }

    std::array<frame::Channel, 2> inputs{};
    for (std::size_t ch = 0; ch < channels; ++ch) {
        // These are views and not copies: the detector reads the key spectra where the stream
        // keeps them.
        inputs[ch] = frame::Channel{{record.key_spectrum[ch], bins}, masks.sensitivity[ch]};
    }
    // Everything the detector would check per frame is settled: the owned
    // tables, curves and parameters were checked when they were stored, and
    // the stream's spectra are finite and of the prepared length.
    if (detector.process_validated(std::span<const frame::Channel>(inputs.data(), channels),
                                   frame_parameters(parameters), masks.arrays(),
                                   c.operators) != frame::result::ok) {
        return false;
    }

    // The display always shows the detector, bypassed or not.
    if (c.display_gain != nullptr) {
        // The detector has already swapped its buffers, so these are the current frame's gains.
        // The next frame swaps them again and reuses this storage as work space, so a callee that
        // needs the values later must copy them.
        for (std::size_t ch = 0; ch < channels; ++ch) {
            c.display_gain(c.display_context, static_cast<unsigned>(ch),
                           detector.published_gain(ch).data(), bins);
        }
    }
    // Bypass leaves the main spectra as they arrived. Since the detector has already run, its
    // averages and envelopes stay current and switching bypass off does not resume from old
    // levels.
    if (parameters.bypass) {
        return true;
    }

    // The products go straight over the main spectra. A channel that fails
    // after another was filtered leaves a half-filtered frame behind, but a
    // failed frame faults the stream, which resynthesises nothing until its
    // reset clears the spectra, so no one ever sees it.
    for (std::size_t ch = 0; ch < channels; ++ch) {
        if (!filter_channel(ch, record.main_spectrum[ch])) {
            return false;
        }
    }
    return true;
}

// The mix lives inside the filter: magnitude = gain * wet + dry with
// m = mix - floor, so at full mix the filter never goes below the floor
// (-60 dB) and at zero mix it stays within 0.01 dB of unity.
VEYRA_WITH_AVX2_CLONE bool PreparedAudioCore::State::filter_channel(std::size_t ch, Complex* main) noexcept {
    const float floor = std::exp(-6.9077554f);
    // With unit output gain, mix 1 gives m = 0.999 and dry = 0.001, so a gain of 0 yields 0.001
    // and a gain of 1 yields 1. Mix 0 gives m = -0.001 and dry = 1.001, so the same gains yield
    // 1.001 and 1.
    const float m = parameters.mix - floor;
    const float output_gain = parameters.output_gain;
    // Delta mode leaves the output gain out here because it is applied to the finished filter
    // further down; using it in both places would count it twice.
    const float wet = parameters.delta ? m : output_gain * m;
    const float dry = 1.0f - m;

    // Each loop below computes every bin and only then looks for a
    // non-finite value, so that it runs in vectors; a frame that fails is
    // discarded whole, so the order of the checks is not observable.
    const std::span<const float> gain = detector.published_gain(ch);
    std::vector<float>& magnitude = filter_magnitude[ch];
    for (std::size_t k = 0; k < bins; ++k) {
        magnitude[k] = gain[k] * wet + dry;
    }
    if (!all_finite(std::span<const float>(magnitude.data(), bins))) {
        return false;
    }

    std::vector<Complex>& filter = filter_spectrum[ch];
    // The plan turns the real magnitudes into a complex response. A failure here leaves this
    // channel's main spectrum untouched, as the product comes later.
    if (plans[ch].process(magnitude, taper, filter) != spectral::transforms::Status::ok) {
        return false;
    }
    // The subtraction has to follow the plan, because F carries phase and 1 - F cannot be formed
    // from magnitudes alone. With output gain 2 and a bin where F is 0.5 + 0.25i, the result is 1
    // - 0.5i.
    if (parameters.delta) {
        // What the suppression removes: output_gain * (1 - F).
        for (Complex& f : filter) {
            f = Complex{output_gain - output_gain * f.real(), 0.0f - output_gain * f.imag()};
        }
    }

    // As separate floats, so the complex product is the plain four-multiply
    // formula and vectorizes.
    const float* __restrict fp = reinterpret_cast<const float*>(filter.data());
    // The standard lets an array of std::complex<float> be read as floats, with the real part of
    // bin k at 2k and the imaginary part at 2k + 1. The __restrict promise requires that the
    // filter and the main spectrum never share memory.
    float* __restrict pp = reinterpret_cast<float*>(main);
    for (std::size_t k = 0; k < bins; ++k) {
        const float fr = fp[2 * k];
        const float fi = fp[2 * k + 1];
        // Both main parts are read before either is written, since the product replaces them in
        // place. For example, a filter of 0 + 1i on a bin of 2 + 3i stores -3 and then 2.
        const float mr = pp[2 * k];
        const float mi = pp[2 * k + 1];
        pp[2 * k] = fr * mr - fi * mi;
        pp[2 * k + 1] = fr * mi + fi * mr;
    }
    // Two finite factors can still overflow when multiplied, so the product gets its own check
    // over both floats of each bin.
    return all_finite(std::span<const float>(pp, 2 * bins));
}

// An unprepared core reports no fault, so callers need prepared() to tell the two apart.
bool PreparedAudioCore::faulted() const noexcept { return state_ != nullptr && state_->faulted; }

std::size_t PreparedAudioCore::window_length() const noexcept {
    return state_ ? state_->configuration.window_length : 0;
}

std::size_t PreparedAudioCore::fft_size() const noexcept {
    return state_ ? state_->configuration.fft_size : 0;
}

std::size_t PreparedAudioCore::channels() const noexcept {
    return state_ ? state_->configuration.channels : 0;
}

// The detector swaps its gain buffers after each successful frame, so fetch the span again after
// processing; an older one may show work data.
std::span<const float> PreparedAudioCore::published_gain(std::size_t channel) const noexcept {
    return state_ ? state_->detector.published_gain(channel) : std::span<const float>{};
}

}  // namespace veyra::kest::composite
