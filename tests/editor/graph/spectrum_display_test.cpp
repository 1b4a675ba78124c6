/*
 * Checks the path from incoming packets to the reduction values shown on the graph. intake fetches
 * a packet from the bridge, refuses bad or repeated ones and reports whether the sample rate
 * changed; ease then moves the displayed values towards the latest packet by a time step. The two
 * are separate, so a new packet changes nothing visible until the next ease, unless its geometry
 * differs and the display restarts from zero.
 */
#include "editor/graph/spectrum_display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "editor/support/fake_bridge.h"
#include "graph_test_support.h"

namespace veyra::kest {
namespace {

using testing::displayPacket;
using testing::FakeBridge;

constexpr double kTick = 1.0 / 60.0;

// Share of the remaining way covered in dt while rising, with a 6 ms time constant: about 0.94 in
// one tick.
float riseFactor(double dt) { return static_cast<float>(1.0 - std::exp(-dt / 0.006)); }
// The same while falling, at 45 ms: about 0.31 in one tick.
float fallFactor(double dt) { return static_cast<float>(1.0 - std::exp(-dt / 0.045)); }

TEST(SpectrumIntake, RefusesPacketsTheGraphCannotShow) {
    struct Case {
        const char* name;
        std::function<void(SpectrumPacket&)> spoil;
    };
    // Each entry breaks one field of an otherwise good packet. 769 is one bin more than the packet
    // arrays hold, and the subnormal rate is positive yet still refused.
    const Case cases[] = {
        {"display flag missing", [](SpectrumPacket& p) { p.flags = SpectrumPacket::kRawValid; }},
        {"1 bin", [](SpectrumPacket& p) { p.binCount = 1; }},
        {"769 bins", [](SpectrumPacket& p) { p.binCount = 769; }},
        {"no channel", [](SpectrumPacket& p) { p.channelCount = 0; }},
        {"3 channels", [](SpectrumPacket& p) { p.channelCount = 3; }},
        {"zero sample rate", [](SpectrumPacket& p) { p.sampleRate = 0.0; }},
        {"negative sample rate", [](SpectrumPacket& p) { p.sampleRate = -48000.0; }},
        {"subnormal sample rate", [](SpectrumPacket& p) { p.sampleRate = 1e-310; }},
        {"infinite sample rate", [](SpectrumPacket& p) { p.sampleRate = std::numeric_limits<double>::infinity(); }},
        {"NaN sample rate", [](SpectrumPacket& p) { p.sampleRate = std::nan(""); }},
    };
    for (const Case& c : cases) {
        FakeBridge bridge;
        bridge.havePacket = true;
        // Differs from a new display's 48000 Hz and carries 2 dB, so wrongly accepting the packet
        // would show in the checks below.
        bridge.packet = displayPacket(1, 2, 44100.0, 2.0f);
        c.spoil(bridge.packet);
        SpectrumDisplay display;
        EXPECT_FALSE(display.intake(bridge)) << c.name;
        EXPECT_FALSE(display.haveSpectrum()) << c.name;
        EXPECT_FALSE(display.ease(kTick)) << c.name;
        EXPECT_EQ(display.sampleRate(), 48000.0) << c.name;
    }

    FakeBridge none;
    SpectrumDisplay display;
    // A bridge without a packet leaves the display empty as well.
    EXPECT_FALSE(display.intake(none));
    EXPECT_FALSE(display.haveSpectrum());
}

TEST(SpectrumIntake, SmallestAndLargestGeometriesAreShown) {
    // Both ends of the accepted range, next to the 1 and 769 bins refused above.
    for (const std::uint32_t bins : {2u, 768u}) {
        FakeBridge bridge;
        bridge.havePacket = true;
        bridge.packet = displayPacket(1, 1);
        bridge.packet.binCount = bins;
        SpectrumDisplay display;
        display.intake(bridge);
        EXPECT_TRUE(display.haveSpectrum()) << bins;
        EXPECT_EQ(display.displayed().binCount, bins);
    }
}

TEST(SpectrumIntake, ReportsOnlyAChangeOfSampleRate) {
    FakeBridge bridge;
    bridge.havePacket = true;
    SpectrumDisplay display;

    bridge.packet = displayPacket(1, 2, 48000.0);
    // The first packet matches the rate a new display already assumes, so there is no change to
    // report even though the spectrum is now present.
    EXPECT_FALSE(display.intake(bridge));
    EXPECT_TRUE(display.haveSpectrum());

    bridge.packet = displayPacket(2, 2, 96000.0);
    EXPECT_TRUE(display.intake(bridge));
    EXPECT_EQ(display.sampleRate(), 96000.0);

    bridge.packet = displayPacket(3, 2, 96000.0);
    // The new rate is reported once; a further packet at 96000 Hz is no change.
    EXPECT_FALSE(display.intake(bridge));
}

TEST(SpectrumIntake, TheSameSequenceChangesNothing) {
    FakeBridge bridge;
    bridge.havePacket = true;
    bridge.packet = displayPacket(7, 2, 48000.0, 3.0f);
    SpectrumDisplay display;
    display.intake(bridge);

    // Every other property differs from the first packet, so any field taken over despite the
    // repeated sequence would show.
    bridge.packet = displayPacket(7, 1, 44100.0, 9.0f);
    EXPECT_FALSE(display.intake(bridge));
    EXPECT_EQ(display.latest().reductionDb[0][100], 3.0f);
    EXPECT_EQ(display.latest().channelCount, 2u);
    EXPECT_EQ(display.sampleRate(), 48000.0);
}

TEST(SpectrumBallistics, RisesFastFallsSlowly) {
    FakeBridge bridge;
    bridge.havePacket = true;
    bridge.packet = displayPacket(1, 2, 48000.0, 6.0f);
    SpectrumDisplay display;
    display.intake(bridge);
    EXPECT_EQ(display.displayed().reductionDb[1][10], 0.0f) << "a new display starts from nothing";

    EXPECT_TRUE(display.ease(kTick));
    const float risen = 6.0f * riseFactor(kTick);
    EXPECT_NEAR(display.displayed().reductionDb[0][10], risen, 1e-5);
    // Looks at the last bin of the second channel, so easing has to cover the full range.
    EXPECT_NEAR(display.displayed().reductionDb[1][767], risen, 1e-5);

    bridge.packet = displayPacket(2, 2, 48000.0, 1.0f);
    display.intake(bridge);
    EXPECT_NEAR(display.displayed().reductionDb[0][10], risen, 1e-5) << "same geometry keeps the display";
    display.ease(kTick);
    // Now the target lies below the display, so the slow factor applies: from about 5.63 towards 1
    // gives roughly 4.20.
    EXPECT_NEAR(display.displayed().reductionDb[0][10], risen + (1.0f - risen) * fallFactor(kTick), 1e-5);

    // Long gaps count as 0.1 s; a zero step leaves everything.
    const float before = display.displayed().reductionDb[0][10];
    // Compared exactly with the value before, since a zero step has a factor of 0.
    display.ease(0.0);
    EXPECT_EQ(display.displayed().reductionDb[0][10], before);
    display.ease(3.0);
    // 0.1 s covers about 89% of the way, so even after a long pause the value does not jump
    // straight to its target.
    EXPECT_NEAR(display.displayed().reductionDb[0][10], before + (1.0f - before) * fallFactor(0.1), 1e-5);
}

TEST(SpectrumBallistics, RefusedPacketsLeaveTheDecayGoing) {
    FakeBridge bridge;
    bridge.havePacket = true;
    bridge.packet = displayPacket(1, 1, 48000.0, 4.0f);
    SpectrumDisplay display;
    display.intake(bridge);
    // One second brings the display practically to 4 dB. The next packet then sets the target to 0
    // without moving the display yet.
    for (int i = 0; i < 60; ++i) display.ease(kTick);
    bridge.packet = displayPacket(2, 1, 48000.0, 0.0f);
    display.intake(bridge);

    bridge.packet = displayPacket(3, 3, 48000.0, 9.0f);
    EXPECT_FALSE(display.intake(bridge));
    const float before = display.displayed().reductionDb[0][50];
    display.ease(kTick);
    // The display keeps falling towards the last accepted target of 0 and does not head for the
    // refused packet's 9.
    EXPECT_NEAR(display.displayed().reductionDb[0][50], before * (1.0f - fallFactor(kTick)), 1e-5);
}

TEST(SpectrumBallistics, NeverBelowZero) {
    FakeBridge bridge;
    bridge.havePacket = true;
    bridge.packet = displayPacket(1, 1, 48000.0, -5.0f);
    SpectrumDisplay display;
    display.intake(bridge);
    display.ease(kTick);
    // The packet asks for -5, but the shown reduction must stay at exactly 0.
    EXPECT_EQ(display.displayed().reductionDb[0][0], 0.0f);
}

TEST(SpectrumBallistics, NewGeometryRestartsFromZero) {
    struct Case {
        const char* name;
        std::uint32_t channels;
        std::uint32_t bins;
        double rate;
    };
    const Case cases[] = {
        {"mono to stereo", 2, 768, 48000.0},
        {"other bin count", 1, 512, 48000.0},
        {"other sample rate", 1, 768, 44100.0},
    };
    for (const Case& c : cases) {
        FakeBridge bridge;
        bridge.havePacket = true;
        bridge.packet = displayPacket(1, 1, 48000.0, 5.0f);
        SpectrumDisplay display;
        display.intake(bridge);
        for (int i = 0; i < 30; ++i) display.ease(kTick);
        // Makes sure the display has settled first; otherwise the zero after the change would
        // prove nothing.
        ASSERT_NEAR(display.displayed().reductionDb[0][20], 5.0f, 1e-3) << c.name;

        // Carries the same 5 dB as before, so a display that kept its values would still read 5
        // here.
        bridge.packet = displayPacket(2, c.channels, c.rate, 5.0f);
        bridge.packet.binCount = c.bins;
        display.intake(bridge);
        EXPECT_EQ(display.displayed().channelCount, c.channels) << c.name;
        EXPECT_EQ(display.displayed().binCount, c.bins) << c.name;
        EXPECT_EQ(display.displayed().reductionDb[0][20], 0.0f) << c.name;
        // The fresh display then rises like a new one, to about 4.69 dB after one tick.
        display.ease(kTick);
        EXPECT_NEAR(display.displayed().reductionDb[0][20], 5.0f * riseFactor(kTick), 1e-5) << c.name;
    }
}

}  // namespace
}  // namespace veyra::kest
