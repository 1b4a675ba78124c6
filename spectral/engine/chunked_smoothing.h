#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "spectral/engine/frame_records.h"

namespace veyra::kest::frame {

// The zero-phase smoothing of `forward_backward`, with its serial recursion
// split so that it runs in vector lanes. The bins are cut into `chunks`
// equal runs; the recursion runs in all of them at once, each from a zero
// start, in a transposed layout where one row holds one bin of every chunk.
// What a chunk would have carried in from the previous one is added
// afterwards: the true carry times the product of the poles (-feedback)
// from the chunk's start up to the bin. The results equal the serial
// recursion's within float rounding. The chunk count is fixed and no step
// is fused, so every processor gives the same bits.
//
// The transposed coefficients and the pole products depend only on the
// table. `refresh` rebuilds them when the table's content differs from the
// copy kept at the last build, which is a plain comparison in the usual
// case of an unchanged table. `prepare` allocates; everything else is
// real-time safe.
class ChunkedSmoothing {
public:
    static constexpr std::size_t chunks = 16;

    // Sizes every buffer for `bins` bins and forgets the table.
    void prepare(std::size_t bins);

    // Makes the derived coefficients those of `table`. False, and no
    // change, when the table does not have the prepared length.
    bool refresh(std::span<const SpatialCoefficient> table) noexcept;

    // `runs` (1 or 2) forward-backward runs with the refreshed table, each
    // on the result of the one before; two have the bits of two calls, but
    // skip the layout change between them. `in` may be `out`; both have the
    // prepared length.
    void run(std::span<const float> in, std::span<float> out, int runs = 1) noexcept;

    // The same on two vectors side by side. Each lane's bits are those of
    // `run`. Each `in` may be its own `out`; the lanes must not overlap.
    void run_pair(std::span<const float> in0, std::span<float> out0, std::span<const float> in1,
                  std::span<float> out1, int runs = 1) noexcept;

    bool ready() const noexcept { return built_; }
    std::size_t bins() const noexcept { return bins_; }

private:
    void build() noexcept;

    std::size_t bins_ = 0;
    std::size_t rows_ = 0;
    bool built_ = false;
    std::vector<SpatialCoefficient> kept_;
    // Row-major [rows][chunks]: the forward and backward gain and feedback
    // per bin, and the pole products that carry a chunk's start value in.
    std::vector<float> forward_gain_;
    std::vector<float> forward_feedback_;
    std::vector<float> forward_reach_;
    std::vector<float> backward_gain_;
    std::vector<float> backward_feedback_;
    std::vector<float> backward_reach_;
    std::vector<float> work0_;
    std::vector<float> work1_;
    std::vector<float> spare0_;
    std::vector<float> spare1_;
};

}  // namespace veyra::kest::frame
