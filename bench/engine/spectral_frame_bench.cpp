// Cost of one detector frame (SpectralFrame::process_validated) and of its
// zero-phase smoothing alone, on random spectra and smoothing tables of the
// kind the engine builds (poles 0.5 to 0.95), for the bin counts of the
// common qualities.
//
//   veyra_spectral_frame_bench

#include <benchmark/benchmark.h>

#include <complex>
#include <random>
#include <vector>

#include "spectral/engine/chunked_smoothing.h"
#include "spectral/engine/spatial_recursion.h"
#include "spectral/engine/spectral_frame.h"

namespace {

using namespace veyra::kest::frame;
using veyra::kest::DetectionMode;

// Each entry is made from one pole p as {1 - p, -p}: a pole of 0.8 gives {0.2, -0.8}. Needs at
// least one bin, since entry 0 is written without a check.
std::vector<SpatialCoefficient> smoothing_table(std::size_t bins, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pole(0.5f, 0.95f);
    std::vector<SpatialCoefficient> table(bins);
    // The same formula with a pole of 0, sign of the zero included, so the first bin takes nothing
    // from a neighbour.
    table[0] = {1.0f, -0.0f};
    for (std::size_t k = 1; k < bins; ++k) {
        const float p = pole(rng);
        table[k] = {1.0f - p, -p};
    }
    return table;
}

// Each caller passes its own seed, so arrays of equal length do not repeat one another, yet stay
// the same from run to run.
std::vector<float> uniform(std::size_t bins, float low, float high, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(low, high);
    std::vector<float> v(bins);
    for (float& x : v) {
        x = u(rng);
    }
    return v;
}

// args: fft size, channels, mode (0 soft, 1 hard), averaging passes
void frame_process(benchmark::State& state) {
    const auto fft_size = static_cast<std::size_t>(state.range(0));
    const auto channels = static_cast<std::uint32_t>(state.range(1));
    // A real transform has half its size plus one distinct bins: 4096 gives 2049 and 16384 gives
    // 8193.
    const std::size_t bins = fft_size / 2 + 1;
    SpectralFrame frame;
    // The frame has to be prepared with the geometry before the loop, and every array passed later
    // is sized from the same bin count.
    frame.prepare(Geometry{48000.0, fft_size, fft_size, 4, channels,
                           static_cast<std::uint32_t>(state.range(3))});
    const auto sharpness = smoothing_table(bins, 1);
    const auto selectivity = smoothing_table(bins, 2);
    const auto attack = uniform(bins, 0.1f, 0.9f, 3);
    const auto release = uniform(bins, 0.01f, 0.2f, 4);
    const auto profile = uniform(bins, 0.5f, 2.0f, 5);
    const auto correction = uniform(bins, 0.5f, 1.5f, 6);
    const auto sensitivity = uniform(bins, 0.0f, 2.0f, 7);
    const Arrays arrays{sharpness, selectivity, attack, release, profile, correction};
    // Eight different spectra are taken in turn so that successive frames do not see the same
    // input. Seeds 10 to 17 and 30 to 37 keep real and imaginary parts apart from each other and
    // from the tables above.
    std::vector<std::vector<std::complex<float>>> spectra(8);
    for (std::size_t s = 0; s < spectra.size(); ++s) {
        const auto re = uniform(bins, -100.0f, 100.0f, 10 + static_cast<unsigned>(s));
        const auto im = uniform(bins, -100.0f, 100.0f, 30 + static_cast<unsigned>(s));
        for (std::size_t k = 0; k < bins; ++k) {
            spectra[s].emplace_back(re[k], im[k]);
        }
    }
    Parameters p{};
    p.mode = state.range(2) == 0 ? DetectionMode::soft : DetectionMode::hard;
    p.selectivity = 0.5f;
    p.link = 0.5f;
    p.depth_gain = 2.0f;
    p.input_gain = 1.0f;
    p.balance = {1.0f, 0.8f};
    const Operators operators = ScalarMathOperators::operators();
    std::size_t at = 0;
    for (auto _ : state) {
        // The second channel reads the spectrum after the first one's, wrapping from 7 to 0, so
        // the two never get equal input. Both entries are built in every case, but a mono run
        // passes only the first.
        const Channel inputs[2] = {{spectra[at], sensitivity}, {spectra[(at + 1) % 8], sensitivity}};
        if (frame.process_validated({inputs, channels}, p, arrays, operators) != result::ok) {
            state.SkipWithError("process failed");
            return;
        }
        benchmark::DoNotOptimize(frame.published_gain(0).data());
        at = (at + 1) % 8;
    }
}

// Eight combinations in all. The averaging passes are tied to the transform size, 2 for 4096 and 8
// for 16384, and are not varied on their own.
void frame_shapes(benchmark::internal::Benchmark* b) {
    for (int fft : {4096, 16384}) {
        for (int channels : {1, 2}) {
            for (int mode : {0, 1}) {
                b->Args({fft, channels, mode, fft == 4096 ? 2 : 8});
            }
        }
    }
}

BENCHMARK(frame_process)
    ->Apply(frame_shapes)
    ->ArgNames({"fft", "channels", "hard", "passes"})
    ->Unit(benchmark::kMicrosecond);

void serial_smoothing(benchmark::State& state) {
    const auto bins = static_cast<std::size_t>(state.range(0));
    const auto table = smoothing_table(bins, 1);
    auto x = uniform(bins, 0.0f, 1.0f, 2);
    for (auto _ : state) {
        // Works in place, so each iteration smooths the result of the one before; only the first
        // sees the random row.
        forward_backward(table, x, x);
        benchmark::DoNotOptimize(x.data());
    }
}

void chunked_smoothing(benchmark::State& state) {
    const auto bins = static_cast<std::size_t>(state.range(0));
    const auto table = smoothing_table(bins, 1);
    auto x = uniform(bins, 0.0f, 1.0f, 2);
    auto y = uniform(bins, 0.0f, 1.0f, 3);
    ChunkedSmoothing smoothing;
    smoothing.prepare(bins);
    for (auto _ : state) {
        // Refreshing from the table is timed together with the smoothing, whereas the serial
        // version takes the table directly.
        smoothing.refresh(table);
        const auto runs = static_cast<int>(state.range(2));
        // With two lanes one call smooths two separate rows, so halve that time to compare it with
        // a single lane or with the serial version.
        if (state.range(1) == 2) {
            smoothing.run_pair(x, x, y, y, runs);
        } else {
            smoothing.run(x, x, runs);
        }
        benchmark::DoNotOptimize(x.data());
    }
}

// The two lengths are the bin counts of the 4096 and 16384 transforms used above, which lets these
// times be set against the whole frame's.
BENCHMARK(serial_smoothing)->Arg(2049)->Arg(8193)->Unit(benchmark::kMicrosecond);
BENCHMARK(chunked_smoothing)
    ->ArgsProduct({{2049, 8193}, {1, 2}, {1, 2}})
    ->ArgNames({"bins", "lanes", "runs"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
