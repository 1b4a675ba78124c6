/*
 * Checks WindowedFftStream against plain time-domain arithmetic or against a second stream given
 * the same data. Samples enter through process_planar; once per hop the stream windows the last N
 * inputs of main and key, shows both spectra to a callback that may change the main one in place,
 * and overlap-adds the resynthesis, so output lags input by N samples. Block and run_blocks cut
 * whole signals into such calls, and small callbacks log, filter, delay or fail frames through
 * their context pointer. Comparisons between two streams are exact, because position, history and
 * pending overlap must all match.
 */
#include "spectral/stream/windowed_fft_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "spectral/transforms/fast_real_fft_plan.h"
#include "spectral/transforms/real_fft_plan.h"

namespace veyra::spectral::stream {
namespace {

using Stream = WindowedFftStream<float>;
using Frame = SpectralFrame<float>;
using cfloat = std::complex<float>;
using Signal = std::vector<std::vector<float>>; // [channel][sample]

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
// Prefilled into outputs so that a sample the stream never wrote stands out from one it wrote as
// 0. The random test signals stay between -1 and 1 and cannot produce it by a pure delay.
constexpr float sentinel = -123.0f;

// Divides by n and not n - 1, so that shifted copies add up to a constant, which the pure-delay
// tests need. For n = 4 the values are 0, 0.5, 1, 0.5, and copies two samples apart sum to 1.
std::vector<float> periodic_hann(std::size_t n) {
    std::vector<float> w(n);
    for (std::size_t j = 0; j < n; ++j) {
        w[j] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(j) / double(n)));
    }
    return w;
}

// Used once before and once after the transform, the two roots multiply back to the plain Hann
// window, so the overlap still sums to a constant.
std::vector<float> periodic_sqrt_hann(std::size_t n) {
    std::vector<float> w = periodic_hann(n);
    for (float& v : w) v = std::sqrt(v);
    return w;
}

// One generator fills the rows in turn, so channels differ and a mix-up between them shows. A
// fixed seed repeats the signal on each run; tests that need unlike main and key use two seeds.
Signal random_signal(std::size_t channels, std::size_t length, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    Signal s(channels, std::vector<float>(length));
    for (auto& row : s) {
        for (float& v : row) v = dist(rng);
    }
    return s;
}

// Leaves both spectra as they are and accepts the frame, so the output shows only the stream's own
// windowing, timing and scaling.
bool identity(void*, const Frame&) { return true; }

// A call may carry at most max_block samples, so a test that feeds longer blocks than 64 has to
// raise it. The other fixed settings are the plain case: gain 1, no synthesis window, first frame
// due at position 0.
Config<float> config(std::size_t channels, std::size_t n, std::size_t m, std::size_t hop,
                     std::size_t max_block = 64) {
    Config<float> c;
    c.channels = channels;
    c.window_length = n;
    c.fft_size = m;
    c.hop = hop;
    c.max_block = max_block;
    c.synthesis_gain = 1.0f;
    c.window_mode = WindowMode::analysis;
    c.frame_offset = 0;
    return c;
}

// Channel span tables for one call, over [offset, offset + frames) of whole signals.
struct Block {
    // Sized for stereo; run passes on only the first `channels` entries. These are views, so the
    // signals must outlive the Block, and a test can point key at the main spans after
    // construction.
    std::array<std::span<const float>, 2> main{};
    std::array<std::span<const float>, 2> key{};
    std::array<std::span<float>, 2> out{};
    std::size_t channels = 0;
    std::size_t frames = 0;

    // The channel count comes from main alone, and the spans are cut without a check. Key and
    // output therefore need at least as many channels, each with offset + count samples.
    Block(const Signal& main_signal, const Signal& key_signal, Signal& out_signal, std::size_t offset,
          std::size_t count)
        : channels(main_signal.size()), frames(count) {
        for (std::size_t c = 0; c < channels; ++c) {
            main[c] = std::span<const float>(main_signal[c]).subspan(offset, count);
            key[c] = std::span<const float>(key_signal[c]).subspan(offset, count);
            out[c] = std::span<float>(out_signal[c]).subspan(offset, count);
        }
    }

    Status run(Stream& stream) const {
        return stream.process_planar(std::span(main.data(), channels), std::span(key.data(), channels),
                                     std::span(out.data(), channels), frames);
    }
};

// Feeds whole signals through in blocks of the given sizes (cycled).
Status run_blocks(Stream& stream, const Signal& main, const Signal& key, Signal& out,
                  const std::vector<std::size_t>& sizes) {
    std::size_t offset = 0;
    std::size_t i = 0;
    const std::size_t length = main[0].size();
    while (offset < length) {
        // The sizes repeat in turn and the last block is cut to what is left: {64, 17} over 400
        // samples ends with 64 and then 12. A size must be at least 1, or the loop would not
        // advance, and at most max_block, or the stream refuses it.
        const std::size_t count = std::min(sizes[i++ % sizes.size()], length - offset);
        const Status status = Block(main, key, out, offset, count).run(stream);
        // Stops at the first refusal, which leaves the rest of out at its prefilled value.
        if (status != Status::ok) return status;
        offset += count;
    }
    return Status::ok;
}

Signal blank(std::size_t channels, std::size_t length, float value = 0.0f) {
    return Signal(channels, std::vector<float>(length, value));
}

