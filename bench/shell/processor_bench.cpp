// The processor as a host drives it, through the built bundle: 48 kHz
// stereo, 512-sample blocks, for each of the 12 real-time qualities.
//   x_realtime   seconds of audio per second of wall time
//   worst_block  the slowest single block as a fraction of its 10.7 ms
//
//   veyra_processor_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <string>

#include "params/parameter_catalogue.h"
#include "shell/protocol/message_ids.h"
#include "tools/harness/plugin_instance.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace veyra::kest;

constexpr double kRate = 48000.0;
constexpr int32 kBlock = 512;

void processor(benchmark::State& state) {
    const auto oversample = static_cast<float>(state.range(0));
    const auto resolution = static_cast<float>(state.range(1));
    // The false tells the smart pointer to take over the reference a new object starts with
    // instead of adding another, which would keep the host context alive for good. The module is
    // declared before the instance so that it outlasts it.
    auto module = veyra::harness::PluginModule::load(
        VEYRA_PLUGIN_BINARY, IPtr<veyra::harness::HostContext>(new veyra::harness::HostContext, false));
    auto instance = veyra::harness::PluginInstance::create(module);
    // The value travels as the bit pattern of the float inside an integer attribute, so it arrives
    // exactly: 1.0 is sent as 1065353216.
    const auto edit = [&](std::size_t index, float raw) {
        return instance->sendToProcessor(
            kRawEditMessage, {{kAttrIndex, static_cast<std::int64_t>(index)},
                              {kAttrRawBits, static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(raw))}});
    };
    // Edits before set-up are drained by it, so the engine is prepared once.
    if (edit(param::kOversample, oversample) != kResultOk || edit(param::kResolution, resolution) != kResultOk ||
        instance->setupProcessing({kRealtime, kSample32, kBlock, kRate}) != kResultOk ||
        instance->setActive(true) != kResultOk || instance->setProcessing(true) != kResultOk) {
        // Reached at the first call that does not succeed; the calls after it in the chain are
        // then not made.
        state.SkipWithError("set-up refused");
        return;
    }
    // A steady programme: two tones over noise, different per channel.
    std::uint32_t seed = 1;
    // Counts samples across blocks, so the tones run on without a jump at block edges.
    double phase = 0.0;
    const auto fill = [&] {
        for (int32 ch = 0; ch < 2; ++ch) {
            auto samples = instance->input(0, ch);
            for (int32 i = 0; i < kBlock; ++i) {
                // Unsigned arithmetic wraps at 32 bits, which this generator relies on. Both
                // channels draw from the one seed, so their noise differs.
                seed = seed * 1664525u + 1013904223u;
                const double t = phase + i;
                // The top 24 bits of the seed divided by 8388608 lie from 0 to just under 2, and
                // taking 1 away centres them on zero. Tones reach at most 0.45 and noise 0.05, so
                // the signal stays within 0.5.
                samples[static_cast<std::size_t>(i)] =
                    0.3f * static_cast<float>(std::sin(0.06 * t + ch) + 0.5 * std::sin(0.37 * t)) +
                    0.05f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
            }
        }
        phase += kBlock;
    };

    double worst = 0.0;
    std::int64_t blocks = 0;
    for (auto _ : state) {
        // Making the signal is kept out of the benchmark's time; only the processing of the block
        // should count.
        state.PauseTiming();
        fill();
        state.ResumeTiming();
        // A separate clock around the call is needed because the benchmark's own timer yields
        // totals, not the time of the slowest block.
        const auto start = std::chrono::steady_clock::now();
        const tresult result = instance->process(kBlock);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (result != kResultOk) {
            state.SkipWithError("block refused");
            return;
        }
        benchmark::DoNotOptimize(instance->output(0, 0).data());
        worst = std::max(worst, took.count());
        ++blocks;
    }
    const double blockSeconds = kBlock / kRate;
    // Registered with UseRealTime, so the rate is taken over wall time: 1000 blocks hold 10.67 s
    // of audio, and processing them in 1 s shows as 10.67.
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(blocks) * blockSeconds, benchmark::Counter::kIsRate);
    // A slowest block of 2.13 ms gives 0.2; above 1 a block took longer than the audio it holds.
    state.counters["worst_block"] = worst / blockSeconds;
    const std::array<const char*, 3> oversampleNames{"x2", "x4", "x8"};
    const std::array<const char*, 4> resolutionNames{"overlap 2", "overlap 4", "overlap 8", "overlap 16"};
    state.SetLabel(std::string(oversampleNames[static_cast<std::size_t>(state.range(0))]) + " " +
                   resolutionNames[static_cast<std::size_t>(state.range(1))]);
}

// The 3 x 4 pairs also index the name arrays in processor, so both ranges must stay within those
// arrays.
void allQualities(benchmark::internal::Benchmark* b) {
    for (int oversample = 0; oversample < 3; ++oversample)
        for (int resolution = 0; resolution < 4; ++resolution) b->Args({oversample, resolution});
}

BENCHMARK(processor)
    ->Apply(allQualities)
    ->ArgNames({"oversample", "resolution"})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
