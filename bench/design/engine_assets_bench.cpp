// EngineAssets::rebuild runs on the audio thread whenever a shaping or node
// parameter changes, so its cost is a real-time cost. Factory settings at
// 48 kHz, frame 2048, overlap 4, for each oversampling choice, derived as
// the processor derives them.
#include "design/engine_assets.h"
#include "params/parameter_catalogue.h"
#include "shell/processor/engine_setup.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using namespace veyra::kest;
using engine_assets::EngineAssets;

void BM_RebuildFactory48k(benchmark::State& state) {
    RawState raw{};
    std::copy(factory_raw_state(), factory_raw_state() + kParameterCount, raw.begin());
    // The argument is the FFT size: 4096, 8192 or 16384 for Oversample 1x, 2x, 4x.
    const auto fft_size = state.range(0);
    raw[param::kOversample] = fft_size == 4096 ? 0.0f : fft_size == 8192 ? 1.0f : 2.0f;
    engine_setup::EngineInputs inputs;
    if (!engine_setup::derive_engine_inputs(raw, {48000.0, engine_setup::ProcessMode::realtime, 2, 512}, inputs)) {
        state.SkipWithError("set-up refused");
        return;
    }
    if (inputs.geometry.fft_size != static_cast<std::uint64_t>(fft_size)) {
        state.SkipWithError("no Oversample choice gives this FFT size");
        return;
    }
    const std::vector<float> angles(engine_setup::bin_count(inputs.geometry), 0.0f);

    EngineAssets assets;
    if (assets.prepare(inputs.geometry, inputs.physical, inputs.nodes, angles) != engine_assets::Status::ok) {
        state.SkipWithError("prepare failed");
        return;
    }
    for (auto _ : state) {
        const auto status = assets.rebuild(inputs.physical, inputs.nodes, angles);
        benchmark::DoNotOptimize(status);
    }
    // Share of one 512-sample block at 48 kHz (10.667 ms) spent per rebuild.
    state.counters["block_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * (512.0 / 48000.0),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_RebuildFactory48k)->Arg(4096)->Arg(8192)->Arg(16384)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
