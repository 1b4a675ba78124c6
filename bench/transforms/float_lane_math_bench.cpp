// Cost of the float-lane exp, log, log1p and sincos over one spectral frame's
// 2049 bins, with inputs drawn from the ranges the detector and the
// minimum-phase step hand them, so every run takes the lanes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <span>
#include <vector>

#include "spectral/transforms/float_lane_math.h"

namespace {

namespace math = veyra::spectral::math;

constexpr std::size_t bins = 2049;

// Uniform in [low, high), or 2^uniform when by_exponent.
std::vector<float> inputs(float low, float high, bool by_exponent) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(low, high);
    std::vector<float> x(bins);
    for (float& v : x) v = by_exponent ? std::exp2(dist(rng)) : dist(rng);
    return x;
}

template <void (*function)(std::span<const float>, std::span<float>) noexcept>
void unary(benchmark::State& state, std::vector<float> x) {
    std::vector<float> out(x.size());
    for (auto _ : state) {
        function(x, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * x.size()));
}

void exp(benchmark::State& state) { unary<math::exp_array_float>(state, inputs(-20.0f, 4.0f, false)); }
void log(benchmark::State& state) { unary<math::log_array_float>(state, inputs(-40.0f, 20.0f, true)); }
void log1p(benchmark::State& state) { unary<math::log1p_array_float>(state, inputs(-30.0f, 10.0f, true)); }

void sincos(benchmark::State& state) {
    const std::vector<float> x = inputs(-12.0f, 12.0f, false);
    std::vector<float> sine(x.size()), cosine(x.size());
    for (auto _ : state) {
        math::sincos_array_float(x, sine, cosine);
        benchmark::DoNotOptimize(sine.data());
        benchmark::DoNotOptimize(cosine.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * x.size()));
}

}  // namespace

BENCHMARK(exp);
BENCHMARK(log);
BENCHMARK(log1p);
BENCHMARK(sincos);

BENCHMARK_MAIN();