TEST(WindowedFftStreamPrepare, StatusesInTheirOrder) {
    const std::vector<float> w16 = periodic_hann(16);
    const std::vector<float> w15 = periodic_hann(15);
    std::vector<float> w16_nan = w16;
    w16_nan[3] = nan;
    const std::vector<float> none;

    struct Case {
        const char* name;
        // Each row alters a configuration that is valid to begin with, so a row needs to state
        // only what it breaks. The lambdas capture nothing and convert to plain function pointers.
        void (*mutate)(Config<float>&);
        bool null_callback;
        std::span<const float> analysis;
        std::span<const float> synthesis;
        Status expected;
    };
    auto keep = [](Config<float>&) {};
    // Claims 16 values with no memory behind them, so a check of the length alone would let it
    // through.
    const std::span<const float> null16(static_cast<const float*>(nullptr), 16);
    // Rows with more than one broken rule pin down the order: callback first, then configuration,
    // then windows. Hop 0 with a 15-sample window, for instance, answers invalid_configuration.
    // The frame offset may equal the hop (4) but not exceed it (5).
    const Case cases[] = {
        {"valid", keep, false, w16, none, Status::ok},
        {"null callback before everything", [](Config<float>& c) { c.channels = 0; }, true, none, w16,
         Status::missing_callback},
        {"no channels", [](Config<float>& c) { c.channels = 0; }, false, none, none, Status::invalid_configuration},
        {"three channels", [](Config<float>& c) { c.channels = 3; }, false, w16, none, Status::invalid_configuration},
        {"window length 0", [](Config<float>& c) { c.window_length = 0; }, false, w16, none,
         Status::invalid_configuration},
        {"fft size not a power of two", [](Config<float>& c) { c.fft_size = 48; }, false, w16, none,
         Status::invalid_configuration},
        {"fft size above 2^20", [](Config<float>& c) { c.fft_size = std::size_t{1} << 21; }, false, w16, none,
         Status::invalid_configuration},
        {"window longer than half the fft", [](Config<float>& c) { c.fft_size = 16; }, false, w16, none,
         Status::invalid_configuration},
        {"hop 0", [](Config<float>& c) { c.hop = 0; }, false, w16, none, Status::invalid_configuration},
        {"hop above window", [](Config<float>& c) { c.hop = 32; }, false, w16, none, Status::invalid_configuration},
        {"window not a multiple of hop", [](Config<float>& c) { c.hop = 3; }, false, w16, none,
         Status::invalid_configuration},
        {"max block 0", [](Config<float>& c) { c.max_block = 0; }, false, w16, none, Status::invalid_configuration},
        {"max block above 2^20", [](Config<float>& c) { c.max_block = (std::size_t{1} << 20) + 1; }, false, w16,
         none, Status::invalid_configuration},
        {"frame offset above hop", [](Config<float>& c) { c.frame_offset = 5; }, false, w16, none,
         Status::invalid_configuration},
        {"infinite synthesis gain",
         [](Config<float>& c) { c.synthesis_gain = std::numeric_limits<float>::infinity(); }, false, w16, none,
         Status::invalid_configuration},
        {"window mode 0", [](Config<float>& c) { c.window_mode = static_cast<WindowMode>(0); }, false, w16, none,
         Status::invalid_configuration},
        {"window mode 3", [](Config<float>& c) { c.window_mode = static_cast<WindowMode>(3); }, false, w16, none,
         Status::invalid_configuration},
        {"configuration before window", [](Config<float>& c) { c.hop = 0; }, false, w15, none,
         Status::invalid_configuration},
        {"analysis window too short", keep, false, w15, none, Status::invalid_window},
        {"null analysis window", keep, false, null16, none, Status::invalid_window},
        {"mode 1 with a synthesis window", keep, false, w16, w16, Status::invalid_window},
        {"mode 2 without a synthesis window", [](Config<float>& c) { c.window_mode = WindowMode::analysis_synthesis; }, false, w16, none,
         Status::invalid_window},
        {"mode 2 with a null synthesis window", [](Config<float>& c) { c.window_mode = WindowMode::analysis_synthesis; }, false, w16, null16,
         Status::invalid_window},
        {"NaN in the analysis window", keep, false, w16_nan, none, Status::invalid_window},
        {"NaN in the synthesis window", [](Config<float>& c) { c.window_mode = WindowMode::analysis_synthesis; }, false, w16, w16_nan,
         Status::invalid_window},
        {"mode 2 valid", [](Config<float>& c) { c.window_mode = WindowMode::analysis_synthesis; }, false, w16, w16, Status::ok},
        {"frame offset equal to hop", [](Config<float>& c) { c.frame_offset = 4; }, false, w16, none, Status::ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting point is stereo with N = 16, a transform of 32 and hop 4. N is exactly half
        // the transform, so lowering fft_size to 16 is enough to break that rule.
        Config<float> cfg = config(2, 16, 32, 4);
        c.mutate(cfg);
        Stream stream;
        EXPECT_EQ(stream.prepare(cfg, c.analysis, c.null_callback ? nullptr : &identity, nullptr, c.synthesis),
                  c.expected);
        EXPECT_EQ(stream.prepared(), c.expected == Status::ok);
        // A stream that was never prepared successfully reports latency 0; a prepared one reports
        // its window length.
        EXPECT_EQ(stream.latency(), c.expected == Status::ok ? 16u : 0u);
    }
}

TEST(WindowedFftStreamPrepare, RefusedPrepareLeavesTheRunningStateInForce) {
    const std::vector<float> window = periodic_hann(16);
    Stream reference;
    Stream stream;
    for (Stream* s : {&reference, &stream}) {
        ASSERT_EQ(s->prepare(config(1, 16, 32, 4), window, &identity, nullptr), Status::ok);
    }
    const Signal in = random_signal(1, 200, 1);
    Signal out_ref = blank(1, 200);
    Signal out = blank(1, 200);
    ASSERT_EQ(Block(in, in, out_ref, 0, 50).run(reference), Status::ok);
    // Both streams pause at sample 50, two past the frame at 48. History, position within the hop
    // and overlap still to be emitted are all live when the refused calls arrive.
    ASSERT_EQ(Block(in, in, out, 0, 50).run(stream), Status::ok);

    const std::vector<float> long_window = periodic_hann(32);
    // The two refusals come from different checks. N = 32 with a transform of 32 breaks the
    // half-length rule, while the next configuration is valid but brings 16 window values for N =
    // 32.
    EXPECT_EQ(stream.prepare(config(1, 32, 32, 4), long_window, &identity, nullptr), Status::invalid_configuration);
    EXPECT_EQ(stream.prepare(config(1, 32, 64, 4), window, &identity, nullptr), Status::invalid_window);
    EXPECT_EQ(stream.latency(), 16u);

    ASSERT_EQ(Block(in, in, out_ref, 50, 60).run(reference), Status::ok);
    ASSERT_EQ(Block(in, in, out, 50, 60).run(stream), Status::ok);
    // Covers the output from both before and after the refusals, so a changed window, a lost
    // history or a shifted position would show.
    EXPECT_EQ(out, out_ref);
}

// With an identity callback and synthesis_gain = 1/(mean(w) * N/hop) for a
// window whose hop-shifted copies sum to a constant, the stream is a pure
// delay of N samples, whatever the block sizes.
TEST(WindowedFftStreamTiming, IdentityCallbackIsAPureDelayOfTheWindowLength) {
    struct Case {
        const char* name;
        std::size_t channels;
        std::size_t n;
        std::size_t m;
        std::size_t hop;
        WindowMode mode;
        std::size_t frame_offset;
    };
    const Case cases[] = {
        {"stereo, hann, hop N/4", 2, 64, 128, 16, WindowMode::analysis, 0},
        {"stereo, hann, hop N/2, offset = hop", 2, 64, 256, 32, WindowMode::analysis, 32},
        {"mono, hann, hop N/8, offset 3", 1, 32, 64, 4, WindowMode::analysis, 3},
        {"stereo, sqrt-hann analysis and synthesis, hop N/4", 2, 64, 128, 16, WindowMode::analysis_synthesis, 0},
    };
    constexpr std::size_t length = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 97 is the largest block in the list used below, so that block sits exactly at the limit.
        Config<float> cfg = config(c.channels, c.n, c.m, c.hop, 97);
        cfg.window_mode = c.mode;
        cfg.frame_offset = c.frame_offset;
        std::vector<float> analysis;
        std::vector<float> synthesis;
        double overlap_sum = 0.0; // mean of the effective window times N/hop
        if (c.mode == WindowMode::analysis) {
            analysis = periodic_hann(c.n);
            for (float v : analysis) overlap_sum += v;
        } else {
            analysis = periodic_sqrt_hann(c.n);
            synthesis = analysis;
            for (float v : analysis) overlap_sum += double(v) * v;
        }
        // For the Hann window with N = 64 and hop 16 the values sum to 32, and 32 / 16 = 2 is the
        // overlapped weight on each sample. The gain is then 0.5.
        overlap_sum /= double(c.hop);
        cfg.synthesis_gain = static_cast<float>(1.0 / overlap_sum);

        Stream stream;
        ASSERT_EQ(stream.prepare(cfg, analysis, &identity, nullptr, synthesis), Status::ok);
        const Signal main = random_signal(c.channels, length, 11);
        const Signal key = random_signal(c.channels, length, 12);
        Signal out = blank(c.channels, length, sentinel);
        // These sizes are unrelated to the hops, so due frames land at many different places
        // within a block.
        ASSERT_EQ(run_blocks(stream, main, key, out, {1, 97, 13, 64, 2, 50}), Status::ok);
        for (std::size_t ch = 0; ch < c.channels; ++ch) {
            for (std::size_t t = 0; t < length; ++t) {
                // Before sample N no input has come through, so the output must be silence and no
                // longer the sentinel.
                const float expected = t >= c.n ? main[ch][t - c.n] : 0.0f;
                ASSERT_NEAR(out[ch][t], expected, 2e-6f) << "channel " << ch << ", sample " << t;
            }
        }
    }
}

