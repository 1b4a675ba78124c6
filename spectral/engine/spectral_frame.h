#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "spectral/engine/chunked_smoothing.h"
#include "spectral/engine/frame_operators.h"
#include "spectral/engine/frame_records.h"

namespace veyra::kest::frame {

// The resonance detector. Once per analysis frame it turns the key spectrum of
// each channel into a gain per bin in (0, 1] that falls where a bin stands
// out above its spectral neighbourhood, over time:
//   1. magnitude, light averaging across bins, a floor below the frame peak,
//      and a 50 ms slow average;
//   2. the squared stereo link of the slow averages;
//   3. the excess of the level over its low-passed neighbourhood;
//   4. an attack/release follower of that excess;
//   5. the weighted envelope mapped to a gain (soft: log domain, hard: linear).
// It never touches audio or the spectra it is given.
//
// `prepare` allocates (host thread); `reset` and `process` run on the audio
// thread and allocate nothing. Each history vector is a pair written on the
// "next" side and exchanged only when a frame succeeds, so a failed frame
// leaves the previous gains and history in force.
class SpectralFrame {
public:
    // Throws std::invalid_argument("invalid spectral frame geometry") when a
    // geometry rule fails; otherwise allocates, derives the slow-average
    // coefficient and resets.
    void prepare(const Geometry& geometry);

    // Silence history and unity published gain.
    void reset() noexcept;

    bool valid_inputs(std::span<const Channel> channels, const Parameters& parameters,
                      const Arrays& arrays) const noexcept;

    // Returns one of the codes in frame::result.
    int process(std::span<const Channel> channels, const Parameters& parameters,
                const Arrays& arrays, const Operators& operators) noexcept;

    // `process` without `valid_inputs`, for a caller that has established
    // all of it already: the composite core checks its own copies of the
    // tables, curves and parameters whenever they change, and takes spectra
    // of the prepared length that the stream has found finite. Inputs that
    // `valid_inputs` would refuse are not allowed here.
    int process_validated(std::span<const Channel> channels, const Parameters& parameters,
                          const Arrays& arrays, const Operators& operators) noexcept;

    bool prepared() const noexcept { return prepared_; }
    std::size_t bins() const noexcept { return bins_; }
    const Geometry& geometry() const noexcept { return geometry_; }
    float slow_coefficient() const noexcept { return slow_a_; }

    // The gains of the last successful frame for lane `channel` (bins
    // floats); empty for an unused lane.
    std::span<const float> published_gain(std::size_t channel) const noexcept;

private:
    struct Lane {
        std::vector<float> slow_previous;
        std::vector<float> slow_next;
        std::vector<float> envelope_previous;
        std::vector<float> envelope_next;
        std::vector<float> gain_published;
        std::vector<float> gain_work;
        std::vector<float> current;
        std::vector<float> linked;
        std::vector<float> neighbourhood;

        void allocate(std::size_t bins);
        void swap_pairs() noexcept;
    };

    int run(std::span<const Channel> channels, const Parameters& parameters, const Arrays& arrays,
            const Operators& operators) noexcept;
    int measure_lane(std::size_t c, const Channel& channel, const Parameters& parameters,
                     const Operators& operators) noexcept;
    void link_lanes(const Parameters& parameters) noexcept;
    int shape_lanes(std::span<const Channel> channels, const Parameters& parameters,
                    const Arrays& arrays, const Operators& operators) noexcept;
    int envelope_lane(std::size_t c, const Channel& channel, bool soft, bool restart,
                      const Arrays& arrays, const Operators& operators) noexcept;
    int gain_lane(std::size_t c, const Parameters& parameters) noexcept;
    void smooth_lanes(ChunkedSmoothing* smoothing, std::span<const SpatialCoefficient> table,
                      std::vector<float> Lane::*in, std::vector<float> Lane::*out,
                      std::size_t lanes, int runs = 1) noexcept;

    Geometry geometry_{};
    std::size_t bins_ = 0;
    bool prepared_ = false;
    float slow_a_ = 0.0f;
    float slow_one_minus_a_ = 0.0f;
    std::array<Lane, 2> lanes_;
    std::vector<float> average_;
    std::vector<float> averaging_scratch_;
    std::vector<float> rise_;
    std::vector<float> fall_;
    // The two smoothing tables in the vector-friendly form, rebuilt only
    // when a table's content changes.
    ChunkedSmoothing sharpness_smoothing_;
    ChunkedSmoothing selectivity_smoothing_;
    // The mode the envelopes were last built in. Soft envelopes hold
    // log-compressed levels and hard ones linear levels, so after a switch
    // the old envelope means nothing and the follower starts from zero.
    std::optional<DetectionMode> envelope_mode_;
};

}  // namespace veyra::kest::frame
