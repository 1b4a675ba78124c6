/*
 * Two kinds of check on the synthesised demo signal. The first renders it twice at 44.1 kHz and
 * compares length, channels and peak; the second renders one second at 48 kHz and uses powerAt to
 * compare two frequency bands of the left channel.
 */
#include "tools/render/demo_signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace {

using namespace veyra::render;

// Power of one frequency over a stretch of a channel (a single DFT bin).
double powerAt(const std::vector<float>& x, std::size_t start, std::size_t length, double hz, double rate) {
    std::complex<double> sum = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const double w = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        sum += static_cast<double>(x[start + i]) * std::polar(1.0, -w);
    }
    return std::norm(sum) / static_cast<double>(length);
}

TEST(DemoSignal, IsStereoDeterministicAndBelowFullScale) {
    const auto a = makeDemoSignal(44100, 2.0);
    const auto b = makeDemoSignal(44100, 2.0);
    ASSERT_EQ(a.channelCount(), 2);
    EXPECT_EQ(a.sampleRate, 44100);
    EXPECT_EQ(a.frames(), 88200u);
    EXPECT_EQ(a.channels, b.channels);
    EXPECT_NE(a.channels[0], a.channels[1]);
    float peak = 0;
    for (const auto& channel : a.channels) {
        for (float x : channel) {
            ASSERT_TRUE(std::isfinite(x));
            peak = std::max(peak, std::fabs(x));
        }
    }
    // 0.707 of full scale is about -3 dB, so the signal must reach that level as well as stay
    // below 1.0.
    EXPECT_NEAR(peak, 0.707f, 1e-4f);
}

TEST(DemoSignal, CarriesAResonanceWellAboveItsNeighbourhood) {
    const auto demo = makeDemoSignal(48000, 1.0);
    // Inside the 1.25 kHz peak's drift range against a quiet stretch between peaks.
    double peak = 0;
    // 4800 frames at 48 kHz last 0.1 s, so 10 Hz steps land exactly on the window's DFT bins.
    for (double hz = 1000; hz <= 1500; hz += 10) {
        peak = std::max(peak, powerAt(demo.channels[0], 24000, 4800, hz, 48000));
    }
    double valley = 0;
    for (double hz = 4500; hz <= 5000; hz += 10) {
        valley = std::max(valley, powerAt(demo.channels[0], 24000, 4800, hz, 48000));
    }
    EXPECT_GT(peak, 10 * valley);
}

}  // namespace
