#include "spectral/engine/spectral_frame.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "spectral/engine/frame_loops.h"
#include "spectral/engine/spatial_recursion.h"
#include "spectral/engine/table_rules.h"
#include "spectral/numeric/numeric_checks.h"
#include "spectral/transforms/cpu_features.h"
#include "spectral/transforms/fused_multiply_add.h"
#include "spectral/transforms/float_lane_math.h"
#include "spectral/transforms/math_arrays.h"

namespace veyra::kest::frame {
namespace {

constexpr std::size_t max_fft_size = 131072;
constexpr std::uint32_t max_overlap = 64;
constexpr std::uint32_t max_averaging_passes = 64;
// ln(10)/20: multiplies decibels into the exponent of a linear amplitude.

// Overlap frames per second, rounded to float as the detector uses it; not
// positive and finite for a geometry that cannot run.
float frame_rate(const Geometry& g) noexcept {
    return static_cast<float>(static_cast<double>(g.overlap) * g.sample_rate /
                              static_cast<double>(g.window_length));
}

bool valid_geometry(const Geometry& g) noexcept {
    if (!std::isfinite(g.sample_rate) || g.sample_rate <= 0.0) {
        return false;
    }
    if (g.fft_size < 2 || g.fft_size > max_fft_size || g.fft_size % 2 != 0) {
        return false;
    }
    if (g.window_length < 1 || g.window_length > g.fft_size) {
        return false;
    }
    if (g.overlap < 1 || g.overlap > max_overlap) {
        return false;
    }
    if (g.channels < 1 || g.channels > 2) {
        return false;
    }
    if (g.averaging_passes > max_averaging_passes) {
        return false;
    }
    const float rate = frame_rate(g);
    return std::isfinite(rate) && rate > 0.0f;
}

// Above this exponent expf overflows soon; below it the direct soft form is
// exact to float precision.
constexpr float kSoftExpLimit = 80.0f;
// log1p(e^l) equals l to float precision from here on.
constexpr float kLogOnePlusExpLinear = 20.0f;

}  // namespace

void SpectralFrame::Lane::allocate(std::size_t bins) {
    for (auto* v : {&slow_previous, &slow_next, &envelope_previous, &envelope_next, &gain_published,
                    &gain_work, &current, &linked, &neighbourhood}) {
        v->assign(bins, 0.0f);
    }
}

void SpectralFrame::Lane::swap_pairs() noexcept {
    slow_previous.swap(slow_next);
    envelope_previous.swap(envelope_next);
    gain_published.swap(gain_work);
}

void SpectralFrame::prepare(const Geometry& geometry) {
    if (!valid_geometry(geometry)) {
        throw std::invalid_argument("invalid spectral frame geometry");
    }
    const std::size_t bins = geometry.fft_size / 2 + 1;

    // Everything is built aside first, so an allocation failure leaves the
    // previous preparation intact.
    std::array<Lane, 2> lanes;
    for (std::uint32_t c = 0; c < geometry.channels; ++c) {
        lanes[c].allocate(bins);
    }
    std::vector<float> average(bins, 0.0f);
    std::vector<float> scratch(bins, 0.0f);
    std::vector<float> rise(bins, 0.0f);
    std::vector<float> fall(bins, 0.0f);
    ChunkedSmoothing sharpness;
    ChunkedSmoothing selectivity;
    sharpness.prepare(bins);
    selectivity.prepare(bins);

    // The slow average keeps a per frame, so an old value has fallen to 10 %
    // after 50 ms of frames.
    const double rate = static_cast<double>(frame_rate(geometry));
    const float a =
        static_cast<float>(std::pow(static_cast<double>(0.1f), 1.0 / (rate * 50.0 * 0.001)));

    geometry_ = geometry;
    bins_ = bins;
    lanes_ = std::move(lanes);
    average_ = std::move(average);
    averaging_scratch_ = std::move(scratch);
    rise_ = std::move(rise);
    fall_ = std::move(fall);
    sharpness_smoothing_ = std::move(sharpness);
    selectivity_smoothing_ = std::move(selectivity);
    slow_a_ = a;
    slow_one_minus_a_ = 1.0f - a;
    prepared_ = true;
    reset();
}

void SpectralFrame::reset() noexcept {
    if (!prepared_) {
        return;
    }
    for (std::uint32_t c = 0; c < geometry_.channels; ++c) {
        Lane& lane = lanes_[c];
        for (auto* v : {&lane.slow_previous, &lane.slow_next, &lane.envelope_previous,
                        &lane.envelope_next, &lane.current, &lane.linked}) {
            std::fill(v->begin(), v->end(), 0.0f);
        }
        std::fill(lane.gain_published.begin(), lane.gain_published.end(), 1.0f);
        std::fill(lane.gain_work.begin(), lane.gain_work.end(), 1.0f);
    }
    envelope_mode_.reset();
}

std::span<const float> SpectralFrame::published_gain(std::size_t channel) const noexcept {
    if (!prepared_ || channel >= geometry_.channels) {
        return {};
    }
    return lanes_[channel].gain_published;
}

bool SpectralFrame::valid_inputs(std::span<const Channel> channels, const Parameters& parameters,
                                 const Arrays& arrays) const noexcept {
    if (channels.size() != geometry_.channels) {
        return false;
    }
    for (const Channel& channel : channels) {
        if (!valid_spectrum(channel.spectrum, bins_) ||
            !valid_weight_table(channel.sensitivity, bins_)) {
            return false;
        }
    }
    if (!valid_detection_mode(parameters.mode) || !in_unit_range(parameters.selectivity) ||
        !in_unit_range(parameters.link) || !non_negative_finite(parameters.depth_gain) ||
        !non_negative_finite(parameters.input_gain)) {
        return false;
    }
    for (std::size_t c = 0; c < channels.size(); ++c) {
        if (!in_unit_range(parameters.balance[c])) {
            return false;
        }
    }
    return valid_spatial_table(arrays.sharpness_filter, bins_) &&
           valid_spatial_table(arrays.selectivity_filter, bins_) &&
           valid_unit_table(arrays.attack_step, bins_) &&
           valid_unit_table(arrays.release_step, bins_) &&
           valid_weight_table(arrays.selectivity_profile, bins_) &&
           valid_weight_table(arrays.frequency_correction, bins_);
}

int SpectralFrame::process(std::span<const Channel> channels, const Parameters& parameters,
                           const Arrays& arrays, const Operators& operators) noexcept {
    if (!prepared_) {
        return result::not_prepared;
    }
    if (operators.magnitude == nullptr || operators.temporal_accumulate == nullptr) {
        return result::missing_operator;
    }
    if (!valid_inputs(channels, parameters, arrays)) {
        return result::invalid_inputs;
    }
    return run(channels, parameters, arrays, operators);
}

int SpectralFrame::process_validated(std::span<const Channel> channels,
                                     const Parameters& parameters, const Arrays& arrays,
                                     const Operators& operators) noexcept {
    if (!prepared_) {
        return result::not_prepared;
    }
    if (operators.magnitude == nullptr || operators.temporal_accumulate == nullptr) {
        return result::missing_operator;
    }
    return run(channels, parameters, arrays, operators);
}

int SpectralFrame::run(std::span<const Channel> channels, const Parameters& parameters,
                       const Arrays& arrays, const Operators& operators) noexcept {
    for (std::size_t c = 0; c < channels.size(); ++c) {
        if (const int r = measure_lane(c, channels[c], parameters, operators); r != result::ok) {
            return r;
        }
    }
    link_lanes(parameters);
    if (const int r = shape_lanes(channels, parameters, arrays, operators); r != result::ok) {
        return r;
    }
    for (std::size_t c = 0; c < channels.size(); ++c) {
        lanes_[c].swap_pairs();
    }
    envelope_mode_ = parameters.mode;
    return result::ok;
}

// Magnitude, averaging across bins, the floor below the frame peak and the
// slow average into slow_next.
VEYRA_WITH_AVX2_CLONE int SpectralFrame::measure_lane(std::size_t c, const Channel& channel, const Parameters& parameters,
                                const Operators& operators) noexcept {
    Lane& lane = lanes_[c];
    std::span<float> x(lane.current);
    if (!operators.magnitude(channel.spectrum, x, operators.context)) {
        return result::operator_failed;
    }
    const std::size_t n = bins_;
    if (!loops::all_non_negative_finite(x.data(), n)) {
        return result::non_finite_value;
    }

    // Each pass is a forward then a backward two-tap mean: the kernel
    // [1/4, 1/2, 1/4] inside the spectrum, with the ends kept one-sided.
    // The passes go two at a time between the lane's vector and the
    // scratch; when the result ends in the scratch, the vectors trade places.
    if (n >= 2 && geometry_.averaging_passes > 0) {
        float* from = x.data();
        float* to = averaging_scratch_.data();
        std::uint32_t left = geometry_.averaging_passes;
        for (; left >= 2; left -= 2) {
            loops::average_two_passes(from, to, n);
            std::swap(from, to);
        }
        if (left == 1) {
            loops::average_pass(from, to, n);
            std::swap(from, to);
        }
        if (from != x.data()) {
            lane.current.swap(averaging_scratch_);
            x = std::span<float>(lane.current);
        }
    }

    const float peak = loops::largest_value(x.data(), n);
    const float floor = std::max(peak, 0.0f) * std::exp((30.0f * parameters.selectivity - 90.0f) *
                                                        numeric::kNepersPerDecibel);
    float* const level = x.data();
    for (std::size_t k = 0; k < n; ++k) {
        level[k] = std::max(level[k], floor);
    }
    // slow_next = fma(1 - a, level, a * slow_previous)
    spectral::fused::scale_add(slow_one_minus_a_, x, slow_a_, lane.slow_previous, lane.slow_next);
    return result::ok;
}

// The link is applied with its square: 50 % link gives the average a 25 %
// share.
VEYRA_WITH_AVX2_CLONE void SpectralFrame::link_lanes(const Parameters& parameters) noexcept {
    if (geometry_.channels == 1) {
        std::copy(lanes_[0].slow_next.begin(), lanes_[0].slow_next.end(), lanes_[0].linked.begin());
        return;
    }
    const std::size_t n = bins_;
    for (std::size_t k = 0; k < n; ++k) {
        average_[k] = (lanes_[0].slow_next[k] + lanes_[1].slow_next[k]) * 0.5f;
    }
    const float w = parameters.link * parameters.link;
    const float keep = 1.0f - w;
    for (Lane& lane : lanes_) {
        // linked = fma(w, average, keep * slow_next)
        spectral::fused::scale_add(w, average_, keep, lane.slow_next, lane.linked);
    }
}

// Runs the same smoothing over the chosen vector of every lane, `runs`
// times in a row. With two lanes both recursions share one loop: each
// lane's arithmetic is unchanged, but the dependency chains overlap in the
// processor. `smoothing` is the table's refreshed chunked form, or null for
// a table it could not take, which the plain recursion then runs.
void SpectralFrame::smooth_lanes(ChunkedSmoothing* smoothing,
                                 std::span<const SpatialCoefficient> table,
                                 std::vector<float> Lane::*in, std::vector<float> Lane::*out,
                                 std::size_t lanes, int runs) noexcept {
    if (smoothing != nullptr) {
        if (lanes == 2) {
            smoothing->run_pair(lanes_[0].*in, lanes_[0].*out, lanes_[1].*in, lanes_[1].*out,
                                runs);
        } else {
            smoothing->run(lanes_[0].*in, lanes_[0].*out, runs);
        }
        return;
    }
    for (int run = 0; run < runs; ++run) {
        std::vector<float> Lane::*from = run == 0 ? in : out;
        if (lanes == 2) {
            forward_backward_pair(table, lanes_[0].*from, lanes_[0].*out, lanes_[1].*from,
                                  lanes_[1].*out);
        } else {
            forward_backward(table, lanes_[0].*from, lanes_[0].*out);
        }
    }
}

// Level, neighbourhood, excess, envelope and gain into each lane's work
// vectors. gain_work carries the level, then the excess, then the weighted
// envelope, and finally the gain. The lanes are shaped side by side, but a
// failure is reported as if they were shaped one after the other: lane 0's
// result comes first.
VEYRA_WITH_AVX2_CLONE int SpectralFrame::shape_lanes(std::span<const Channel> channels, const Parameters& parameters,
                               const Arrays& arrays, const Operators& operators) noexcept {
    const bool soft = parameters.mode == DetectionMode::soft;
    const bool restart = envelope_mode_ && *envelope_mode_ != parameters.mode;
    const std::size_t n = bins_;
    const std::size_t lanes = channels.size();

    const float scale = (1.0f / static_cast<float>(geometry_.window_length)) *
                        parameters.depth_gain * parameters.input_gain;
    for (std::size_t c = 0; c < lanes; ++c) {
        Lane& lane = lanes_[c];
        for (std::size_t k = 0; k < n; ++k) {
            lane.gain_work[k] = lane.linked[k] * scale;
        }
        if (soft) {
            spectral::math::log1p_array_float(lane.gain_work, lane.gain_work);
        }
    }

    // The tables rarely change between frames; when they have not, this is
    // a comparison with the copy kept in each chunked form.
    ChunkedSmoothing* const selectivity = selectivity_smoothing_.refresh(arrays.selectivity_filter)
                                              ? &selectivity_smoothing_
                                              : nullptr;
    ChunkedSmoothing* const sharpness =
        sharpness_smoothing_.refresh(arrays.sharpness_filter) ? &sharpness_smoothing_ : nullptr;

    // Soft mode smooths the neighbourhood twice: log levels are compressed,
    // so a wider neighbourhood is needed to keep a peak from raising it.
    smooth_lanes(selectivity, arrays.selectivity_filter, &Lane::gain_work, &Lane::neighbourhood,
                 lanes, soft ? 2 : 1);
    for (std::size_t c = 0; c < lanes; ++c) {
        Lane& lane = lanes_[c];
        for (std::size_t k = 0; k < n; ++k) {
            lane.gain_work[k] -= lane.neighbourhood[k];
        }
    }
    smooth_lanes(sharpness, arrays.sharpness_filter, &Lane::gain_work, &Lane::gain_work, lanes);

    if (const int r = envelope_lane(0, channels[0], soft, restart, arrays, operators);
        r != result::ok) {
        return r;
    }
    if (lanes == 2) {
        if (const int r = envelope_lane(1, channels[1], soft, restart, arrays, operators);
            r != result::ok) {
            // Lane 0 would have finished, and reported its own failure, first.
            smooth_lanes(sharpness, arrays.sharpness_filter, &Lane::gain_work, &Lane::gain_work, 1,
                         2);
            const int first = gain_lane(0, parameters);
            return first != result::ok ? first : r;
        }
    }
    smooth_lanes(sharpness, arrays.sharpness_filter, &Lane::gain_work, &Lane::gain_work, lanes,
                 2);
    for (std::size_t c = 0; c < lanes; ++c) {
        if (const int r = gain_lane(c, parameters); r != result::ok) {
            return r;
        }
    }
    return result::ok;
}

// The attack/release follower of the excess, then the envelope weighted by
// the sensitivity curve and the frequency correction.
VEYRA_WITH_AVX2_CLONE int SpectralFrame::envelope_lane(std::size_t c, const Channel& channel, bool soft, bool restart,
                                 const Arrays& arrays, const Operators& operators) noexcept {
    Lane& lane = lanes_[c];
    const std::size_t n = bins_;
    float* const work = lane.gain_work.data();
    const float* const profile = arrays.selectivity_profile.data();
    if (!soft) {
        for (std::size_t k = 0; k < n; ++k) {
            work[k] = std::pow(std::max(work[k], 0.0f), profile[k]);
        }
    }
    loops::follower_steps(work, restart ? nullptr : lane.envelope_previous.data(), rise_.data(),
                          fall_.data(), lane.envelope_next.data(), n, soft);
    if (!operators.temporal_accumulate(rise_, arrays.attack_step, lane.envelope_next,
                                       operators.context) ||
        !operators.temporal_accumulate(fall_, arrays.release_step, lane.envelope_next,
                                       operators.context)) {
        return result::operator_failed;
    }

    const float* const envelope = lane.envelope_next.data();
    const float* const sensitivity = channel.sensitivity.data();
    const float* const correction = arrays.frequency_correction.data();
    if (!loops::all_non_negative_finite(envelope, n)) {
        return result::non_finite_value;
    }
    if (!soft) {
        loops::weigh(envelope, sensitivity, correction, work, n);
        return result::ok;
    }

    // log1p((exp(u * profile) - 1) * sensitivity * correction)
    const bool beyond = loops::product_beyond(envelope, profile, work, n, kSoftExpLimit);
    spectral::math::exp_array_float(lane.gain_work, lane.gain_work);
    loops::weigh_excess(sensitivity, correction, work, n);
    spectral::math::log1p_array_float(lane.gain_work, lane.gain_work);
    if (beyond) {
        // Where exp(u * profile) leaves float range the direct form gives
        // inf or, with a zero weight, inf * 0 = NaN. There the -1 no longer
        // matters and log1p(e^a * w) = a + log(w) + log1p(e^-(a + log w)).
        for (std::size_t k = 0; k < n; ++k) {
            const float a = envelope[k] * profile[k];
            if (!(a > kSoftExpLimit)) continue;
            const float w = sensitivity[k] * correction[k];
            if (!(w > 0.0f)) {
                work[k] = 0.0f;
                continue;
            }
            const float l = a + std::log(w);
            work[k] = l > kLogOnePlusExpLinear ? l : std::log1p(std::exp(l));
        }
    }
    return result::ok;
}

// The smoothed weighted envelope to a gain of at most 1.
VEYRA_WITH_AVX2_CLONE int SpectralFrame::gain_lane(std::size_t c, const Parameters& parameters) noexcept {
    const bool soft = parameters.mode == DetectionMode::soft;
    float* const work = lanes_[c].gain_work.data();
    const std::size_t n = bins_;
    const float e = parameters.balance[c] * (soft ? -0.7f : -0.5f);
    if (soft) {
        // exp(work * e)
        loops::scale(e, work, n);
        spectral::math::exp_array_float(lanes_[c].gain_work, lanes_[c].gain_work);
    } else {
        for (std::size_t k = 0; k < n; ++k) {
            work[k] = std::pow(work[k] + 1.0f, e);
        }
    }
    return loops::all_non_negative_finite(work, n) ? result::ok : result::non_finite_value;
}

}  // namespace veyra::kest::frame
