// Speed of the reference and the fast transforms, with FFTW's single-precision real
// transforms measured in the same run as the yardstick, and the throughput of
// the windowed FFT stream at 48 kHz geometry.
//
// The pair timed is one forward plus one inverse transform of size n. Ours
// scales the inverse by 1/n, FFTW does not; the difference is one pass of n
// multiplies and does not change the picture.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "spectral/stream/windowed_fft_stream.h"
#include "spectral/transforms/fast_real_fft_plan.h"
#include "spectral/transforms/minimum_phase_plan.h"
#include "spectral/transforms/real_fft_plan.h"

namespace {

using veyra::spectral::transforms::FastRealFftPlan;
using veyra::spectral::transforms::RealFftPlan;
using veyra::spectral::transforms::Status;
using veyra::spectral::transforms::v2::MinimumPhasePlan;
namespace stream = veyra::spectral::stream;

// The seed alone fixes the samples, so pair and fftw_pair, which both use seed 1, transform
// identical input at each size and their times can be compared.
std::vector<float> noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x) v = dist(rng);
    return x;
}

// Works for a Plan with prepare, forward and inverse. Preparation and buffer allocation happen
// before the loop, so only the two transforms are timed.
template <typename Plan>
void pair(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Plan plan;
    if (plan.prepare(n) != Status::ok) {
        state.SkipWithError("prepare failed");
        return;
    }
    const std::vector<float> x = noise(n, 1);
    // A real transform of n samples has n/2 + 1 distinct bins, from 0 Hz to Nyquist inclusive:
    // 1025 for n = 2048.
    std::vector<std::complex<float>> bins(n / 2 + 1);
    std::vector<float> y(n);
    for (auto _ : state) {
        // The inverse reads the bins the forward has just written, and x is never modified, so
        // every iteration does the same work.
        Status a = plan.forward(x, bins);
        Status b = plan.inverse(bins, y);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
}

// Same measurement through FFTW's own buffers. A c2r plan may overwrite its input bins, which is
// harmless here because the forward transform refills them from time on each iteration.
void fftw_pair(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    float* time = fftwf_alloc_real(static_cast<std::size_t>(n));
    float* back = fftwf_alloc_real(static_cast<std::size_t>(n));
    fftwf_complex* bins = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, time, bins, FFTW_MEASURE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(n, bins, back, FFTW_MEASURE);
    const std::vector<float> x = noise(static_cast<std::size_t>(n), 1);
    std::copy(x.begin(), x.end(), time);  // planning with FFTW_MEASURE clobbers the buffers
    for (auto _ : state) {
        fftwf_execute(forward);
        fftwf_execute(inverse);
        benchmark::DoNotOptimize(back);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    // Memory from the fftwf_alloc functions has to go back through fftwf_free, not free or delete.
    fftwf_free(bins);
    fftwf_free(back);
    fftwf_free(time);
}

void minimum_phase(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    MinimumPhasePlan<float> plan;
    if (plan.prepare(n, n) != Status::ok) {
        state.SkipWithError("prepare failed");
        return;
    }
    std::vector<float> magnitude = noise(n / 2 + 1, 2);
    // The noise covers -1 to 1, and a magnitude cannot be negative, so the sign is folded away.
    for (float& m : magnitude) m = std::abs(m);
    std::vector<float> taper(n / 2);
    for (std::size_t j = 0; j < n / 2; ++j) {
        // Falling half cosine: 1 at j = 0, 0.5 at j = n/4, and just above 0 at the last entry,
        // because j stops one short of n/2.
        taper[j] = static_cast<float>(0.5 + 0.5 * std::cos(3.14159265358979 * double(j) / double(n / 2)));
    }
    std::vector<std::complex<float>> out(n / 2 + 1);
    for (auto _ : state) {
        Status s = plan.process(magnitude, taper, out);
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

// Leaves the frame as it is, so stream_identity times the stream's own work and no spectral
// processing. The context pointer is ignored, which is why prepare can be given nullptr.
bool identity(void*, const stream::SpectralFrame<float>&) { return true; }

// 48 kHz geometry: N = 2048, M = 4096, hop 512, stereo, blocks of 512.
void stream_identity(benchmark::State& state) {
    constexpr std::size_t n = 2048;
    constexpr std::size_t block = 512;
    stream::Config<float> config;
    config.channels = 2;
    config.window_length = n;
    config.fft_size = 4096;
    config.hop = 512;
    config.max_block = block;
    config.synthesis_gain = 1.0f / 2.0f;  // periodic Hann: mean 0.5, overlap 4
    config.window_mode = veyra::spectral::stream::WindowMode::analysis;
    std::vector<float> window(n);
    for (std::size_t j = 0; j < n; ++j) {
        // Dividing by n rather than n - 1 makes the window periodic. Copies shifted by the hop of
        // 512 then sum to a constant 4 * 0.5 = 2, which the synthesis gain of 1/2 brings back to
        // 1.
        window[j] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * 3.14159265358979 * double(j) / double(n)));
    }
    stream::WindowedFftStream<float> s;
    if (s.prepare(config, window, &identity, nullptr) != stream::Status::ok) {
        state.SkipWithError("prepare failed");
        return;
    }
    const std::vector<float> left = noise(block, 3);
    const std::vector<float> right = noise(block, 4);
    std::vector<float> out_left(block);
    std::vector<float> out_right(block);
    // These spans only view the vectors above, which must outlive the loop. The same pair is
    // passed for both input arguments of process_planar.
    const std::span<const float> in[2] = {left, right};
    const std::span<float> out[2] = {out_left, out_right};
    for (auto _ : state) {
        stream::Status status = s.process_planar(in, in, out, block);
        benchmark::DoNotOptimize(status);
        benchmark::ClobberMemory();
    }
    // Counts samples per channel, so a stereo block adds 512 items and not 1024.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(block));
    // Seconds of audio processed, which kIsRate divides by the elapsed time. One block lasts 512 /
    // 48000 = 10.67 ms, so a call taking 20 us would show about 533.
    state.counters["x_realtime_48k"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * block / 48000.0, benchmark::Counter::kIsRate);
}

// Powers of two from 2048 to 32768. The table loop in main walks the same range, so a size added
// only here would be timed but get no row.
void sizes(benchmark::internal::Benchmark* b) {
    for (int n = 1 << 11; n <= 1 << 15; n *= 2) b->Arg(n);
    b->Unit(benchmark::kNanosecond);
}

// These plain functions give the template instances short registered names. main looks results up
// by those names, so renaming one means changing its find call too.
void reference_pair(benchmark::State& state) { pair<RealFftPlan<float>>(state); }
void fast_pair(benchmark::State& state) { pair<FastRealFftPlan<float>>(state); }

BENCHMARK(reference_pair)->Apply(sizes);
BENCHMARK(fast_pair)->Apply(sizes);
BENCHMARK(fftw_pair)->Apply(sizes);
BENCHMARK(minimum_phase)->Apply(sizes);
BENCHMARK(stream_identity)->Unit(benchmark::kMicrosecond);

// Keeps each run's CPU time per iteration in ns, so the ratio table below is
// built from the very runs printed above it.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    // Called by the library as results come in. Aggregates such as mean and stddev, and runs that
    // ended in an error, are left out; a repeated run with the same name replaces the earlier
    // value.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                // The multiplier is the number of units per second, so this is 1 for nanoseconds
                // and 1e9 / 1e6 = 1000 for microseconds.
                const double to_ns = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
                ns[run.benchmark_name()] = run.GetAdjustedCPUTime() * to_ns;
            }
        }
        // The base class still has to be called, or the usual console lines would disappear.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ns;
};

}  // namespace

