// Real-time factor of PreparedAudioCore::process_planar at the factory
// settings, for every quality the processor can select: seconds of 48 kHz
// audio processed per second of CPU time, in 512-sample blocks. The key is
// the input itself, as the processor passes it without a sidechain; the
// sidechain runs feed a separate key signal, which costs one more forward
// transform per channel and frame.
//
//   veyra_engine_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <array>
#include <span>
#include <string>
#include <vector>

#include "support/core_runner.h"
#include "support/factory_engine.h"

namespace {

using namespace veyra::kest;

constexpr double rate = 48000.0;
constexpr std::size_t block = 512;
constexpr std::size_t signal_length = 48000;

void run(benchmark::State& state, bool sidechain) {
    const auto oversample = static_cast<unsigned>(state.range(0));
    const auto resolution = static_cast<unsigned>(state.range(1));
    const auto channels = static_cast<std::size_t>(state.range(2));
    testing::FactoryEngine engine(
        testing::EngineQuality{rate, 2048, oversample, resolution, channels, block});
    composite::PreparedAudioCore core;
    if (core.prepare(engine.configuration(), engine.assets.assets()) != composite::Status::ok) {
        state.SkipWithError("prepare failed");
        return;
    }
    const testing::Channels in = testing::white_noise(channels, signal_length, 0.25f, 1);
    const testing::Channels side = testing::white_noise(channels, signal_length, 0.25f, 2);
    testing::Channels out(channels, std::vector<float>(block));
    std::array<std::span<const float>, 2> main{};
    std::array<std::span<const float>, 2> key{};
    std::array<std::span<float>, 2> output{};
    for (std::size_t c = 0; c < channels; ++c) {
        output[c] = out[c];
    }

    std::size_t at = 0;
    std::size_t processed = 0;
    for (auto _ : state) {
        for (std::size_t c = 0; c < channels; ++c) {
            main[c] = std::span<const float>(in[c]).subspan(at, block);
            key[c] = sidechain ? std::span<const float>(side[c]).subspan(at, block) : main[c];
        }
        const composite::Status s = core.process_planar({main.data(), channels},
                                                        {key.data(), channels},
                                                        {output.data(), channels}, block);
        if (s != composite::Status::ok) {
            state.SkipWithError("process failed");
            return;
        }
        benchmark::DoNotOptimize(out[0].data());
        processed += block;
        at = (at + block + block <= signal_length) ? at + block : 0;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(processed) / rate, benchmark::Counter::kIsRate);
    const std::array<const char*, 3> oversample_names{"1x", "2x", "4x"};
    const std::array<const char*, 4> resolution_names{"eco", "normal", "high", "ultra"};
    state.SetLabel(std::string(oversample_names[oversample]) + " " +
                   resolution_names[resolution] + (channels == 1 ? " mono" : " stereo") +
                   (sidechain ? " sidechain" : ""));
}

void process_planar(benchmark::State& state) { run(state, false); }
void process_planar_sidechain(benchmark::State& state) { run(state, true); }

void all_qualities(benchmark::internal::Benchmark* b) {
    for (int oversample = 0; oversample < 3; ++oversample) {
        for (int resolution = 0; resolution < 4; ++resolution) {
            for (int channels = 1; channels <= 2; ++channels) {
                b->Args({oversample, resolution, channels});
            }
        }
    }
}

BENCHMARK(process_planar)->Apply(all_qualities)->ArgNames({"oversample", "resolution", "channels"})
    ->Unit(benchmark::kMicrosecond)->MinTime(0.3);
BENCHMARK(process_planar_sidechain)->Apply(all_qualities)
    ->ArgNames({"oversample", "resolution", "channels"})->Unit(benchmark::kMicrosecond)->MinTime(0.3);

}  // namespace

BENCHMARK_MAIN();
