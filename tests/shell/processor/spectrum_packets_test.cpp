// Display packets as the controller receives them: spacing, sequence, the
// flags before and after a full frame, the display arrays, and the hosts
// and modes in which no queue exists.
#include <chrono>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "bundle_host.h"
#include "params/parameter_catalogue.h"
#include "shell/protocol/message_ids.h"
#include "tools/harness/host_message.h"

namespace {

using namespace veyra::kest;
using namespace veyra::kest::testing;
using namespace Steinberg;
using namespace Steinberg::Vst;

// Plays noise through instances that log their messages, then reads the spectrum packets back from
// that log. A test loads the module, starts an instance with these options, enables the packets
// and renders; sentPackets() then gives what was sent so far. Enabling has to come before
// rendering, and with a host run loop the loop is pumped before the log is read. The last test
// turns this round and shows that packets stay away without a queue while the audio remains
// identical.
veyra::harness::InstanceOptions recording() {
    veyra::harness::InstanceOptions options;
    options.recordMessages = true;
    return options;
}

// Renders `blocks` blocks of `block` samples, pumping the host's run loop
// after each one as a host's main thread would between audio callbacks.
void renderPumped(veyra::harness::PluginInstance& instance, int32 block, int blocks, std::uint32_t seed = 41) {
    // One noise sequence feeds each channel of the main bus; block b starts at b * block, so the
    // signal runs on without repeating.
    const auto x = noise(static_cast<std::size_t>(block) * static_cast<std::size_t>(blocks), seed, 0.3f);
    for (int b = 0; b < blocks; ++b) {
        for (int32 ch = 0; ch < instance.inputChannels(0); ++ch)
            std::copy_n(x.begin() + b * block, block, instance.input(0, ch).begin());
        // A failed ASSERT leaves this helper but not the calling test, which goes on to its packet
        // checks.
        ASSERT_EQ(instance.process(block), kResultOk);
        instance.pumpRunLoop();
    }
}

void expectWellFormedDisplay(const SpectrumPacket& p) {
    EXPECT_EQ(p.binCount, kDisplayBins);
    EXPECT_EQ(p.frequency[0], 50.0f);
    EXPECT_EQ(p.frequency[kDisplayBins - 1], 20000.0f);
    for (std::size_t i = 1; i < kDisplayBins; ++i) ASSERT_GT(p.frequency[i], p.frequency[i - 1]) << i;
    for (std::size_t c = 0; c < p.channelCount; ++c)
        for (std::size_t i = 0; i < kDisplayBins; ++i) {
            // Written as a range test so that NaN, for which both comparisons are false, fails
            // too.
            ASSERT_TRUE(p.gain[c][i] >= 0.0f && p.gain[c][i] <= 1.0f) << c << "/" << i;
            // Reduction is the gain in decibels with the sign turned: 0.5 gives about 6.02 dB and
            // 1 gives 0. The 1e-12 floor makes a gain of 0 read as 240 dB instead of infinity.
            ASSERT_NEAR(p.reductionDb[c][i], -20.0f * std::log10(std::max(1e-12f, p.gain[c][i])), 1e-3f);
        }
}

TEST(SpectrumPackets, OneEvery800SamplesAt48kHzWithDisplayArraysAfterAFullFrame) {
    auto module = loadBundle();
    auto instance = startInstance(module, {}, recording());
    ASSERT_EQ(enableSpectrum(*instance, true), kResultOk);
    renderPumped(*instance, 160, 40);  // 6400 samples
    const auto packets = sentPackets(*instance);
    // A packet is due every 800 samples, which is every fifth block here: 6400 / 800 = 8.
    ASSERT_EQ(packets.size(), 8u);
    for (std::size_t k = 0; k < packets.size(); ++k) {
        SCOPED_TRACE(k);
        const SpectrumPacket& p = packets[k];
        const std::size_t endSample = 800 * (k + 1);
        EXPECT_EQ(p.version, 1u);
        EXPECT_EQ(p.sequence, k + 1);
        EXPECT_EQ(p.channelCount, 2u);
        EXPECT_EQ(p.sampleRate, 48000.0);
        EXPECT_EQ(p.raw[param::kDepth], factory_raw_state()[param::kDepth]);
        EXPECT_GT(p.peak[0], 0.0f);
        // Packets 1 and 2 end at samples 800 and 1600, short of a 2048-sample frame; the third, at
        // 2400, is the first with display arrays. Going from 5 to 7 sets the bit of value 2.
        // Sequence, raw values and peaks are expected from the first packet on.
        if (endSample < 2048) {
            EXPECT_EQ(p.flags, 5u);
            EXPECT_EQ(p.binCount, 0u);
        } else {
            EXPECT_EQ(p.flags, 7u);
            EXPECT_GT(p.capturedFrames, 0u);
            expectWellFormedDisplay(p);
        }
    }

    ASSERT_EQ(enableSpectrum(*instance, false), kResultOk);
    // Without clearing, the eight packets from above would still be in the log. At the old spacing
    // the next 3200 samples would add four.
    instance->messages().clearRecorded();
    renderPumped(*instance, 160, 20);
    EXPECT_TRUE(sentPackets(*instance).empty()) << "switched off by the controller";
}

TEST(SpectrumPackets, At44100HzTheTopIsStill20kHzAndTheSpacing735) {
    auto module = loadBundle();
    // Five blocks of 147 make 735 samples, so packets again end on block boundaries, 60 per second
    // as at 48 kHz.
    auto instance = startInstance(module, {.sampleRate = 44100.0, .maxBlock = 147}, recording());
    ASSERT_EQ(enableSpectrum(*instance, true), kResultOk);
    renderPumped(*instance, 147, 40);  // 5880 samples = 8 × 735
    const auto packets = sentPackets(*instance);
    ASSERT_EQ(packets.size(), 8u);
    EXPECT_EQ(packets[1].flags, 5u) << "1470 samples: not yet a full frame";
    EXPECT_EQ(packets[2].flags, 7u) << "2205 samples";
    expectWellFormedDisplay(packets.back());
}

TEST(SpectrumPackets, HostBypassShowsNoReductionButStillSendsValuesAndPeaks) {
    auto module = loadBundle();
    auto instance = startInstance(module, {.sampleRate = 48000.0, .maxBlock = 160}, recording());
    ASSERT_EQ(enableSpectrum(*instance, true), kResultOk);
    ASSERT_EQ(sendRawEdit(*instance, param::kHostBypass, 1.0f), kResultOk);
    renderPumped(*instance, 160, 30);
    const auto packets = sentPackets(*instance);
    ASSERT_FALSE(packets.empty());
    const SpectrumPacket& p = packets.back();
    // 4800 samples put the last packet well past the first full frame, so the display arrays are
    // present and must read exactly 1 and 0 dB.
    EXPECT_EQ(p.flags, 7u);
    EXPECT_EQ(p.raw[param::kHostBypass], 1.0f);
    EXPECT_GT(p.peak[0], 0.0f);
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < kDisplayBins; ++i) {
            ASSERT_EQ(p.gain[c][i], 1.0f);
            ASSERT_EQ(p.reductionDb[c][i], 0.0f);
        }
}

