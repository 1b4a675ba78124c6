// A long host session through the built bundle: two instances in one
// process, each processed on an audio thread of its own, while the main
// thread saves and restores state, sends the controller's edits, delivers
// display packets and switches the sidechain. Each audio thread plays random
// block sizes with random automation of every automatable parameter
// (quality included) and bursts of NaN and infinity in its inputs.
//
// Nothing may crash or refuse a block; every output sample must be finite
// and bounded; the audio threads must neither allocate nor lock except in
// a block that changes the engine's geometry (a new quality).
//
// VEYRA_SOAK_BLOCKS sets the number of blocks (both instances together;
// 20000 by default, 1000000 for the full soak), VEYRA_SOAK_SEED its random seed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "bundle_host.h"
#include "params/normalized_mapping.h"
#include "params/parameter_catalogue.h"
#ifdef VEYRA_SOAK_COUNT_LOCKS
#include "lock_counter.h"
#endif

namespace veyra::kest::testing {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using veyra::testing::AllocationScope;

#ifdef VEYRA_SOAK_COUNT_LOCKS
using SoakLockScope = LockScope;
#else
// ThreadSanitizer builds watch the locks themselves; the counter would sit
// between its interceptors and the module.
struct SoakLockScope {
    std::uint64_t count() const { return 0; }
};
#endif

// Input peaks at 1; Input Trim (+24 dB) and Trim (+18 dB) allow 126 times
// that, delta and mid/side at most double it again.
constexpr float kOutputBound = 256.0f;
// The audio thread stops for the main thread's set-up work this often.
constexpr std::uint64_t kPauseEvery = 400;
constexpr std::size_t kQualityIndices[] = {param::kOfflineOversample, param::kOfflineResolution, param::kOversample,
                                           param::kResolution};
constexpr std::size_t kControllerOnly[] = {param::kBandSoloOn, param::kSelectedBand, param::kSidechainSoloOn};

std::uint64_t fromEnvironment(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

bool isQuality(std::size_t index) {
    return std::find(std::begin(kQualityIndices), std::end(kQualityIndices), index) != std::end(kQualityIndices);
}

RawState randomState(std::mt19937& rng) {
    RawState values{};
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        const double n = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
        if (!normalized_to_raw(i, n, values[i])) values[i] = parameter_descriptor(i).default_raw;
    }
    return values;
}

// What one audio thread saw.
struct LaneFigures {
    std::uint64_t blocks = 0;
    std::uint64_t samples = 0;
    std::uint64_t refusedBlocks = 0;
    std::uint64_t nonFinite = 0;
    std::uint64_t unboundedSamples = 0;
    std::uint64_t geometryBlocks = 0;
    std::uint64_t geometryAllocations = 0;
    std::uint64_t allocationViolations = 0;
    std::uint64_t lockViolations = 0;
    std::uint64_t nonFiniteBursts = 0;
    float loudest = 0.0f;
    std::string firstViolation;
};

// One instance and the hand-over between its audio thread and the main thread.
struct Lane {
    std::string name;
    std::unique_ptr<harness::PluginInstance> instance;
    int32 maxBlock = 0;
    std::uint64_t blocks = 0;
    std::uint32_t seed = 0;

    // Audio thread asks, main thread answers (release/acquire pairs).
    std::atomic<bool> pauseRequested{false};
    std::atomic<bool> resume{false};
    std::atomic<bool> done{false};
    // While set, the audio thread leaves the quality alone, so that the main
    // thread's concurrent restores cannot change the geometry behind its back.
    std::atomic<bool> qualityFrozen{false};
    // Set by the main thread during a pause: the next block may re-prepare.
    bool geometryMayChange = false;
    // The state in force when the last pause ended.
    RawState windowState{};
    std::uint32_t windowActions = 0;

