// Display packets into the controller: which queues and blocks it takes,
// which packets it refuses, and the packets a running processor sends.
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "connected_pair.h"
#include "packet_builder.h"
#include "params/parameter_catalogue.h"
#include "params/state_block.h"
#include "shell/protocol/message_ids.h"
#include "tools/harness/byte_stream.h"

namespace veyra::kest::testing {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Stands for a queue the controller did not ask for. It only has to differ from
// kSpectrumUserContext.
constexpr uint32 kOtherContext = 0x4B455355u;  // "KESU"
// Host parameter ids are the catalogue index plus 1000, so index 4 becomes id 1004.
constexpr ParamID kDepthId = 1000 + param::kDepth;

// Each test gets a fresh ConnectedPair, so sequence numbers can start at 1 again and no packet or
// open queue carries over from another test.
class SpectrumReceptionTest : public ::testing::Test {
protected:
    // The flag goes in as true, so reading false afterwards proves that the controller wrote it.
    // The check also runs for queues the controller refuses.
    void open(uint32 context = kSpectrumUserContext, uint32 blockSize = kSpectrumPacketSize) {
        TBool background = true;
        controller().queueOpened(context, blockSize, background);
        EXPECT_FALSE(background) << "blocks are wanted on the main thread";
    }
    // The block points at a local copy that dies when this returns, so the controller has to keep
    // its own copy for a later shownSequence to find the packet.
    void deliver(const SpectrumPacket& packet, uint32 context = kSpectrumUserContext, bool background = false) {
        SpectrumPacket copy = packet;
        DataExchangeBlock block{&copy, kSpectrumPacketSize, 0};
        controller().onDataExchangeBlocksReceived(context, 1, &block, background);
    }
    // The sequence of the packet the editor would read, 0 for none.
    std::uint64_t shownSequence() {
        // Because 0 means that nothing is shown, the tests number their packets from 1.
        SpectrumPacket out{};
        return pair.bridge().readSpectrumSnapshot(out) ? out.sequence : 0;
    }
    Controller& controller() { return pair.controller(); }

    ConnectedPair pair;
};

// Each case delivers the same packet twice, first under the case's own context and then under the
// processor's. A refused queue must leave both without effect. For example, the third case is one
// byte too small, so packet 3 must not appear and the result is 0.
TEST_F(SpectrumReceptionTest, OnlyTheProcessorsQueueIsAccepted) {
    struct Case {
        uint32 context;
        uint32 blockSize;
        bool accepted;
    };
    const Case cases[] = {{kSpectrumUserContext, kSpectrumPacketSize, true},
                          {kSpectrumUserContext, 65536, true},
                          {kSpectrumUserContext, kSpectrumPacketSize - 1, false},
                          {kOtherContext, kSpectrumPacketSize, false},
                          {0, kSpectrumPacketSize, false}};
    std::uint64_t sequence = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.context << " " << std::dec << c.blockSize);
        // Drops the previous case's queue and packet. Without this, a refused case would still
        // show the older sequence instead of 0.
        controller().queueClosed(kSpectrumUserContext);
        open(c.context, c.blockSize);
        deliver(validPacket(++sequence, 2.0f), c.context);
        // Catches a controller that refuses the odd context on delivery but still opened the
        // processor's queue when asked for another one.
        deliver(validPacket(sequence, 2.0f));
        EXPECT_EQ(shownSequence(), c.accepted ? sequence : 0);
    }
}

