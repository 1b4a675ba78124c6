// Real-time factor of PreparedAudioCore::process_planar at the factory
// settings, for every quality the processor can select: seconds of 48 kHz
// audio processed per second of CPU time, in 512-sample blocks. The key is
// the input itself, as the processor passes it without a sidechain; the
// sidechain runs feed a separate key signal, which costs one more forward
// transform per channel and frame.
//
//   veyra_engine_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "design/engine_assets.h"
#include "params/parameter_catalogue.h"
#include "shell/processor/engine_setup.h"
#include "spectral/engine/prepared_audio_core.h"

namespace {

using namespace veyra::kest;
using Channels = std::vector<std::vector<float>>;

constexpr double rate = 48000.0;
constexpr std::size_t block = 512;
// One second of signal, which holds 93 whole blocks; the last 384 samples are not used.
constexpr std::size_t signal_length = 48000;

// One generator runs on from channel to channel, so the channels differ from each other, while the
// fixed seed makes every run see the same signal.
Channels white_noise(std::size_t channels, float amplitude, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-amplitude, amplitude);
    Channels out(channels, std::vector<float>(signal_length));
    for (auto& channel : out) {
        for (float& s : channel) {
            s = u(rng);
        }
    }
    return out;
}

// The processor's engine at the factory settings with the given quality.
bool prepare_factory_engine(engine_assets::EngineAssets& assets, composite::PreparedAudioCore& core,
                            unsigned oversample, unsigned resolution, std::size_t channels) {
    // Starts from the factory values and replaces only the two quality settings. The steps depend
    // on each other: the derived inputs prepare the assets, and the core is then configured from
    // the state and arrays those assets hold. A failure at any step returns false and the later
    // ones are not tried.
    RawState raw{};
    std::copy(factory_raw_state(), factory_raw_state() + kParameterCount, raw.begin());
    raw[param::kOversample] = static_cast<float>(oversample);
    raw[param::kResolution] = static_cast<float>(resolution);
    engine_setup::EngineInputs inputs;
    if (!engine_setup::derive_engine_inputs(raw, {rate, engine_setup::ProcessMode::realtime, channels, block},
                                            inputs)) {
        return false;
    }
    // One zero angle for each bin of the derived geometry, so the length follows the quality
    // chosen.
    const std::vector<float> angles(engine_setup::bin_count(inputs.geometry), 0.0f);
    if (assets.prepare(inputs.geometry, inputs.physical, inputs.nodes, angles) != engine_assets::Status::ok) {
        return false;
    }
    return core.prepare(engine_setup::core_configuration(*assets.state(), raw), assets.assets()) ==
           composite::Status::ok;
}

void run(benchmark::State& state, bool sidechain) {
    const auto oversample = static_cast<unsigned>(state.range(0));
    const auto resolution = static_cast<unsigned>(state.range(1));
    const auto channels = static_cast<std::size_t>(state.range(2));
    // Declared before the core, which is prepared from it, so the assets are destroyed after the
    // core.
    engine_assets::EngineAssets assets;
    composite::PreparedAudioCore core;
    if (!prepare_factory_engine(assets, core, oversample, resolution, channels)) {
        state.SkipWithError("prepare failed");
        return;
    }
    const Channels in = white_noise(channels, 0.25f, 1);
    // A second seed makes the key unrelated to the main signal. It is built in both cases but read
    // only in the sidechain runs.
    const Channels side = white_noise(channels, 0.25f, 2);
    Channels out(channels, std::vector<float>(block));
    // Room for two channels, so the channel count must be 1 or 2; a mono run passes only the first
    // span of each array.
    std::array<std::span<const float>, 2> main{};
    std::array<std::span<const float>, 2> key{};
    std::array<std::span<float>, 2> output{};
    for (std::size_t c = 0; c < channels; ++c) {
        // These spans stay valid through the loop because out is never resized. Every block is
        // given the same output memory.
        output[c] = out[c];
    }

    std::size_t at = 0;
    std::size_t processed = 0;
    for (auto _ : state) {
        for (std::size_t c = 0; c < channels; ++c) {
            main[c] = std::span<const float>(in[c]).subspan(at, block);
            // Without a sidechain the key is the very same memory as the main input, not an equal
            // copy. Handing over a copy would measure the sidechain case instead.
            key[c] = sidechain ? std::span<const float>(side[c]).subspan(at, block) : main[c];
        }
        const composite::Status s =
            core.process_planar({main.data(), channels}, {key.data(), channels}, {output.data(), channels}, block);
        // Returns before the counters and the label are set, so a failed run reports no speed.
        if (s != composite::Status::ok) {
            state.SkipWithError("process failed");
            return;
        }
        benchmark::DoNotOptimize(out[0].data());
        processed += block;
        // Moves on only if another whole block fits. From 46592 the next start is 47104, whose
        // block ends at 47616; from 47104 the one after would end at 48128, past the signal, so
        // reading starts again at 0.
        at = (at + block + block <= signal_length) ? at + block : 0;
    }
    // The seconds of audio are divided by the CPU time of the run: 1000 blocks are 10.67 s of
    // audio, and if they take 0.5 s the counter shows about 21.3.
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(processed) / rate, benchmark::Counter::kIsRate);
    // The arguments index these names directly and unchecked, so the ranges in all_qualities must
    // grow only together with the arrays.
    const std::array<const char*, 3> oversample_names{"1x", "2x", "4x"};
    const std::array<const char*, 4> resolution_names{"eco", "normal", "high", "ultra"};
    state.SetLabel(std::string(oversample_names[oversample]) + " " + resolution_names[resolution] +
                   (channels == 1 ? " mono" : " stereo") + (sidechain ? " sidechain" : ""));
}

void process_planar(benchmark::State& state) { run(state, false); }
void process_planar_sidechain(benchmark::State& state) { run(state, true); }

// Gives 3 x 4 x 2 = 24 argument sets for each benchmark. The order within a set must match both
// the range calls in run and the names given at registration.
void all_qualities(benchmark::internal::Benchmark* b) {
    for (int oversample = 0; oversample < 3; ++oversample) {
        for (int resolution = 0; resolution < 4; ++resolution) {
            for (int channels = 1; channels <= 2; ++channels) {
                b->Args({oversample, resolution, channels});
            }
        }
    }
}

BENCHMARK(process_planar)
    ->Apply(all_qualities)
    ->ArgNames({"oversample", "resolution", "channels"})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.3);
BENCHMARK(process_planar_sidechain)
    ->Apply(all_qualities)
    ->ArgNames({"oversample", "resolution", "channels"})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.3);

}  // namespace

BENCHMARK_MAIN();