// An asymmetric window shows which end weights the oldest sample: the impulse
// at position 0 sits at frame index N - T in every frame T = hop .. N.
TEST(WindowedFftStreamTiming, ImpulseEmergesAtNTimesTheOverlappingWindowValues) {
    constexpr std::size_t n = 8;
    std::vector<float> ramp(n);
    // With hop 2 the impulse meets the frames at 2, 4, 6 and 8 at indices 6, 4, 2 and 0, giving 7
    // + 5 + 3 + 1 = 16. A window applied back to front would give 2 + 4 + 6 + 8 = 20.
    for (std::size_t j = 0; j < n; ++j) ramp[j] = float(j + 1);
    Stream stream;
    ASSERT_EQ(stream.prepare(config(1, n, 16, 2), ramp, &identity, nullptr), Status::ok);
    Signal in = blank(1, 40);
    in[0][0] = 1.0f;
    Signal out = blank(1, 40, sentinel);
    ASSERT_EQ(run_blocks(stream, in, in, out, {40}), Status::ok);
    for (std::size_t t = 0; t < 40; ++t) {
        // ramp[6] + ramp[4] + ramp[2] + ramp[0]
        EXPECT_NEAR(out[0][t], t == n ? 16.0f : 0.0f, 1e-5f) << "sample " << t;
    }
}

struct FrameLog {
    std::vector<Frame> frames;
    std::vector<cfloat> main_dc; // bin 0 of each channel, per frame
    std::vector<cfloat> key_dc;
};

bool log_frame(void* context, const Frame& frame) {
    auto& log = *static_cast<FrameLog*>(context);
    // The copied frame keeps the pointers to the spectra and not their values, so bin 0 is copied
    // out here, while the callback runs. Later checks use the logged numbers and do not follow the
    // stored pointers to read bins.
    log.frames.push_back(frame);
    for (std::size_t c = 0; c < frame.channels; ++c) {
        log.main_dc.push_back(frame.main_spectrum[c][0]);
        log.key_dc.push_back(frame.key_spectrum[c][0]);
    }
    return true;
}

TEST(WindowedFftStreamTiming, FramesAtOffsetPlusMultiplesOfHopHoldThePreviousNInputs) {
    for (std::size_t offset : {0u, 3u, 4u}) {
        SCOPED_TRACE("frame_offset = " + std::to_string(offset));
        constexpr std::size_t n = 8;
        constexpr std::size_t hop = 4;
        Config<float> cfg = config(1, n, 16, hop);
        cfg.frame_offset = offset;
        // With all weights 1, bin 0 of a frame is the plain sum of its samples, which tells
        // exactly which inputs it holds.
        const std::vector<float> rectangle(n, 1.0f);
        FrameLog log;
        log.frames.reserve(16);
        Stream stream;
        ASSERT_EQ(stream.prepare(cfg, rectangle, &log_frame, &log), Status::ok);

        constexpr std::size_t length = 30;
        Signal main = blank(1, length);
        Signal key = blank(1, length);
        for (std::size_t t = 0; t < length; ++t) {
            // A rising ramp gives each window its own sum: the frame at 12 holds 5 to 12, which is
            // 68. The key is the same ramp times -2, so swapped inputs would show in sign and
            // size.
            main[0][t] = float(t + 1);
            key[0][t] = -2.0f * float(t + 1);
        }
        Signal out = blank(1, length);
        // The mixed block sizes place frames at the start, inside and at the end of blocks, and
        // the positions must not depend on that.
        ASSERT_EQ(run_blocks(stream, main, key, out, {5, 1, 10, 3}), Status::ok);

        ASSERT_FALSE(log.frames.empty());
        for (std::size_t i = 0; i < log.frames.size(); ++i) {
            const Frame& f = log.frames[i];
            const std::uint64_t position = offset + i * hop;
            ASSERT_EQ(f.position, position);
            EXPECT_EQ(f.channels, 1u);
            EXPECT_EQ(f.window_length, n);
            EXPECT_EQ(f.fft_size, 16u);
            EXPECT_EQ(f.hop, hop);
            EXPECT_EQ(f.bins, 9u);
            // In a mono stream the second channel's pointers are null, so a callback must go by
            // frame.channels before it uses them.
            EXPECT_EQ(f.main_spectrum[1], nullptr);
            EXPECT_EQ(f.key_spectrum[1], nullptr);
            // Sum of inputs at positions position-N .. position-1 (zero history before 0).
            float expected = 0.0f;
            // The lower end is clamped before subtracting because the positions are unsigned and
            // would wrap. The frame at 4 sums only 1 + 2 + 3 + 4 = 10.
            for (std::uint64_t t = position >= n ? position - n : 0; t < position; ++t) expected += float(t + 1);
            EXPECT_FLOAT_EQ(log.main_dc[i].real(), expected) << "frame at " << position;
            EXPECT_FLOAT_EQ(log.key_dc[i].real(), -2.0f * expected) << "frame at " << position;
        }
        // A frame is due at every position offset + k*hop that a sample reached.
        EXPECT_EQ(log.frames.size(), (length - 1 - offset) / hop + 1);
    }
}

