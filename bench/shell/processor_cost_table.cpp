// What the whole processor costs against the transforms it cannot avoid,
// for each of the 12 real-time qualities, in one run on one core: 48 kHz
// stereo in 512-sample blocks through the built bundle, beside FFTW doing
// seven single-precision real transforms of the setting's size per frame
// and channel (two analyses, one resynthesis, four for the minimum-phase
// filter) at the setting's frame rate.
//
//   realtime  seconds of audio per second of processing
//   fft only  the same for the seven FFTW transforms alone
//   ratio     fft only / realtime: how many times the transforms' cost the
//             processor takes (the goal is at most 2)
//   worst, p99  the slowest and the 99th-percentile block against the mean
//             of the blocks holding the same number of frames (blocks
//             without a frame are left out: a hop longer than the block
//             leaves every other block empty), the smallest over the rounds:
//             a spike that the code causes comes back in every round, one
//             that the machine causes does not
//   any       the slowest block of any round, for comparison
//   cpu worst, cpu p99  the same two figures from the thread's own CPU time
//             per block, which leaves out the time other threads ran in its
//             place (interrupts that land inside a block still count): where
//             only the wall-clock figures spike, another process took the
//             time, not the code
//
// Then the block in which an Oversample and Resolution change re-prepares
// the engine, against the block's own duration.
//
// Each figure is the best of a few rounds, processor and FFTW alternating,
// so that load from elsewhere on the machine touches both alike.
//
//   veyra_processor_cost_bench [seconds of audio per round, default 2] [quality, e.g. 1x/normal]
//
// Naming a quality measures only that row and skips the re-preparing block,
// which keeps a profiler's view on one setting.

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "params/parameter_catalogue.h"
#include "shell/protocol/message_ids.h"
#include "tools/harness/plugin_instance.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace veyra::kest;
using Clock = std::chrono::steady_clock;

constexpr double kRate = 48000.0;
constexpr int32 kBlock = 512;
constexpr int kChannels = 2;
constexpr std::size_t kFrameLength = 2048;
constexpr int kRounds = 5;
constexpr std::array<const char*, 3> kOversampleNames{"1x", "2x", "4x"};
constexpr std::array<const char*, 4> kResolutionNames{"eco", "normal", "high", "ultra"};
constexpr std::array<std::size_t, 4> kOverlaps{2, 4, 8, 16};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Two tones over noise, different per channel, long enough for every round.
std::vector<std::vector<float>> programme(std::size_t frames) {
    std::vector<std::vector<float>> signal(kChannels, std::vector<float>(frames));
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < frames; ++i) {
        for (int ch = 0; ch < kChannels; ++ch) {
            seed = seed * 1664525u + 1013904223u;
            const double t = static_cast<double>(i);
            signal[static_cast<std::size_t>(ch)][i] =
                0.3f * static_cast<float>(std::sin(0.06 * t + ch) + 0.5 * std::sin(0.37 * t)) +
                0.05f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
    }
    return signal;
}

struct Plugin {
    std::shared_ptr<veyra::harness::PluginModule> module;
    std::unique_ptr<veyra::harness::PluginInstance> instance;

    bool edit(std::size_t index, float raw) {
        return instance->sendToProcessor(
                   kRawEditMessage,
                   {{kAttrIndex, static_cast<std::int64_t>(index)},
                    {kAttrRawBits, static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(raw))}}) == kResultOk;
    }
};

// Edits before set-up are drained by it, so the engine is prepared once.
Plugin start(int oversample, int resolution) {
    Plugin p;
    p.module = veyra::harness::PluginModule::load(
        VEYRA_PLUGIN_BINARY, IPtr<veyra::harness::HostContext>(new veyra::harness::HostContext, false));
    p.instance = veyra::harness::PluginInstance::create(p.module);
    if (!p.edit(param::kOversample, static_cast<float>(oversample)) ||
        !p.edit(param::kResolution, static_cast<float>(resolution)) ||
        p.instance->setupProcessing({kRealtime, kSample32, kBlock, kRate}) != kResultOk ||
        p.instance->setActive(true) != kResultOk || p.instance->setProcessing(true) != kResultOk) {
        std::fprintf(stderr, "set-up refused\n");
        std::exit(1);
    }
    return p;
}

