// One editor frame at 1000 x 614 and 2000 x 1228 pixels: the usual tick
// (cached background, a new display packet, the curve unchanged), a tick
// after a node moved (the curve recomputed), and a cold frame after detach
// (background, knob bitmaps and curve all rebuilt). The goal for the usual
// tick is 4 ms at 1000 x 614 on one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "draw/text/font_directory.h"
#include "editor/core/editor_core.h"
#include "params/parameter_catalogue.h"
#include "shell/controller/editor_bridge.h"
#include "shell/protocol/spectrum_packet.h"

namespace {

using namespace veyra::kest;

// Factory settings and a stereo packet with three resonances being taken out.
class BenchBridge : public EditorBridge {
public:
    // Fills the settings and the fixed parts of the packet, then calls nextPacket so that the
    // first snapshot already holds a curve. The frequencies must be in place before that call,
    // because nextPacket takes their logarithms.
    BenchBridge() {
        std::memcpy(raw_, factory_raw_state(), sizeof raw_);
        packet_.flags = SpectrumPacket::kDisplayValid;
        packet_.binCount = kDisplayBins;
        packet_.channelCount = 2;
        packet_.sampleRate = 48000.0;
        // Bins are spaced evenly from 0 Hz up to just below 24000 Hz. Bin 0 therefore sits at
        // exactly 0 Hz, which has no finite logarithm, so nextPacket starts at bin 1 and leaves
        // the reduction of bin 0 alone.
        for (std::size_t i = 0; i < kDisplayBins; ++i)
            packet_.frequency[i] = static_cast<float>(24000.0 * static_cast<double>(i) / kDisplayBins);
        nextPacket();
    }

    // A new sequence with the resonances moved a little, as audio would.
    void nextPacket() {
        ++packet_.sequence;
        // The shift is in log frequency and follows the sequence number, so a run repeats exactly.
        // Channel 0 moves by at most 0.05 and channel 1 by twice that: the 2400 Hz peak reaches
        // about 2523 Hz on one and 2652 Hz on the other.
        const double wobble = 0.05 * std::sin(0.3 * static_cast<double>(packet_.sequence));
        const double centres[] = {std::log(180.0), std::log(2400.0), std::log(7000.0)};
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 1; i < kDisplayBins; ++i) {
                const double x = std::log(packet_.frequency[i]);
                double r = 0.0;
                for (const double centre : centres) {
                    // Each bump is 2.5 dB high at its centre and 0.08 wide in natural log. At 2600
                    // Hz, one width above an unshifted 2400 Hz, it has dropped to 2.5/e, about
                    // 0.92 dB.
                    const double d = (x - centre - wobble * (c + 1.0)) / 0.08;
                    r += 2.5 * std::exp(-d * d);
                }
                packet_.reductionDb[c][i] = static_cast<float>(r);
            }
    }
    void set(std::size_t index, float value) { raw_[index] = value; }

    // Ownership calls do nothing here: the bridge is a local of composeFrames, declared before the
    // core and so destroyed after it.
    void retainOwner() override {}
    void releaseOwner() override {}
    float getRaw(std::size_t index) const override { return index < kParameterCount ? raw_[index] : 0.0f; }
    // A constant whatever the raw value is, so set changes only what is read through getRaw and
    // displayValue.
    double getNormalized(std::size_t) const override { return 0.5; }
    std::wstring displayValue(std::size_t index) const override {
        return index < kParameterCount ? std::to_wstring(raw_[index]) : std::wstring();
    }
    // Gestures and edits are accepted but store nothing; raw values change only through set.
    bool beginGesture(std::size_t) override { return true; }
    bool editNormalized(std::size_t, double) override { return true; }
    bool editRaw(std::size_t, float) override { return true; }
    bool endGesture(std::size_t) override { return true; }
    bool readSpectrumSnapshot(SpectrumPacket& out) const override {
        out = packet_;
        return true;
    }

private:
    float raw_[kParameterCount];
    SpectrumPacket packet_{};
};

constexpr std::int64_t kTick = 16'666'667;

enum class Frame { usual, curve, cold };

void composeFrames(benchmark::State& state, Frame kind) {
    veyra::draw::setFontDirectory(VEYRA_FONT_DIR);
    const double scale = static_cast<double>(state.range(0));
    BenchBridge bridge;
    EditorCore core(bridge);
    core.setViewSize(1000, 614);
    std::int64_t now = kTick;
    core.pollAt(now);
    // This frame is composed before timing starts, so the usual and curve cases begin with the
    // core's caches filled. It also shows early whether a frame can be made at all.
    if (core.composeFrame(scale) == nullptr) {
        state.SkipWithError("no frame");
        return;
    }
    float sens = 0.0f;
    for (auto _ : state) {
        bridge.nextPacket();
        // The value climbs by 0.5 from 0 to 3.5 and then returns to 0, since 3.0 is not above the
        // limit but 3.5 is. No iteration repeats the value of the one before, so the curve cannot
        // be reused.
        if (kind == Frame::curve) bridge.set(param::band_sens(1), sens = sens > 3.0f ? 0.0f : sens + 0.5f);
        if (kind == Frame::cold) {
            state.PauseTiming();
            // Detaching happens with the timer stopped, so only the rebuilding it forces in the
            // next composeFrame is counted.
            core.detach();
            bridge.set(param::band_sens(1), sens = sens > 3.0f ? 0.0f : sens + 0.5f);
            state.ResumeTiming();
        }
        core.pollAt(now += kTick);
        benchmark::DoNotOptimize(core.composeFrame(scale));
    }
}

void BM_EditorFrameCachedBackground(benchmark::State& state) { composeFrames(state, Frame::usual); }
void BM_EditorFrameCurveRecomputed(benchmark::State& state) { composeFrames(state, Frame::curve); }
void BM_EditorFrameCold(benchmark::State& state) { composeFrames(state, Frame::cold); }

BENCHMARK(BM_EditorFrameCachedBackground)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorFrameCurveRecomputed)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorFrameCold)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