// The key spectrum may repeat the main one only while the whole window of
// key samples equals the main input: blocks alternate between a key that is
// the main input's own buffer, a separate buffer with equal samples, and a
// different sidechain, and every frame's key must be the sum of the key
// samples it really holds (a rectangular window makes bin 0 that sum).
TEST(WindowedFftStreamKey, AKeyIsReusedFromTheMainSpectrumOnlyWhileItsWholeWindowIsEqual) {
    constexpr std::size_t n = 8;
    constexpr std::size_t hop = 2;
    const std::vector<float> rectangle(n, 1.0f);
    FrameLog log;
    log.frames.reserve(64);
    Stream stream;
    ASSERT_EQ(stream.prepare(config(1, n, 16, hop), rectangle, &log_frame, &log), Status::ok);

    constexpr std::size_t length = 90;
    std::vector<float> main(length);
    std::vector<float> side(length);
    std::vector<float> copy(length);
    // Main stays within 1 to 7 and the sidechain within -104 to -100, so a single sample taken
    // from the wrong one moves a window sum by more than 100. copy equals main in value but lives
    // at another address.
    for (std::size_t t = 0; t < length; ++t) {
        main[t] = float(t % 7 + 1);
        side[t] = -100.0f - float(t % 5);
        copy[t] = main[t];
    }
    // The key each block uses: 0 the main buffer itself, 1 an equal copy,
    // 2 the sidechain.
    const std::vector<std::pair<std::size_t, int>> blocks{
        {12, 0}, {3, 2}, {5, 0}, {9, 0}, {7, 1}, {2, 2}, {11, 1}, {6, 0}, {1, 2}, {20, 0}, {14, 1}};
    std::vector<float> key(length);
    std::vector<float> out(length);
    std::size_t offset = 0;
    // The blocks add up to 90 samples, many of them ending between two frames. The one-sample
    // sidechain block at position 55 lies in the windows of four frames, at 56, 58, 60 and 62, and
    // none of them may reuse the main spectrum.
    for (const auto& [count, source] : blocks) {
        const float* key_samples =
            source == 0 ? main.data() : source == 1 ? copy.data() : side.data();
        // key records what was fed, for the sums below, while k points into the source buffer
        // itself. Passing key's own memory would lose the case where key and main share an
        // address.
        std::copy_n(key_samples + offset, count, key.begin() + static_cast<std::ptrdiff_t>(offset));
        const std::span<const float> m(main.data() + offset, count);
        const std::span<const float> k(key_samples + offset, count);
        const std::span<float> o(out.data() + offset, count);
        ASSERT_EQ(stream.process_planar(std::span(&m, 1), std::span(&k, 1), std::span(&o, 1), count),
                  Status::ok);
        offset += count;
    }
    ASSERT_EQ(offset, length);
    // One frame per 2 samples gives 45, at positions 0 to 88.
    ASSERT_EQ(log.frames.size(), length / hop);
    for (std::size_t i = 0; i < log.frames.size(); ++i) {
        const std::uint64_t position = log.frames[i].position;
        float expected = 0.0f;
        for (std::uint64_t t = position >= n ? position - n : 0; t < position; ++t) expected += key[t];
        EXPECT_FLOAT_EQ(log.key_dc[i].real(), expected) << "frame at " << position;
    }
}

// A filter of at most M/2 taps applied in the frequency domain to frames of
// N <= M/2 samples, overlap-added over all M samples, convolves the stream
// linearly: no tail wraps round into the start of a frame.
struct FilterContext {
    std::vector<cfloat> response; // bins
};

bool apply_filter(void* context, const Frame& frame) {
    const auto& filter = *static_cast<FilterContext*>(context);
    for (std::size_t c = 0; c < frame.channels; ++c) {
        // The product is written in place, since the stream resynthesises from main_spectrum once
        // the callback has returned. The key spectrum is left alone.
        for (std::size_t k = 0; k < frame.bins; ++k) frame.main_spectrum[c][k] *= filter.response[k];
    }
    return true;
}

TEST(WindowedFftStreamFiltering, SpectralProductIsAnExactLinearConvolution) {
    constexpr std::size_t n = 32;
    constexpr std::size_t m = 64;
    constexpr std::size_t hop = 8;
    // A frame of 32 samples through 32 taps is 32 + 32 - 1 = 63 samples long, which still fits the
    // transform of 64.
    constexpr std::size_t taps = m / 2;
    const std::vector<float> h = random_signal(1, taps, 5)[0];
    // Padded to the frame's transform length so that the response has the same 33 bins as the
    // frames. The taps are real, so its product with a real frame's spectrum is again that of a
    // real signal.
    std::vector<float> padded(m, 0.0f);
    std::copy(h.begin(), h.end(), padded.begin());
    transforms::RealFftPlan<float> plan;
    ASSERT_EQ(plan.prepare(m), transforms::Status::ok);
    FilterContext filter{std::vector<cfloat>(m / 2 + 1)};
    ASSERT_EQ(plan.forward(padded, filter.response), transforms::Status::ok);

    const std::vector<float> window = periodic_hann(n);
    Config<float> cfg = config(2, n, m, hop);
    double window_sum = 0.0;
    for (float v : window) window_sum += v;
    // The periodic Hann window of 32 sums to 16, so this is 8 / 16 = 0.5 and leaves only the
    // filter and the delay of N in the output.
    cfg.synthesis_gain = static_cast<float>(double(hop) / window_sum);
    Stream stream;
    ASSERT_EQ(stream.prepare(cfg, window, &apply_filter, &filter), Status::ok);

    constexpr std::size_t length = 400;
    const Signal in = random_signal(2, length, 6);
    Signal out = blank(2, length);
    ASSERT_EQ(run_blocks(stream, in, in, out, {64, 17}), Status::ok);
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t t = 0; t < length; ++t) {
            double expected = 0.0;
            // A direct convolution in double precision of the input delayed by n. The test k + n
            // <= t stops at the first input sample, before the unsigned index could wrap.
            for (std::size_t k = 0; k < taps && k + n <= t; ++k) expected += double(h[k]) * in[c][t - n - k];
            ASSERT_NEAR(out[c][t], expected, 1e-4) << "channel " << c << ", sample " << t;
        }
    }
}

