// EngineAssets::rebuild runs on the audio thread whenever a shaping or node
// parameter changes, so its cost is a real-time cost. Factory settings at
// 48 kHz, frame 2048, overlap 4, for each oversampling choice.
#include "design/control_transform.h"
#include "design/engine_assets.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using namespace veyra::kest;
using engine_assets::EngineAssets;

void BM_RebuildFactory48k(benchmark::State& state) {
    const auto fft_size = static_cast<std::uint64_t>(state.range(0));
    const std::uint64_t bins = fft_size / 2 + 1;
    const engine_assets::Geometry geometry{
        48000.0, 2048, fft_size, 512, 4, static_cast<float>(bins), 4,
        static_cast<std::int32_t>(fft_size / 2048), 2, 512, 0};

    primitives::CoreControlScalars core{};
    primitives::transform_display_controls({3, 4.6f, 3.6f, 1, 0, 100}, core);
    const engine_assets::PhysicalControls physical{
        core.threshold, core.sharpness, core.selectivity, core.attack, core.release, 0, 1.0f,
        1.0f,           {1.0f, 1.0f},   core.mix,         1.0f,        false};
    const engine_assets::Nodes nodes{{{true, 5, 450, 0, 0.707f, 0.5f},
                                      {true, 8, 1000, 0, 1, 0.5f},
                                      {true, 8, 2500, 0, 1, 0.5f},
                                      {true, 8, 5000, 6, 1, 0.5f},
                                      {true, 8, 8000, 0, 1, 0.5f},
                                      {true, 1, 16000, 0, 0.707f, 0.5f}}};
    const std::vector<float> angles(bins, 0.0f);

    EngineAssets assets;
    if (assets.prepare(geometry, physical, nodes, angles) != engine_assets::Status::ok) {
        state.SkipWithError("prepare failed");
        return;
    }
    for (auto _ : state) {
        const auto status = assets.rebuild(physical, nodes, angles);
        benchmark::DoNotOptimize(status);
    }
    // Share of one 512-sample block at 48 kHz (10.667 ms) spent per rebuild.
    state.counters["block_share"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * (512.0 / 48000.0),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_RebuildFactory48k)->Arg(4096)->Arg(8192)->Arg(16384)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