// Packet 1 with depth 2 is the baseline. The calls that must be ignored carry packet 2 with depth
// 5, so a call wrongly taken shows up in both the sequence and the model.
TEST_F(SpectrumReceptionTest, BlocksOutsideTheRulesAreIgnored) {
    open();
    deliver(validPacket(1, 2.0f));
    ASSERT_EQ(shownSequence(), 1u);

    SpectrumPacket packet = validPacket(2, 5.0f);
    DataExchangeBlock good{&packet, kSpectrumPacketSize, 0};
    // All 65 entries point at the same valid packet, which leaves the count as the one reason to
    // refuse the call.
    DataExchangeBlock many[65];
    for (auto& b : many) b = good;
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    // Each call differs from an accepted one in a single argument or block field, so a failure
    // names the rule that broke.
    const Case cases[] = {
        {"background thread", [&] { controller().onDataExchangeBlocksReceived(kSpectrumUserContext, 1, &good, true); }},
        {"no blocks", [&] { controller().onDataExchangeBlocksReceived(kSpectrumUserContext, 0, &good, false); }},
        {"65 blocks", [&] { controller().onDataExchangeBlocksReceived(kSpectrumUserContext, 65, many, false); }},
        {"null blocks", [&] { controller().onDataExchangeBlocksReceived(kSpectrumUserContext, 1, nullptr, false); }},
        {"another queue", [&] { controller().onDataExchangeBlocksReceived(kOtherContext, 1, &good, false); }},
        {"short block",
         [&] {
             // The data behind the pointer is complete; the announced size alone is one byte
             // short.
             DataExchangeBlock b{&packet, kSpectrumPacketSize - 1, 0};
             controller().onDataExchangeBlocksReceived(kSpectrumUserContext, 1, &b, false);
         }},
        {"null data",
         [&] {
             DataExchangeBlock b{nullptr, kSpectrumPacketSize, 0};
             controller().onDataExchangeBlocksReceived(kSpectrumUserContext, 1, &b, false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.call();
        EXPECT_EQ(shownSequence(), 1u);
        // The display and the parameter model are separate results of a packet, so both are
        // checked.
        EXPECT_EQ(pair.bridge().getRaw(param::kDepth), 2.0f);
    }

    // Several blocks in one call are taken in order (skipping unusable ones): the newest wins.
    SpectrumPacket third = validPacket(3, 6.0f);
    SpectrumPacket fourth = validPacket(4, 7.0f);
    // The null entry in the middle must be skipped without ending the batch, or the result would
    // stay at packet 3. The last block announces 8 bytes more than a packet needs, which is
    // allowed: a size is a minimum, not an exact match.
    DataExchangeBlock batch[] = {{&third, kSpectrumPacketSize, 0},
                                 {nullptr, kSpectrumPacketSize, 1},
                                 {&fourth, kSpectrumPacketSize + 8, 2}};
    controller().onDataExchangeBlocksReceived(kSpectrumUserContext, 3, batch, false);
    EXPECT_EQ(shownSequence(), 4u);
    EXPECT_EQ(pair.bridge().getRaw(param::kDepth), 7.0f);
}

// A single bad field must reject the whole packet. A spoiled gain entry, for example, also keeps
// the valid depth of 8 out of the model, the controller and the host's parameter object.
TEST_F(SpectrumReceptionTest, MalformedPacketsChangeNothing) {
    open();
    deliver(validPacket(1, 2.0f));
    ASSERT_EQ(shownSequence(), 1u);
    // Taken after the baseline packet, so it reflects depth 2 and not the factory value.
    const double depthBefore = controller().getParamNormalized(kDepthId);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Case {
        const char* what;
        std::function<void(SpectrumPacket&)> spoil;
    };
    // The known flag bits are 1, 2 and 4, so 8 and 15 both carry an unknown one. The builder's
    // frequencies rise by 26 Hz per bin: entry 399 is 10424 Hz, and copying entry 398 into 400
    // makes the table fall back to 10398 Hz. Entries at index 767 and in the second channel show
    // that checking reaches the end of the arrays.
    const Case cases[] = {
        {"version 2", [](SpectrumPacket& p) { p.version = 2; }},
        {"flags 0", [](SpectrumPacket& p) { p.flags = 0; }},
        {"flags 8", [](SpectrumPacket& p) { p.flags = 8; }},
        {"flags 15", [](SpectrumPacket& p) { p.flags = 15; }},
        {"raw NaN", [&](SpectrumPacket& p) { p.raw[param::kMix] = nan; }},
        {"raw out of range", [](SpectrumPacket& p) { p.raw[param::kMix] = 100.5f; }},
        {"raw between steps", [](SpectrumPacket& p) { p.raw[param::kLowCutSlope] = 0.5f; }},
        {"negative peak", [](SpectrumPacket& p) { p.peak[1] = -0.001f; }},
        {"infinite peak", [&](SpectrumPacket& p) { p.peak[0] = inf; }},
        {"sample rate 0", [](SpectrumPacket& p) { p.sampleRate = 0.0; }},
        {"sample rate NaN", [](SpectrumPacket& p) { p.sampleRate = std::nan(""); }},
        {"binCount 0", [](SpectrumPacket& p) { p.binCount = 0; }},
        {"binCount 769", [](SpectrumPacket& p) { p.binCount = 769; }},
        {"channelCount 0", [](SpectrumPacket& p) { p.channelCount = 0; }},
        {"channelCount 3", [](SpectrumPacket& p) { p.channelCount = 3; }},
        {"decreasing frequency", [](SpectrumPacket& p) { p.frequency[400] = p.frequency[398]; }},
        {"negative first frequency", [](SpectrumPacket& p) { p.frequency[0] = -1.0f; }},
        {"frequency above Nyquist", [](SpectrumPacket& p) { p.frequency[767] = 24000.5f; }},
        {"frequency NaN", [&](SpectrumPacket& p) { p.frequency[10] = nan; }},
        {"reserved entry infinite", [&](SpectrumPacket& p) { p.reservedA[0][5] = inf; }},
        {"second reserved pair NaN", [&](SpectrumPacket& p) { p.reservedB[1][767] = nan; }},
        {"reductionDb -0.001", [](SpectrumPacket& p) { p.reductionDb[0][100] = -0.001f; }},
        {"gain NaN", [&](SpectrumPacket& p) { p.gain[0][0] = nan; }},
        {"second channel negative gain", [](SpectrumPacket& p) { p.gain[1][767] = -0.5f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for every case, so exactly one field is wrong at a time. Sequence 9 is newer
        // than the packet shown, so age cannot explain a refusal.
        SpectrumPacket packet = validPacket(9, 8.0f);
        c.spoil(packet);
        deliver(packet);
        EXPECT_EQ(shownSequence(), 1u);
        EXPECT_EQ(pair.bridge().getRaw(param::kDepth), 2.0f);
        EXPECT_EQ(controller().getParamNormalized(kDepthId), depthBefore);
        // The controller's own value and the parameter object are read separately, as one could
        // move without the other.
        EXPECT_EQ(controller().getParameterObject(kDepthId)->getNormalized(), depthBefore);
    }
}

// The counterpart to the malformed packets: limits are inclusive, and only the sections and
// entries a packet announces are checked.
TEST_F(SpectrumReceptionTest, BorderlinePacketsAreAccepted) {
    open();
    struct Case {
        const char* what;
        std::function<void(SpectrumPacket&)> change;
    };
    // Negative zero compares equal to zero, so a test of the sign bit would wrongly refuse it.
    // Flags 3, 5 and 6 leave out peaks, display arrays and raw state in turn, and each of these
    // cases spoils the section left out. A binCount of 0 passes here with flags 5 but is refused
    // when display arrays are announced.
    const Case cases[] = {
        {"reductionDb -0.0", [](SpectrumPacket& p) { p.reductionDb[0][3] = -0.0f; }},
        {"peaks of either zero", [](SpectrumPacket& p) { p.peak[0] = -0.0f, p.peak[1] = 0.0f; }},
        {"subnormal peak", [](SpectrumPacket& p) { p.peak[0] = std::numeric_limits<float>::denorm_min(); }},
        {"repeated frequency and 0 Hz", [](SpectrumPacket& p) { p.frequency[0] = 0.0f, p.frequency[1] = 0.0f; }},
        {"frequency at Nyquist", [](SpectrumPacket& p) { p.frequency[767] = 24000.0f; }},
        {"mono ignores the second channel", [](SpectrumPacket& p) { p.channelCount = 1, p.gain[1][0] = -1.0f; }},
        {"entries past binCount ignored", [](SpectrumPacket& p) { p.binCount = 10, p.frequency[20] = -5.0f; }},
        {"peaks not announced are not checked",
         [](SpectrumPacket& p) { p.flags = 3, p.peak[0] = std::numeric_limits<float>::quiet_NaN(); }},
        {"display arrays not announced are not checked", [](SpectrumPacket& p) { p.flags = 5, p.binCount = 0; }},
        {"raw not announced is not checked",
         [](SpectrumPacket& p) { p.flags = 6, p.raw[0] = std::numeric_limits<float>::quiet_NaN(); }},
    };
    std::uint64_t sequence = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new number per case makes each acceptance visible; a refused packet would leave the
        // previous sequence showing.
        SpectrumPacket packet = validPacket(++sequence, 2.0f);
        c.change(packet);
        deliver(packet);
        EXPECT_EQ(shownSequence(), sequence);
    }
}

// Raw state alone updates the parameters and leaves the shown packet in place. Adding peaks is
// enough for the packet to replace it, even without display arrays.
TEST_F(SpectrumReceptionTest, StateOnlyPacketsMoveTheModelAndTheHostButNotTheDisplay) {
    open();
    deliver(validPacket(1, 2.0f));
    SpectrumPacket stateOnly = validPacket(2, -4.0f);
    stateOnly.flags = SpectrumPacket::kRawValid;
    deliver(stateOnly);
    EXPECT_EQ(shownSequence(), 1u);
    EXPECT_EQ(pair.bridge().getRaw(param::kDepth), -4.0f);
    // Compared with the bridge's own normalized value, so the test does not depend on how depth is
    // mapped.
    EXPECT_EQ(controller().getParameterObject(kDepthId)->getNormalized(), pair.bridge().getNormalized(param::kDepth));

    SpectrumPacket peaks = validPacket(3, 1.0f);
    peaks.flags = SpectrumPacket::kRawValid | SpectrumPacket::kPeakValid;
    deliver(peaks);
    SpectrumPacket out{};
    ASSERT_TRUE(pair.bridge().readSpectrumSnapshot(out));
    EXPECT_EQ(out.sequence, 3u);
    EXPECT_EQ(out.flags, 5u) << "the editor checks for display arrays itself";
    // The display arrays are still filled although the flags do not announce them, so this also
    // requires the packet to be handed on unaltered.
    EXPECT_EQ(std::memcmp(&out, &peaks, sizeof out), 0);
}

// Closing must stop the model as well as the display: the packet sent after it carries depth 3,
// yet the model keeps 2.
TEST_F(SpectrumReceptionTest, ClosingTheQueueOrTerminatingDropsThePacket) {
    open();
    deliver(validPacket(1, 2.0f));
    controller().queueClosed(kOtherContext);
    EXPECT_EQ(shownSequence(), 1u) << "another queue closing changes nothing";
    controller().queueClosed(kSpectrumUserContext);
    EXPECT_EQ(shownSequence(), 0u);
    deliver(validPacket(2, 3.0f));
    EXPECT_EQ(shownSequence(), 0u) << "no blocks without an open queue";
    EXPECT_EQ(pair.bridge().getRaw(param::kDepth), 2.0f);

    open();
    deliver(validPacket(3, 3.0f));
    ASSERT_EQ(shownSequence(), 3u);
    // Clears earlier traffic so that the count below covers only what terminate sends.
    pair.messages().clearRecorded();
    ASSERT_EQ(controller().terminate(), kResultOk);
    EXPECT_EQ(shownSequence(), 0u);
    deliver(validPacket(4, 4.0f));
    EXPECT_EQ(shownSequence(), 0u);
    // Terminating tells the processor once to stop sending, and that is the last message recorded.
    // The count is asserted first because back() needs a non-empty list.
    ASSERT_EQ(pair.messages().recordedCount(kSpectrumEnableMessage), 1u);
    EXPECT_EQ(*pair.messages().recorded().back().integer(kAttrEnabled), 0);
}

// Runs the whole path: the processor fills packets while processing, the run loop hands them to
// the controller, and the editor's read returns the newest.
TEST_F(SpectrumReceptionTest, PacketsFromARunningProcessorReachTheEditor) {
    pair.startAudio();
    ASSERT_EQ(pair.sendToProcessor(kSpectrumEnableMessage, {{kAttrEnabled, std::int64_t{1}}}), kResultOk);

    // The processor's own state moves (a host restore); the controller follows through the packets.
    RawState restored = pair.processorState();
    restored[param::kDepth] = 9.5f;
    {
        // The state block is 240 bytes: a 12-byte header and 228 bytes of values, room for 57
        // floats.
        std::array<std::uint8_t, 240> block{};
        ASSERT_TRUE(encode_state_bytes(restored, block));
        harness::ByteStream stream(block);
        ASSERT_EQ(pair.processor().setState(&stream), kResultOk);
    }

    std::vector<SpectrumPacket> seen;
    // Pumping after each block lets waiting packets arrive before the read. A snapshot can be read
    // repeatedly, so it is recorded only when its sequence changes.
    for (int i = 0; i < 24; ++i) {
        ASSERT_EQ(pair.processBlock(), kResultOk);
        pair.pumpRunLoop();
        SpectrumPacket out{};
        if (pair.bridge().readSpectrumSnapshot(out) && (seen.empty() || seen.back().sequence != out.sequence))
            seen.push_back(out);
    }
    // Must stop the test here, since front() and back() below are undefined on an empty vector.
    ASSERT_GE(seen.size(), 5u);
    EXPECT_EQ(seen.front().flags, 5u) << "no display arrays before a full frame";
    const SpectrumPacket& last = seen.back();
    EXPECT_EQ(last.flags, 7u);
    EXPECT_EQ(last.binCount, 768u);
    EXPECT_EQ(last.channelCount, 2u);
    EXPECT_EQ(last.sampleRate, 48000.0);
    EXPECT_EQ(last.frequency[0], 50.0f);
    EXPECT_EQ(last.frequency[767], 20000.0f);
    // Sequences must rise but may skip numbers, because a read returns only the latest packet.
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i].sequence, seen[i - 1].sequence);
    EXPECT_GT(last.peak[0], 0.0f);

    // Compares every parameter, so the restore must not disturb values other than depth.
    EXPECT_EQ(pair.controllerState(), restored);
    EXPECT_EQ(controller().getParameterObject(kDepthId)->getNormalized(), pair.bridge().getNormalized(param::kDepth));
    EXPECT_EQ(std::memcmp(last.raw, restored.data(), sizeof last.raw), 0);
}

// Built outside the fixture because the pair must be created without a run loop.
TEST(SpectrumReceptionWithoutRunLoop, PacketsSentFromAnotherThreadWaitForTheMainThread) {
    ConnectedPair pair(false);
    pair.startAudio();
    ASSERT_EQ(pair.sendToProcessor(kSpectrumEnableMessage, {{kAttrEnabled, std::int64_t{1}}}), kResultOk);
    RawState restored = pair.processorState();
    restored[param::kMix] = 12.0f;
    std::array<std::uint8_t, 240> block{};
    ASSERT_TRUE(encode_state_bytes(restored, block));
    harness::ByteStream stream(block);
    ASSERT_EQ(pair.processor().setState(&stream), kResultOk);

    // Nothing is pumped here, so the packets have to arrive by another route.
    for (int i = 0; i < 12; ++i) ASSERT_EQ(pair.processBlock(), kResultOk);
    // The processor's own sender thread hands the packets over; wait for it.
    const auto arrived = [&] { return pair.messages().recordedCount("DataExchange") >= 2; };
    // Polls for at most 400 times 5 ms, about two seconds, and ends early once two packets are
    // recorded.
    for (int wait = 0; wait < 400 && !arrived(); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(arrived());

    // Has to come before the snapshot read, because that read is what takes the waiting packets
    // over. The packets are already recorded, yet the mix still has its old value.
    EXPECT_EQ(pair.bridge().getRaw(param::kMix), 100.0f) << "nothing taken over off the main thread";
    SpectrumPacket out{};
    ASSERT_TRUE(pair.bridge().readSpectrumSnapshot(out)) << "reading delivers what waits";
    EXPECT_EQ(out.raw[param::kMix], 12.0f);
    EXPECT_EQ(pair.bridge().getRaw(param::kMix), 12.0f);
}

}  // namespace
}  // namespace veyra::kest::testing