// How a host cuts the stream into blocks changes nothing, to the bit: the
// same frames see the same samples, with a frame due on a block's first
// sample, on its last, or several times inside it.
TEST(WindowedFftStreamBlocks, OutputDoesNotDependOnHowTheStreamIsCutIntoBlocks) {
    constexpr std::size_t n = 32;
    constexpr std::size_t m = 64;
    const std::vector<float> h = random_signal(1, m / 2, 7)[0];
    std::vector<float> padded(m, 0.0f);
    std::copy(h.begin(), h.end(), padded.begin());
    transforms::RealFftPlan<float> plan;
    ASSERT_EQ(plan.prepare(m), transforms::Status::ok);
    FilterContext filter{std::vector<cfloat>(m / 2 + 1)};
    ASSERT_EQ(plan.forward(padded, filter.response), transforms::Status::ok);

    constexpr std::size_t length = 700;
    const Signal main = random_signal(2, length, 8);
    const Signal key = random_signal(2, length, 9);
    // Hop 1 makes a frame due on each sample, 8 overlaps four windows, and 32 equals N, so windows
    // do not overlap at all.
    for (const std::size_t hop : {1u, 8u, 32u}) {
        SCOPED_TRACE("hop " + std::to_string(hop));
        Signal whole = blank(2, length);
        Stream reference;
        // max_block is raised to the whole length, since the reference takes all 700 samples in
        // one call.
        ASSERT_EQ(reference.prepare(config(2, n, m, hop, length), periodic_hann(n), &apply_filter, &filter),
                  Status::ok);
        ASSERT_EQ(run_blocks(reference, main, key, whole, {length}), Status::ok);
        // Blocks of exactly one hop put the due frame on the first sample each time. Blocks of hop
        // + 1 let it slide one place earlier from block to block, through all positions.
        const std::vector<std::vector<std::size_t>> cuts{{1}, {7, 1, 64, 3}, {31, 33}, {hop}, {hop + 1}};
        for (const auto& sizes : cuts) {
            Stream stream;
            ASSERT_EQ(stream.prepare(config(2, n, m, hop, length), periodic_hann(n), &apply_filter, &filter),
                      Status::ok);
            Signal out = blank(2, length);
            ASSERT_EQ(run_blocks(stream, main, key, out, sizes), Status::ok);
            for (std::size_t c = 0; c < 2; ++c) {
                for (std::size_t t = 0; t < length; ++t) {
                    // Compared for equality and not within a tolerance: the same operations in the
                    // same order have to give the same bits.
                    ASSERT_EQ(out[c][t], whole[c][t]) << "first block size " << sizes[0] << ", channel " << c
                                                      << ", sample " << t;
                }
            }
        }
    }
}

// In mode 2 only the first N resynthesised samples, times the synthesis
// window, are added back. A callback that delays each frame by d samples
// pushes the frame's last d samples past N, where mode 2 drops them and mode 1
// keeps them.
struct DelayContext {
    std::vector<cfloat> phase; // e^(-2 pi i k d/M)
};

bool delay_frame(void* context, const Frame& frame) {
    const auto& delay = *static_cast<DelayContext*>(context);
    for (std::size_t k = 0; k < frame.bins; ++k) frame.main_spectrum[0][k] *= delay.phase[k];
    return true;
}

TEST(WindowedFftStreamFiltering, WindowModesDifferInHowMuchOfTheResynthesisIsAdded) {
    constexpr std::size_t n = 8;
    constexpr std::size_t m = 16;
    constexpr std::size_t d = 3;
    DelayContext delay{std::vector<cfloat>(m / 2 + 1)};
    for (std::size_t k = 0; k <= m / 2; ++k) {
        const double theta = -2.0 * std::numbers::pi * double(k * d) / double(m);
        // This phase moves the frame 3 samples later within the transform. The 8 input samples
        // then occupy indices 3 to 10 of 16, so none wraps round to the front.
        delay.phase[k] = cfloat(float(std::cos(theta)), float(std::sin(theta)));
    }
    delay.phase[m / 2].imag(0.0f); // (-1)^d exactly, so the frame stays Hermitian
    const std::vector<float> rectangle(n, 1.0f);
    std::vector<float> synthesis(n);
    // Rises from 0.5 to 1.375 with a different value at each index, so a window applied at the
    // wrong place cannot go unnoticed.
    for (std::size_t i = 0; i < n; ++i) synthesis[i] = 0.5f + float(i) / float(n);

    constexpr std::size_t length = 64;
    const Signal in = random_signal(1, length, 61);
    for (WindowMode mode : {WindowMode::analysis, WindowMode::analysis_synthesis}) {
        SCOPED_TRACE("window mode " + std::to_string(static_cast<unsigned>(mode)));
        Config<float> cfg = config(1, n, m, n); // hop = N: each output sample comes from one frame
        cfg.window_mode = mode;
        Stream stream;
        ASSERT_EQ(stream.prepare(cfg, rectangle, &delay_frame, &delay,
                                 mode == WindowMode::analysis_synthesis ? std::span<const float>(synthesis)
                                                                        : std::span<const float>()),
                  Status::ok);
        Signal out = blank(1, length);
        ASSERT_EQ(run_blocks(stream, in, in, out, {length}), Status::ok);
        // Starts once the first delayed sample can have arrived: N for the stream plus d for the
        // callback, 11 in all.
        for (std::size_t t = n + d; t < length; ++t) {
            const std::size_t i = t % n; // index within the frame dispatched at t - i
            const float delayed = in[0][t - n - d];
            // At t = 17, i is 1 and the value in[6] comes from index 9 of the frame sent at 8, so
            // mode 1 keeps it and mode 2 gives 0. At t = 20, i is 4 and mode 2 gives synthesis[4]
            // = 1.0 times in[9].
            const float expected = mode == WindowMode::analysis ? delayed : (i >= d ? synthesis[i] * delayed : 0.0f);
            ASSERT_NEAR(out[0][t], expected, 1e-5f) << "sample " << t;
        }
    }
}