    LaneFigures figures;
    // Main thread.
    std::uint64_t pauses = 0;
    std::uint64_t restores = 0;
    std::uint64_t concurrentRestores = 0;
    std::uint64_t concurrentSaves = 0;
    std::uint64_t edits = 0;
    std::uint64_t sidechainSwitches = 0;
};

void noteViolation(LaneFigures& f, std::uint64_t block, const std::string& what) {
    if (f.firstViolation.empty()) f.firstViolation = "block " + std::to_string(block) + ": " + what;
}

// The audio thread of one lane.
void play(Lane& lane) {
    auto& instance = *lane.instance;
    auto& f = lane.figures;
    std::mt19937 rng(lane.seed);
    const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    std::vector<std::size_t> automatable;
    for (std::size_t i = 0; i < kParameterCount; ++i)
        if (parameter_descriptor(i).flags & kParameterFlagAutomatable) automatable.push_back(i);
    const float nonFinite[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};
    const int32 mainChannels = instance.inputChannels(0);
    const int32 keyChannels = instance.inputChannels(1);
    const int32 outChannels = instance.outputChannels(0);
    double phase = 0.0;
    bool allowGeometry = false;

    for (std::uint64_t block = 0; block < lane.blocks; ++block) {
        if (block > 0 && block % kPauseEvery == 0) {
            lane.pauseRequested.store(true, std::memory_order_release);
            while (!lane.resume.load(std::memory_order_acquire)) std::this_thread::yield();
            lane.resume.store(false, std::memory_order_relaxed);
            allowGeometry = lane.geometryMayChange;
        }

        const int32 n = 1 + below(lane.maxBlock);
        for (int32 c = 0; c < mainChannels; ++c) {
            auto main = instance.input(0, c);
            for (int32 i = 0; i < n; ++i)
                main[static_cast<std::size_t>(i)] =
                    0.5f * static_cast<float>(std::sin(phase + 0.3 * i + c)) + uniform(-0.5f, 0.5f);
        }
        for (int32 c = 0; c < keyChannels; ++c) {
            auto key = instance.input(1, c);
            for (int32 i = 0; i < n; ++i) key[static_cast<std::size_t>(i)] = uniform(-1.0f, 1.0f);
        }
        phase += 0.3 * n;
        if (below(20) == 0) {
            const int32 bus = keyChannels > 0 ? below(2) : 0;
            auto target = instance.input(bus, below(bus == 0 ? mainChannels : keyChannels));
            const int32 start = below(n);
            const int32 end = std::min(n, start + 1 + below(256));
            for (int32 i = start; i < end; ++i) target[static_cast<std::size_t>(i)] = nonFinite[below(3)];
            ++f.nonFiniteBursts;
        }

        bool qualityAutomated = false;
        const bool frozen = lane.qualityFrozen.load(std::memory_order_acquire);
        for (int k = below(4); k > 0; --k) {
            const std::size_t index = automatable[static_cast<std::size_t>(below(static_cast<int>(automatable.size())))];
            // A new quality re-prepares the engine: keep it occasional.
            if (isQuality(index) && (frozen || below(20) != 0)) continue;
            qualityAutomated = qualityAutomated || isQuality(index);
            for (int points = 1 + below(3); points > 0; --points)
                instance.inputChanges().addPoint(static_cast<ParamID>(1000 + index), below(n), uniform(0.0f, 1.0f));
        }

        tresult result = kResultOk;
        std::uint64_t allocations = 0;
        std::uint64_t locks = 0;
        {
            AllocationScope allocationScope;
            SoakLockScope lockScope;
            result = instance.process(n);
            allocations = allocationScope.count();
            locks = lockScope.count();
        }
        ++f.blocks;
        f.samples += static_cast<std::uint64_t>(n);
        if (result != kResultOk) {
            ++f.refusedBlocks;
            noteViolation(f, block, "refused with " + std::to_string(result));
        }
        const bool geometryBlock = qualityAutomated || allowGeometry;
        f.geometryBlocks += geometryBlock ? 1 : 0;
        f.geometryAllocations += geometryBlock ? allocations : 0;
        allowGeometry = false;
        if (!geometryBlock && allocations > 0) {
            ++f.allocationViolations;
            noteViolation(f, block, std::to_string(allocations) + " allocations");
        }
        if (!geometryBlock && locks > 0) {
            ++f.lockViolations;
            noteViolation(f, block, std::to_string(locks) + " locks");
        }
        for (int32 c = 0; c < outChannels; ++c) {
            const auto out = instance.output(0, c);
            for (int32 i = 0; i < n; ++i) {
                const float v = out[static_cast<std::size_t>(i)];
                if (!std::isfinite(v)) {
                    ++f.nonFinite;
                    noteViolation(f, block, "non-finite output");
                } else if (std::fabs(v) >= kOutputBound) {
                    ++f.unboundedSamples;
                    noteViolation(f, block, "output " + std::to_string(v));
                }
                if (std::isfinite(v)) f.loudest = std::max(f.loudest, std::fabs(v));
            }
        }
    }
    lane.done.store(true, std::memory_order_release);
}

// Main thread, while the lane's audio thread waits at a block boundary.
void servePause(Lane& lane, std::mt19937& rng) {
    auto& instance = *lane.instance;
    ++lane.pauses;
    const RawState before = processorRaw(instance);
    RawState inForce = before;
    lane.geometryMayChange = false;
    if (rng() % 2 == 0) {
        // Any valid state, quality included: the next block may re-prepare.
        inForce = randomState(rng);
        EXPECT_EQ(instance.setProcessorState(encodeState(inForce)), kResultOk);
        ++lane.restores;
        for (std::size_t q : kQualityIndices) lane.geometryMayChange = lane.geometryMayChange || inForce[q] != before[q];
    }
    if (rng() % 3 == 0) {
        // Bus activation may only change while inactive.
        EXPECT_EQ(instance.setProcessing(false), kResultOk);
        EXPECT_EQ(instance.setActive(false), kResultOk);
        EXPECT_EQ(instance.activateBus(kInput, 1, rng() % 2 == 0), kResultOk);
        EXPECT_EQ(instance.setActive(true), kResultOk);
        EXPECT_EQ(instance.setProcessing(true), kResultOk);
        ++lane.sidechainSwitches;
    }
    EXPECT_EQ(processorRaw(instance), inForce) << "the state in force is the one restored";
    lane.windowState = inForce;
    lane.windowActions = 0;
    lane.qualityFrozen.store(true, std::memory_order_release);
    lane.pauseRequested.store(false, std::memory_order_relaxed);
    lane.resume.store(true, std::memory_order_release);
}

// Main thread, while the lane's audio thread plays: what a host's UI thread
// does at any time. Restores keep the quality of the state in force.
void act(Lane& lane, std::mt19937& rng) {
    auto& instance = *lane.instance;
    if (!lane.qualityFrozen.load(std::memory_order_acquire)) {
        if (rng() % 32 == 0) {
            EXPECT_TRUE(decodeState(*instance.processorState()).has_value());
            ++lane.concurrentSaves;
        }
        instance.pumpRunLoop();
        return;
    }
    switch (rng() % 4) {
    case 0: {
        RawState next = randomState(rng);
        for (std::size_t q : kQualityIndices) next[q] = lane.windowState[q];
        EXPECT_EQ(instance.setProcessorState(encodeState(next)), kResultOk);
        ++lane.concurrentRestores;
        break;
    }
    case 1: {
        const auto saved = instance.processorState();
        ASSERT_TRUE(saved);
        const auto values = decodeState(*saved);
        ASSERT_TRUE(values);
        for (std::size_t q : kQualityIndices) EXPECT_EQ((*values)[q], lane.windowState[q]);
        ++lane.concurrentSaves;
        break;
    }
    case 2: {
        const std::size_t index = kControllerOnly[rng() % 3];
        const auto& d = parameter_descriptor(index);
        const float raw = std::round(std::uniform_real_distribution<float>(d.min, d.max)(rng));
        EXPECT_EQ(sendRawEdit(instance, index, raw), kResultOk);
        ++lane.edits;
        break;
    }
    default:
        instance.pumpRunLoop();
        break;
    }
    if (++lane.windowActions >= 12) lane.qualityFrozen.store(false, std::memory_order_release);
}

TEST(Soak, TwoInstancesOnTwoAudioThreadsStayFiniteBoundedAndRealTimeSafe) {
    const std::uint64_t totalBlocks = fromEnvironment("VEYRA_SOAK_BLOCKS", 20000);
    const auto seed = static_cast<std::uint32_t>(fromEnvironment("VEYRA_SOAK_SEED", 20261216));
    auto module = loadBundle();

    Lane lanes[2];
    lanes[0].name = "48 kHz stereo, blocks of 1..512";
    lanes[0].instance = startInstance(module, {.sampleRate = 48000.0, .maxBlock = 512});
    lanes[0].maxBlock = 512;
    lanes[1].name = "44.1 kHz mono with a stereo key, blocks of 1..256";
    lanes[1].instance = startInstance(
        module, {.sampleRate = 44100.0, .maxBlock = 256, .main = SpeakerArr::kMono, .sidechain = SpeakerArr::kStereo});
    lanes[1].maxBlock = 256;
    for (std::size_t i = 0; i < 2; ++i) {
        lanes[i].blocks = totalBlocks / 2;
        lanes[i].seed = seed + static_cast<std::uint32_t>(i);
        ASSERT_EQ(enableSpectrum(*lanes[i].instance, true), kResultOk);
    }

    const auto started = std::chrono::steady_clock::now();
    std::thread audio[2] = {std::thread(play, std::ref(lanes[0])), std::thread(play, std::ref(lanes[1]))};
    std::mt19937 rng(seed ^ 0x5eed);
    while (!lanes[0].done.load(std::memory_order_acquire) || !lanes[1].done.load(std::memory_order_acquire)) {
        for (Lane& lane : lanes) {
            if (lane.done.load(std::memory_order_acquire)) continue;
            if (lane.pauseRequested.load(std::memory_order_acquire))
                servePause(lane, rng);
            else
                act(lane, rng);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (auto& thread : audio) thread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    for (Lane& lane : lanes) {
        SCOPED_TRACE(lane.name);
        const LaneFigures& f = lane.figures;
        EXPECT_EQ(f.blocks, lane.blocks);
        EXPECT_EQ(f.refusedBlocks, 0u) << f.firstViolation;
        EXPECT_EQ(f.nonFinite, 0u) << f.firstViolation;
        EXPECT_EQ(f.unboundedSamples, 0u) << f.firstViolation;
        EXPECT_EQ(f.allocationViolations, 0u) << f.firstViolation;
        EXPECT_EQ(f.lockViolations, 0u) << f.firstViolation;
        EXPECT_GT(f.loudest, 0.0f);
        std::printf(
            "soak %s: %llu blocks, %llu samples, %llu NaN/inf bursts, %llu blocks allowed a new geometry, "
            "%llu pauses (%llu restores, %llu sidechain switches), %llu restores and %llu saves while playing, "
            "%llu edits; loudest %.3f; violations: %llu refused, %llu non-finite, %llu unbounded, "
            "%llu allocating, %llu locking\n",
            lane.name.c_str(), static_cast<unsigned long long>(f.blocks), static_cast<unsigned long long>(f.samples),
            static_cast<unsigned long long>(f.nonFiniteBursts), static_cast<unsigned long long>(f.geometryBlocks),
            static_cast<unsigned long long>(lane.pauses), static_cast<unsigned long long>(lane.restores),
            static_cast<unsigned long long>(lane.sidechainSwitches),
            static_cast<unsigned long long>(lane.concurrentRestores),
            static_cast<unsigned long long>(lane.concurrentSaves), static_cast<unsigned long long>(lane.edits),
            static_cast<double>(f.loudest), static_cast<unsigned long long>(f.refusedBlocks),
            static_cast<unsigned long long>(f.nonFinite), static_cast<unsigned long long>(f.unboundedSamples),
            static_cast<unsigned long long>(f.allocationViolations), static_cast<unsigned long long>(f.lockViolations));
    }
    // The counter does see the module: new qualities re-prepared the engine.
    EXPECT_GT(lanes[0].figures.geometryAllocations + lanes[1].figures.geometryAllocations, 0u);
    std::printf("soak: %llu blocks in %.1f s (seed %u)\n", static_cast<unsigned long long>(totalBlocks), seconds, seed);
    RecordProperty("blocks", std::to_string(totalBlocks));
    RecordProperty("seconds", std::to_string(seconds));
}

}  // namespace
}  // namespace veyra::kest::testing