// Written out in place of BENCHMARK_MAIN so that the collecting reporter can be passed in and the
// table printed after the runs.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows, so whatever is left is a mistake on the
    // command line.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%8s %16s %14s %14s %10s %10s %14s\n", "n", "reference ns/pair", "fast ns/pair", "fftw ns/pair",
                "ref/fftw", "fast/fftw", "min-phase ns");
    for (int n = 1 << 11; n <= 1 << 15; n *= 2) {
        auto find = [&](const char* name) {
            // Rebuilds the library's name for a run with one argument, for example fast_pair/2048.
            char key[64];
            std::snprintf(key, sizeof key, "%s/%d", name, n);
            return reporter.ns.find(key);
        };
        const auto reference = find("reference_pair");
        const auto fast = find("fast_pair");
        const auto fftw = find("fftw_pair");
        const auto mp = find("minimum_phase");
        // A filtered run may leave out the slow reference; its columns are then 0.
        if (fast == reporter.ns.end() || fftw == reporter.ns.end()) continue;
        const double reference_ns = reference != reporter.ns.end() ? reference->second : 0.0;
        // Ratios above 1 mean slower than FFTW: 6000 ns against 4000 ns prints 1.50. A missing
        // minimum-phase run prints 0.
        std::printf("%8d %16.0f %14.0f %14.0f %10.2f %10.2f %14.0f\n", n, reference_ns, fast->second, fftw->second,
                    reference_ns / fftw->second, fast->second / fftw->second,
                    mp != reporter.ns.end() ? mp->second : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
