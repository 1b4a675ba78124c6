#include "spectral/engine/spectral_frame.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "spectral/engine/log1p_float.h"
#include "spectral/engine/spatial_recursion.h"
#include "spectral/engine/table_rules.h"
#include "spectral/transforms/fused_multiply_add.h"

namespace veyra::kest::frame {
namespace {

constexpr std::size_t max_fft_size = 131072;
constexpr std::uint32_t max_overlap = 64;
constexpr std::uint32_t max_averaging_passes = 64;
// ln(10)/20: multiplies decibels into the exponent of a linear amplitude.
constexpr float db_to_exponent = 0.115129255f;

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

}  // namespace

void SpectralFrame::Lane::allocate(std::size_t bins) {
    for (auto* v : {&slow_previous, &slow_next, &envelope_previous, &envelope_next,
                    &gain_published, &gain_work, &current, &linked}) {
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
    std::vector<float> neighbourhood(bins, 0.0f);

    // The slow average keeps a per frame, so an old value has fallen to 10 %
    // after 50 ms of frames.
    const double rate = static_cast<double>(frame_rate(geometry));
    const float a = static_cast<float>(
        std::pow(static_cast<double>(0.1f), 1.0 / (rate * 50.0 * 0.001)));

    geometry_ = geometry;
    bins_ = bins;
    lanes_ = std::move(lanes);
    average_ = std::move(average);
    averaging_scratch_ = std::move(scratch);
    rise_ = std::move(rise);
    fall_ = std::move(fall);
    neighbourhood_ = std::move(neighbourhood);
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
    if (parameters.mode > 1 || !in_unit_range(parameters.selectivity) ||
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
    for (std::size_t c = 0; c < channels.size(); ++c) {
        if (const int r = measure_lane(c, channels[c], parameters, operators); r != result::ok) {
            return r;
        }
    }
    link_lanes(parameters);
    for (std::size_t c = 0; c < channels.size(); ++c) {
        if (const int r = shape_lane(c, channels[c], parameters, arrays, operators);
            r != result::ok) {
            return r;
        }
    }
    for (std::size_t c = 0; c < channels.size(); ++c) {
        lanes_[c].swap_pairs();
    }
    return result::ok;
}

// Magnitude, averaging across bins, the floor below the frame peak and the
// slow average into slow_next.
int SpectralFrame::measure_lane(std::size_t c, const Channel& channel,
                                const Parameters& parameters,
                                const Operators& operators) noexcept {
    Lane& lane = lanes_[c];
    std::span<float> x(lane.current);
    if (!operators.magnitude(channel.spectrum, x, operators.context)) {
        return result::operator_failed;
    }
    if (!std::all_of(x.begin(), x.end(), non_negative_finite)) {
        return result::non_finite_value;
    }

    // Each pass is a forward then a backward two-tap mean: the kernel
    // [1/4, 1/2, 1/4] inside the spectrum, with the ends kept one-sided.
    const std::size_t n = bins_;
    if (n >= 2) {
        std::span<float> y(averaging_scratch_);
        for (std::uint32_t pass = 0; pass < geometry_.averaging_passes; ++pass) {
            for (std::size_t k = 0; k + 1 < n; ++k) {
                y[k] = (x[k] + x[k + 1]) * 0.5f;
            }
            y[n - 1] = x[n - 1];
            x[0] = y[0];
            for (std::size_t k = 1; k < n; ++k) {
                x[k] = (y[k - 1] + y[k]) * 0.5f;
            }
        }
    }

    const float peak = *std::max_element(x.begin(), x.end());
    const float floor =
        std::max(peak, 0.0f) * std::exp((30.0f * parameters.selectivity - 90.0f) * db_to_exponent);
    for (std::size_t k = 0; k < n; ++k) {
        x[k] = std::max(x[k], floor);
    }
    // slow_next = fma(1 - a, level, a * slow_previous)
    spectral::fused::scale_add(slow_one_minus_a_, x, slow_a_, lane.slow_previous, lane.slow_next);
    return result::ok;
}

// The link is applied with its square: 50 % link gives the average a 25 %
// share.
void SpectralFrame::link_lanes(const Parameters& parameters) noexcept {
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

// Level, neighbourhood, excess, envelope and gain into the lane's work
// vectors. gain_work carries the level, then the excess, then the weighted
// envelope, and finally the gain.
int SpectralFrame::shape_lane(std::size_t c, const Channel& channel, const Parameters& parameters,
                              const Arrays& arrays, const Operators& operators) noexcept {
    Lane& lane = lanes_[c];
    const bool soft = parameters.mode == 0;
    const std::size_t n = bins_;
    std::span<float> work(lane.gain_work);

    const float scale = (1.0f / static_cast<float>(geometry_.window_length)) *
                        parameters.depth_gain * parameters.input_gain;
    for (std::size_t k = 0; k < n; ++k) {
        const float level = lane.linked[k] * scale;
        work[k] = soft ? log1p_float(level) : level;
    }

    // Soft mode smooths the neighbourhood twice: log levels are compressed,
    // so a wider neighbourhood is needed to keep a peak from raising it.
    std::span<float> neighbourhood(neighbourhood_);
    forward_backward(arrays.selectivity_filter, work, neighbourhood);
    if (soft) {
        forward_backward(arrays.selectivity_filter, neighbourhood, neighbourhood);
    }
    for (std::size_t k = 0; k < n; ++k) {
        work[k] -= neighbourhood[k];
    }
    forward_backward(arrays.sharpness_filter, work, work);

    for (std::size_t k = 0; k < n; ++k) {
        float x = std::max(work[k], 0.0f);
        if (!soft) {
            x = std::pow(x, arrays.selectivity_profile[k]);
        }
        const float previous = lane.envelope_previous[k];
        const float d = x - previous;
        rise_[k] = std::max(d, 0.0f);
        fall_[k] = std::min(d, 0.0f);
        lane.envelope_next[k] = previous;
    }
    if (!operators.temporal_accumulate(rise_, arrays.attack_step, lane.envelope_next,
                                       operators.context) ||
        !operators.temporal_accumulate(fall_, arrays.release_step, lane.envelope_next,
                                       operators.context)) {
        return result::operator_failed;
    }

    const std::span<const float> sensitivity = channel.sensitivity;
    for (std::size_t k = 0; k < n; ++k) {
        const float u = lane.envelope_next[k];
        if (!non_negative_finite(u)) {
            return result::non_finite_value;
        }
        if (soft) {
            work[k] = log1p_float((std::exp(u * arrays.selectivity_profile[k]) - 1.0f) *
                                 sensitivity[k] * arrays.frequency_correction[k]);
        } else {
            work[k] = u * sensitivity[k] * arrays.frequency_correction[k];
        }
    }
    forward_backward(arrays.sharpness_filter, work, work);
    forward_backward(arrays.sharpness_filter, work, work);

    const float e = parameters.balance[c] * (soft ? -0.7f : -0.5f);
    for (std::size_t k = 0; k < n; ++k) {
        const float gain = soft ? std::exp(work[k] * e) : std::pow(work[k] + 1.0f, e);
        if (!non_negative_finite(gain)) {
            return result::non_finite_value;
        }
        work[k] = gain;
    }
    return result::ok;
}

}  // namespace veyra::kest::frame