// Two identically prepared streams: the one under test receives a call that
// must be refused, then both continue on the same clean data and must agree
// bit for bit, as if the refused call had never been offered.
class RejectedBlock : public ::testing::Test {
protected:
    static constexpr std::size_t n = 16;
    static constexpr std::size_t length = 120;

    void SetUp() override {
        window_ = periodic_hann(n);
        for (Stream* s : {&reference_, &stream_}) {
            // A limit of 40 matches the blocks used after the refused call, so those are accepted
            // at exactly the limit and 41 is too many.
            ASSERT_EQ(s->prepare(config(2, n, 32, 4, 40), window_, &identity, nullptr), Status::ok);
        }
        main_ = random_signal(2, length, 21);
        key_ = random_signal(2, length, 22);
        out_ref_ = blank(2, length);
        out_ = blank(2, length);
        // Thirty samples leave both streams between the frames at 28 and 32. If a refused call
        // moved the position at all, the later frames would fall on other samples.
        ASSERT_EQ(Block(main_, key_, out_ref_, 0, 30).run(reference_), Status::ok);
        ASSERT_EQ(Block(main_, key_, out_, 0, 30).run(stream_), Status::ok);
    }

    void expect_continues_unchanged() {
        // Two further blocks of 40 are more than the window length, so samples wrongly taken into
        // the history, or overlap wrongly emitted, have time to reach the output.
        ASSERT_EQ(Block(main_, key_, out_ref_, 30, 40).run(reference_), Status::ok);
        ASSERT_EQ(Block(main_, key_, out_, 30, 40).run(stream_), Status::ok);
        ASSERT_EQ(Block(main_, key_, out_ref_, 70, 40).run(reference_), Status::ok);
        ASSERT_EQ(Block(main_, key_, out_, 70, 40).run(stream_), Status::ok);
        EXPECT_EQ(out_, out_ref_);
    }

    std::vector<float> window_;
    Stream reference_;
    Stream stream_;
    Signal main_;
    Signal key_;
    Signal out_ref_;
    Signal out_;
};

TEST_F(RejectedBlock, NanInTheLastKeySampleRejectsTheWholeBlock) {
    Signal bad_key = key_;
    // Sample 69 is the last of the block 30 to 69, in the last channel, after several frames would
    // already have been due. Refusing without side effects means the whole block is examined
    // before any of it is used.
    bad_key[1][69] = nan;
    Signal scratch = blank(2, length, sentinel);
    EXPECT_EQ(Block(main_, bad_key, scratch, 30, 40).run(stream_), Status::non_finite_input);
    // The refused call must not have written a single output sample, not even those before the
    // NaN.
    EXPECT_EQ(scratch, blank(2, length, sentinel));
    expect_continues_unchanged();
}