struct BlockTime {
    double wall = 0;
    double cpu = 0;
};

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Feeds block `index` of the programme and times its process call.
BlockTime processBlock(Plugin& p, const std::vector<std::vector<float>>& signal, std::size_t index) {
    const std::size_t offset = (index * kBlock) % (signal[0].size() - kBlock);
    for (int ch = 0; ch < kChannels; ++ch) {
        const auto& source = signal[static_cast<std::size_t>(ch)];
        std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(offset), kBlock, p.instance->input(0, ch).begin());
    }
    const double cpuBegin = threadSeconds();
    const auto begin = Clock::now();
    const tresult result = p.instance->process(kBlock);
    const double took = seconds(Clock::now() - begin);
    const double cpu = threadSeconds() - cpuBegin;
    if (result != kResultOk) {
        std::fprintf(stderr, "block refused\n");
        std::exit(1);
    }
    benchmark::DoNotOptimize(p.instance->output(0, 0).data());
    return {took, cpu};
}

struct ProcessorRound {
    double realtime = 0;
    double worst = 0;
    double p99 = 0;
    double cpuWorst = 0;
    double cpuP99 = 0;
};

// The slowest and the 99th-percentile time against the mean of the group.
void spread(std::vector<double>& times, double& worst, double& p99) {
    double sum = 0;
    for (const double t : times) sum += t;
    const double mean = sum / static_cast<double>(times.size());
    std::sort(times.begin(), times.end());
    const std::size_t at99 = std::min(times.size() - 1, times.size() * 99 / 100);
    worst = std::max(worst, times.back() / mean);
    p99 = std::max(p99, times[at99] / mean);
}

ProcessorRound processorRound(Plugin& p, const std::vector<std::vector<float>>& signal, std::size_t& next,
                              std::size_t blocks, std::size_t hop) {
    std::map<std::size_t, std::vector<double>> byFrames;
    std::map<std::size_t, std::vector<double>> cpuByFrames;
    double total = 0;
    for (std::size_t b = 0; b < blocks; ++b, ++next) {
        // Frames fall where the stream position is a multiple of the hop.
        const std::size_t begin = next * kBlock;
        const std::size_t frames = (begin + kBlock + hop - 1) / hop - (begin + hop - 1) / hop;
        const BlockTime took = processBlock(p, signal, next);
        total += took.wall;
        byFrames[frames].push_back(took.wall);
        cpuByFrames[frames].push_back(took.cpu);
    }
    ProcessorRound r;
    r.realtime = static_cast<double>(blocks) * kBlock / kRate / total;
    for (auto& [frames, times] : byFrames) {
        if (frames == 0) continue;
        spread(times, r.worst, r.p99);
        spread(cpuByFrames[frames], r.cpuWorst, r.cpuP99);
    }
    return r;
}