TEST(SpectrumPackets, AHostWithoutARunLoopStillGetsThem) {
    auto module = loadBundle({.offerRunLoop = false});
    auto instance = startInstance(module, {.maxBlock = 800}, recording());
    ASSERT_EQ(enableSpectrum(*instance, true), kResultOk);
    const auto x = noise(800, 42, 0.3f);
    for (int b = 0; b < 3; ++b) {
        for (int32 ch = 0; ch < 2; ++ch) std::copy(x.begin(), x.end(), instance->input(0, ch).begin());
        ASSERT_EQ(instance->process(800), kResultOk);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Nothing pumps a run loop here, so the test does not control when packets turn up. Polling
    // ends at three packets or after 5 seconds, and the size check below decides.
    while (sentPackets(*instance).size() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto packets = sentPackets(*instance);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[2].sequence, 3u);
}

// Enables packets without a host connection, straight at the processor.
void enableDirectly(veyra::harness::PluginInstance& instance) {
    IPtr<IConnectionPoint> point;
    void* raw = nullptr;
    ASSERT_EQ(instance.component()->queryInterface(IConnectionPoint::iid, &raw), kResultOk);
    // queryInterface has already added a reference for the caller; owned() takes it over without
    // adding another.
    point = owned(static_cast<IConnectionPoint*>(raw));
    // The false has the same purpose: a new object starts with a count of one, which the pointer
    // adopts.
    IPtr<veyra::harness::HostMessage> message(new veyra::harness::HostMessage, false);
    message->setMessageID(kSpectrumEnableMessage);
    message->attributeList().setInt(kAttrEnabled, 1);
    ASSERT_EQ(point->notify(message), kResultOk);
}

TEST(SpectrumPackets, WithoutAQueueNoPacketsAndTheSameAudio) {
    auto module = loadBundle();
    const std::size_t length = 3 * 2048;
    const Channels in{noise(length, 43, 0.5f), noise(length, 44, 0.5f)};

    auto connected = startInstance(module, {}, recording());
    ASSERT_EQ(enableSpectrum(*connected, true), kResultOk);
    const Channels reference = render(*connected, in, 512);
    connected->pumpRunLoop();
    EXPECT_FALSE(sentPackets(*connected).empty());

    veyra::harness::InstanceOptions alone = recording();
    alone.connect = false;
    auto unconnected = startInstance(module, {}, alone);
    enableDirectly(*unconnected);
    EXPECT_EQ(render(*unconnected, in, 512), reference);
    unconnected->pumpRunLoop();
    EXPECT_TRUE(sentPackets(*unconnected).empty());

    auto offline = startInstance(module, {.processMode = kOffline}, recording());
    ASSERT_EQ(enableSpectrum(*offline, true), kResultOk);
    EXPECT_EQ(render(*offline, in, 512), reference) << "offline at the default quality sounds the same";
    offline->pumpRunLoop();
    EXPECT_TRUE(sentPackets(*offline).empty());
    // Stricter than finding no packets: enabling succeeds offline, yet no queue may even be
    // opened.
    EXPECT_EQ(offline->messages().recordedCount("DataExchangeQueueOpened"), 0u);
}

}  // namespace