TEST_F(RejectedBlock, ShapeErrorsAreRefusedAsInvalidBlock) {
    std::vector<float> a(41, 0.0f);
    std::vector<float> b(41, 0.0f);
    // Both output channels lie in one buffer, so they can be placed side by side or made to
    // overlap on purpose.
    std::vector<float> o(82, sentinel);
    const std::span<const float> in0(a.data(), 40);
    const std::span<const float> in1(b.data(), 40);
    const std::span<const float> in_short(b.data(), 39);
    const std::span<const float> null_in(static_cast<const float*>(nullptr), 40);
    const std::span<const float> empty_in;
    const std::span<float> out0(o.data(), 40);
    const std::span<float> out1(o.data() + 40, 40);
    // Starts at index 39, which is also the last sample of out0, so the two share exactly one
    // sample.
    const std::span<float> out_overlapping(o.data() + 39, 40);
    const std::span<float> empty_out;

    struct Case {
        const char* name;
        std::vector<std::span<const float>> main;
        std::vector<std::span<const float>> key;
        std::vector<std::span<float>> out;
        std::size_t frames;
    };
    const Case cases[] = {
        {"more frames than max_block", {in0, in1}, {in0, in1}, {out0, out1}, 41},
        {"one main channel short", {in0}, {in0, in1}, {out0, out1}, 40},
        {"three key channels", {in0, in1}, {in0, in1, in1}, {out0, out1}, 40},
        {"one output channel", {in0, in1}, {in0, in1}, {out0}, 40},
        {"key channel of the wrong length", {in0, in1}, {in0, in_short}, {out0, out1}, 40},
        {"null key pointer", {in0, in1}, {in0, null_in}, {out0, out1}, 40},
        {"frames 0 with a non-empty span", {empty_in, empty_in}, {empty_in, in1}, {empty_out, empty_out}, 0},
        {"output channels overlap by one sample", {in0, in1}, {in0, in1}, {out0, out_overlapping}, 40},
        {"both output channels the same span", {in0, in1}, {in0, in1}, {out0, out0}, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // planar_shapes must give the same verdict as the call itself, so a caller can ask about
        // the layout without sending audio.
        EXPECT_FALSE(stream_.planar_shapes(c.main, c.key, c.out, c.frames));
        EXPECT_EQ(stream_.process_planar(c.main, c.key, c.out, c.frames), Status::invalid_block);
        // The whole buffer is checked after each row, including the part outside the spans, so a
        // write in one row cannot be hidden by the next.
        for (float v : o) ASSERT_EQ(v, sentinel);
    }
    expect_continues_unchanged();
}

TEST_F(RejectedBlock, EmptyBlockIsAcceptedAndChangesNothing) {
    const std::array<std::span<const float>, 2> empty_in{};
    const std::array<std::span<float>, 2> empty_out{};
    // The count of spans must still match the two prepared channels; the spans themselves may be
    // null because zero samples are read.
    EXPECT_EQ(stream_.process_planar(empty_in, empty_in, empty_out, 0), Status::ok);
    expect_continues_unchanged();
}

TEST(WindowedFftStreamBlocks, UnpreparedStreamRefusesEveryCall) {
    Stream stream;
    const std::array<std::span<const float>, 1> empty_in{};
    const std::array<std::span<float>, 1> empty_out{};
    // Even an empty block, which a prepared stream accepts, is refused here: being prepared is
    // checked before there is any question of length.
    EXPECT_EQ(stream.process_planar(empty_in, empty_in, empty_out, 0), Status::not_prepared);
    EXPECT_FALSE(stream.planar_shapes(empty_in, empty_in, empty_out, 0));
    stream.reset(); // harmless before prepare
    EXPECT_FALSE(stream.prepared());
}

TEST(WindowedFftStreamBlocks, OutputsMayAliasTheirInputs) {
    const std::vector<float> window = periodic_hann(16);
    Stream reference;
    Stream stream;
    for (Stream* s : {&reference, &stream}) {
        ASSERT_EQ(s->prepare(config(2, 16, 32, 4, 64), window, &identity, nullptr), Status::ok);
    }
    const Signal in = random_signal(2, 64, 31);
    Signal out_ref = blank(2, 64);
    ASSERT_EQ(Block(in, in, out_ref, 0, 64).run(reference), Status::ok);

    // Each output may be the very span of its own main input. The stream must then take in an
    // input sample before an output sample replaces it, or the result would differ from the
    // reference, which uses separate memory.
    Signal buffer = in; // main input and output share memory
    std::array<std::span<const float>, 2> main{std::span<const float>(buffer[0]), std::span<const float>(buffer[1])};
    std::array<std::span<const float>, 2> key{std::span<const float>(in[0]), std::span<const float>(in[1])};
    std::array<std::span<float>, 2> out{std::span<float>(buffer[0]), std::span<float>(buffer[1])};
    ASSERT_TRUE(stream.planar_shapes(main, key, out, 64));
    ASSERT_EQ(stream.process_planar(main, key, out, 64), Status::ok);
    EXPECT_EQ(buffer, out_ref);
}

// Ways a frame can fail, each scheduled for the third frame; once the
// stream has been reset the same callback succeeds again.
struct FailingContext {
    // The count drops once per armed frame: 2 and 1 let the first two through, and at 0 the third
    // one fails.
    int frames_until_failure = 2;
    enum class How { refuse, break_hermitian, overflow } how = How::refuse;
    bool armed = true;
};

bool failing_callback(void* context, const Frame& frame) {
    auto& ctx = *static_cast<FailingContext*>(context);
    // The armed test comes first, so once the failure has happened the counter is no longer
    // touched and later frames pass.
    if (!ctx.armed || ctx.frames_until_failure-- > 0) return true;
    // Disarmed before failing, so that after reset the same stream and callback can run cleanly.
    ctx.armed = false;
    switch (ctx.how) {
    case FailingContext::How::refuse:
        return false;
    case FailingContext::How::break_hermitian:
        // Bin 0 of a real signal's spectrum is real, so an imaginary part there cannot belong to
        // any real frame. Channel 1 is spoiled while channel 0 stays good, so the check has to
        // cover both.
        frame.main_spectrum[1][0].imag(1.0f);
        return true;
    case FailingContext::How::overflow:
        // Finite through the inverse transform; only the scaled overlap-add overflows.
        for (std::size_t k = 0; k < frame.bins; ++k) frame.main_spectrum[0][k] *= 1e10f;
        return true;
    }
    return true;
}

TEST(WindowedFftStreamFaults, FailedFrameFaultsTheStreamUntilReset) {
    struct Case {
        const char* name;
        FailingContext::How how;
        float synthesis_gain;
    };
    const Case cases[] = {
        {"callback returns false", FailingContext::How::refuse, 1.0f},
        {"callback leaves bin 0 complex", FailingContext::How::break_hermitian, 1.0f},
        {"overlap-add overflows float", FailingContext::How::overflow, 1e30f},
    };
    constexpr std::size_t n = 16;
    const std::vector<float> window = periodic_hann(n);
    const Signal in = random_signal(2, 64, 41);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailingContext ctx;
        ctx.how = c.how;
        Config<float> cfg = config(2, n, 32, 4, 64);
        // At a gain of 1e30 the first two frames stay near 1e30, within float range. The third
        // frame is 1e10 times larger, and about 1e40 exceeds the limit of 3.4e38.
        cfg.synthesis_gain = c.synthesis_gain;
        Stream stream;
        ASSERT_EQ(stream.prepare(cfg, window, &failing_callback, &ctx), Status::ok);
        Signal out = blank(2, 64, sentinel);
        ASSERT_EQ(Block(in, in, out, 0, 6).run(stream), Status::ok); // frames at 0 and 4
        EXPECT_EQ(Block(in, in, out, 6, 10).run(stream), Status::frame_failed); // frame at 8
        for (std::size_t ch = 0; ch < 2; ++ch) {
            // Samples 6 and 7 come before the failing frame at 8, yet they are not delivered
            // either: a block with a failed frame writes nothing.
            for (std::size_t t = 6; t < 16; ++t) ASSERT_EQ(out[ch][t], sentinel);
        }
        EXPECT_EQ(Block(in, in, out, 16, 10).run(stream), Status::faulted);
        const std::array<std::span<const float>, 2> empty_in{};
        const std::array<std::span<float>, 2> empty_out{};
        // The fault outlasts the call that caused it, and even an empty block, otherwise harmless,
        // reports it until reset.
        EXPECT_EQ(stream.process_planar(empty_in, empty_in, empty_out, 0), Status::faulted);

        // After reset the stream runs from silence, like a fresh one.
        stream.reset();
        Stream fresh;
        // The comparison stream uses identity, because a disarmed failing callback also leaves the
        // frames unchanged.
        ASSERT_EQ(fresh.prepare(cfg, window, &identity, nullptr), Status::ok);
        Signal resumed = blank(2, 64);
        Signal expected = blank(2, 64);
        ASSERT_EQ(Block(in, in, resumed, 0, 64).run(stream), Status::ok);
        ASSERT_EQ(Block(in, in, expected, 0, 64).run(fresh), Status::ok);
        EXPECT_EQ(resumed, expected);
    }
}