// Seven FFTW transforms of size m per frame and channel, on buffers laid out
// as the engine's are.
class FftOnly {
public:
    explicit FftOnly(std::size_t m) : m_(m) {
        time_ = fftwf_alloc_real(m);
        spectrum_ = fftwf_alloc_complex(m / 2 + 1);
        std::fill_n(time_, m, 0.0f);
        forward_ = fftwf_plan_dft_r2c_1d(static_cast<int>(m), time_, spectrum_, FFTW_MEASURE);
        inverse_ = fftwf_plan_dft_c2r_1d(static_cast<int>(m), spectrum_, time_, FFTW_MEASURE);
        for (std::size_t i = 0; i < m; ++i) time_[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
    }
    ~FftOnly() {
        fftwf_destroy_plan(forward_);
        fftwf_destroy_plan(inverse_);
        fftwf_free(time_);
        fftwf_free(spectrum_);
    }
    FftOnly(const FftOnly&) = delete;
    FftOnly& operator=(const FftOnly&) = delete;

    // Seconds for one frame of one channel.
    double frameSeconds(double forSeconds) {
        std::size_t reps = 0;
        const auto begin = Clock::now();
        double elapsed = 0;
        while (elapsed < forSeconds) {
            for (int i = 0; i < 8; ++i, ++reps) {
                // The inverse scales nothing, so the values stay put through
                // the alternation.
                fftwf_execute(forward_);
                fftwf_execute(forward_);
                fftwf_execute(inverse_);
                fftwf_execute(inverse_);
                fftwf_execute(forward_);
                fftwf_execute(inverse_);
                fftwf_execute(forward_);
                rescale();
                benchmark::DoNotOptimize(time_[0]);
            }
            elapsed = seconds(Clock::now() - begin);
        }
        return elapsed / static_cast<double>(reps);
    }

private:
    void rescale() {
        // Three unscaled inverses: keep the buffer from growing without bound.
        const float k = 1.0f / (static_cast<float>(m_) * static_cast<float>(m_) * static_cast<float>(m_));
        time_[0] *= k;
    }
    std::size_t m_;
    float* time_;
    fftwf_complex* spectrum_;
    fftwf_plan forward_;
    fftwf_plan inverse_;
};

void pinToOneCore() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cpu = sched_getcpu();
    CPU_SET(cpu < 0 ? 0 : cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// The block in which a quality change lands: the engine is prepared again
// inside it.
void reprepareBlock(const std::vector<std::vector<float>>& signal) {
    double worst = 0;
    double steady = 1e9;
    for (int attempt = 0; attempt < 5; ++attempt) {
        Plugin p = start(0, 1);
        std::size_t next = 0;
        for (int i = 0; i < 40; ++i) steady = std::min(steady, processBlock(p, signal, next++).wall);
        if (!p.edit(param::kOversample, 2.0f) || !p.edit(param::kResolution, 3.0f)) std::exit(1);
        worst = std::max(worst, processBlock(p, signal, next++).wall);
    }
    const double blockSeconds = kBlock / kRate;
    std::printf("\nre-preparing block, 1x/normal -> 4x/ultra (worst of 5): %.2f ms = %.2f x the block's %.2f ms"
                " (a steady 1x/normal block: %.3f ms)\n",
                worst * 1e3, worst / blockSeconds, blockSeconds * 1e3, steady * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    const double roundSeconds = argc > 1 ? std::max(0.2, std::atof(argv[1])) : 2.0;
    const std::string only = argc > 2 ? argv[2] : "";
    pinToOneCore();
    const std::size_t roundBlocks = static_cast<std::size_t>(roundSeconds * kRate / kBlock);
    const auto signal = programme(static_cast<std::size_t>(kRate * 5));

    std::printf("48 kHz stereo, %d-sample blocks, one core; best of %d rounds of %.1f s of audio\n\n", kBlock,
                kRounds, roundSeconds);
    std::printf("%-10s %6s %5s %12s %12s %7s %7s %7s %7s %9s %8s\n", "quality", "fft", "hop", "realtime",
                "fft only", "ratio", "worst", "p99", "any", "cpu worst", "cpu p99");
    for (int oversample = 0; oversample < 3; ++oversample) {
        for (int resolution = 0; resolution < 4; ++resolution) {
            const std::string name = std::string(kOversampleNames[static_cast<std::size_t>(oversample)]) + "/" +
                                     kResolutionNames[static_cast<std::size_t>(resolution)];
            if (!only.empty() && name != only) continue;
            const std::size_t m = kFrameLength << (oversample + 1);
            const std::size_t hop = kFrameLength / kOverlaps[static_cast<std::size_t>(resolution)];
            Plugin p = start(oversample, resolution);
            FftOnly fft(m);
            std::size_t next = 0;
            for (int i = 0; i < 32; ++i) processBlock(p, signal, next++);

            ProcessorRound best;
            best.worst = best.p99 = best.cpuWorst = best.cpuP99 = 1e9;
            double any = 0;
            double bestFrame = 1e9;
            for (int round = 0; round < kRounds; ++round) {
                const ProcessorRound r = processorRound(p, signal, next, roundBlocks, hop);
                best.realtime = std::max(best.realtime, r.realtime);
                best.worst = std::min(best.worst, r.worst);
                best.p99 = std::min(best.p99, r.p99);
                best.cpuWorst = std::min(best.cpuWorst, r.cpuWorst);
                best.cpuP99 = std::min(best.cpuP99, r.cpuP99);
                any = std::max(any, r.worst);
                const double frame = fft.frameSeconds(roundSeconds / 4);
                bestFrame = std::min(bestFrame, frame);
            }
            const double framesPerSecond = kRate / static_cast<double>(hop);
            const double fftRealtime = 1.0 / (bestFrame * kChannels * framesPerSecond);
            std::printf("%-3s/%-6s %6zu %5zu %11.1fx %11.1fx %7.2f %7.2f %7.2f %7.2f %9.2f %8.2f\n",
                        kOversampleNames[static_cast<std::size_t>(oversample)],
                        kResolutionNames[static_cast<std::size_t>(resolution)], m, hop, best.realtime, fftRealtime,
                        fftRealtime / best.realtime, best.worst, best.p99, any, best.cpuWorst, best.cpuP99);
            std::fflush(stdout);
        }
    }
    if (only.empty()) reprepareBlock(signal);
    return 0;
}