// Finite samples under a finite window whose product is not: the analysis
// fails the frame before the callback sees it, whichever channel and input
// (main or key) and wherever the ring wraps.
TEST(WindowedFftStreamFaults, OverflowingWindowedSampleFailsTheFrameBeforeTheCallback) {
    constexpr std::size_t n = 16;
    // A sample of 0.5 becomes 5e29, and sums of 16 such values still fit in a float. Only the huge
    // sample fails: 1e10 * 1e30 = 1e40.
    const std::vector<float> window(n, 1e30f);
    struct Case {
        const char* name;
        std::size_t channel;
        bool in_key;
        std::size_t at;  // block index of the huge sample
    };
    // The failing frames are at 8, 16 and 24 and hold inputs -8 to 7, 0 to 15 and 8 to 23. Only
    // the middle one begins at a multiple of 16, which is what the names mean by not wrapped.
    const Case cases[] = {
        {"main, channel 0, ring wrapped", 0, false, 5},
        {"main, channel 1, ring not wrapped", 1, false, 13},
        {"key, channel 1, ring wrapped", 1, true, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Signal main = blank(2, 32, 0.5f);
        Signal key = main;
        (c.in_key ? key : main)[c.channel][c.at] = 1e10f;
        // Counts the callback's calls; the number shows that the failing frame never reached it.
        int calls = 0;
        auto counting = [](void* context, const Frame&) {
            ++*static_cast<int*>(context);
            return true;
        };
        Stream stream;
        ASSERT_EQ(stream.prepare(config(2, n, 32, 4), window, counting, &calls), Status::ok);
        Signal out = blank(2, 32, sentinel);
        // Frames at 0, 4, 8, ...: those up to the sample's position pass,
        // the next one holds it and fails.
        const std::size_t passed = c.at / 4 + 1;
        EXPECT_EQ(Block(main, key, out, 0, 32).run(stream), Status::frame_failed);
        // For the sample at 5 that is 5 / 4 + 1 = 2 calls, for the frames at 0 and 4. The frame at
        // 8 is stopped during analysis.
        EXPECT_EQ(calls, static_cast<int>(passed));
        for (const auto& row : out) {
            for (float v : row) ASSERT_EQ(v, sentinel);
        }
    }
}

TEST(WindowedFftStreamRealTime, ProcessingAndResetDoNotAllocate) {
    constexpr std::size_t n = 256;
    const std::vector<float> window = periodic_hann(n);
    Stream stream;
    ASSERT_EQ(stream.prepare(config(2, n, 512, 64, 512), window, &identity, nullptr), Status::ok);
    const Signal in = random_signal(2, 512, 51);
    Signal out = blank(2, 512);
    const Block block(in, in, out, 0, 512);
    // Opened only after the signals, the stream and the block exist, so the test's own allocations
    // are not counted.
    veyra::testing::AllocationScope scope;
    EXPECT_EQ(block.run(stream), Status::ok);
    stream.reset();
    // A second run after reset shows that clearing the state neither allocates nor puts off an
    // allocation to the next call. Each run of 512 samples includes eight frames.
    EXPECT_EQ(block.run(stream), Status::ok);
    EXPECT_EQ(scope.count(), 0u);
}

// The key spectra the callback sees, frame by frame, with the main spectra
// as analysed.
struct KeyRecorder {
    std::vector<std::uint64_t> positions;
    std::vector<std::vector<cfloat>> main;
    std::vector<std::vector<cfloat>> key;
};

bool record_key(void* context, const Frame& frame) {
    auto& r = *static_cast<KeyRecorder*>(context);
    r.positions.push_back(frame.position);
    // Copies the bins themselves, since they are compared after the run, when the stream has moved
    // on. Only channel 1 is recorded, so the stream must be stereo or the pointer would be null.
    r.main.emplace_back(frame.main_spectrum[1], frame.main_spectrum[1] + frame.bins);
    r.key.emplace_back(frame.key_spectrum[1], frame.key_spectrum[1] + frame.bins);
    return true;
}

// A key that is the main input itself needs no transform of its own, but the
// spectrum must be exactly the one the transform would give, also while the
// window still holds samples of an earlier sidechain key. From sample 16 on
// the blocks pass the main spans themselves as key, so for a few frames the
// key spans alias the main ones while the window is still part sidechain.
TEST(WindowedFftStreamKey, KeyEqualToTheInputGetsExactlyTheTransformOfItsWindow) {
    constexpr std::size_t n = 8;
    constexpr std::size_t m = 16;
    constexpr std::size_t hop = 2;
    constexpr std::size_t length = 64;
    constexpr std::size_t switch_at = 16;
    const std::vector<float> window = periodic_hann(n);
    const Signal main = random_signal(2, length, 31);
    Signal key = random_signal(2, length, 32);
    // From sample 16 on the key holds main's values, so key[1] describes what channel 1 received
    // even in the blocks that pass the main spans instead.
    std::copy(main[1].begin() + switch_at, main[1].end(), key[1].begin() + switch_at);

    KeyRecorder recorder;
    Stream stream;
    ASSERT_EQ(stream.prepare(config(2, n, m, hop), window, &record_key, &recorder), Status::ok);
    Signal out = blank(2, length);
    for (std::size_t offset = 0; offset < length; offset += 16) {
        Block block(main, key, out, offset, 16);
        if (offset >= switch_at) {
            // Replaces the key views by the main ones, so the stream sees the same addresses and
            // not merely equal samples.
            block.key = block.main;
        }
        ASSERT_EQ(block.run(stream), Status::ok);
    }

    // The spectra are compared bit for bit, so this has to be a transform that rounds exactly as
    // the stream's own does. Another plan could differ in the last digits.
    transforms::FastRealFftPlan<float> plan;
    ASSERT_EQ(plan.prepare(m), transforms::Status::ok);
    std::size_t reused = 0;
    for (std::size_t f = 0; f < recorder.positions.size(); ++f) {
        const std::size_t t = recorder.positions[f];
        SCOPED_TRACE("frame at " + std::to_string(t));
        std::vector<float> windowed(m, 0.0f);
        for (std::size_t j = 0; j < n; ++j) {
            // Rebuilds the window of the frame at t, whose index j holds input t + j - n. Inputs
            // before position 0 count as silence, and testing the sum first keeps the unsigned
            // index from wrapping.
            windowed[j] = t + j >= n ? key[1][t + j - n] * window[j] : 0.0f;
        }
        std::vector<cfloat> expected(m / 2 + 1);
        ASSERT_EQ(plan.forward(windowed, expected), transforms::Status::ok);
        EXPECT_EQ(recorder.key[f], expected);
        // The Hann window's first value is 0, so the oldest sample of a
        // window does not count.
        const bool window_holds_sidechain = t + 1 < switch_at + n;
        // Frames from 24 on hold only samples 16 and later, so key and main must match. The frame
        // at 22 still has sample 15 at index 1, where the Hann weight is not zero.
        if (!window_holds_sidechain) {
            EXPECT_EQ(recorder.key[f], recorder.main[f]);
            ++reused;
        } else if (t > 1) {
            // The frame at 0 is left out because it holds only silence, which makes both spectra
            // zero and equal.
            EXPECT_NE(recorder.key[f], recorder.main[f]);
        }
    }
    // Twenty frames, at 24 to 62, should take the equal branch; the count guards against a run in
    // which it was hardly tested.
    EXPECT_GT(reused, 10u);
}

}  // namespace
}  // namespace veyra::spectral::stream
