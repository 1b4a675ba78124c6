/*
 * Drives the sending side of the data exchange through its cycle: connect, activate, fill and send
 * blocks, drain them by timer or sender thread, deactivate. Messages pass through a loopback peer
 * into a receiver handler, and a recording receiver keeps the calls with their bytes and thread.
 * Because queueing and draining are separate steps, the fixture tests can look at the state
 * between them. The standalone tests build their own handler to vary the host, the configuration
 * or the lifetime. Connecting has to come before activating, since no queue opens without a peer.
 */
#include "vst3_layer/data_exchange/data_exchange_handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "allocation_counter.h"
#include "fake_host_context.h"
#include "loopback_peer.h"
#include "recording_receiver.h"
#include "vst3_layer/data_exchange/data_exchange_receiver_handler.h"
#include "vst3_layer/data_exchange/factory_host_context.h"

namespace Steinberg::Vst {
namespace {

using testing::FakeHostContext;
using testing::LoopbackPeer;
using testing::RecordingReceiver;
using Kind = RecordingReceiver::Kind;
using Config = DataExchangeHandler::Config;

constexpr DataExchangeUserContextID kUserContext = 0x4B455354;  // "KEST"

// Realtime, 32-bit samples, at most 512 samples per call, 48 kHz. The first fixture test checks
// that the rate reaches the configuration callback.
const ProcessSetup kSetup{kRealtime, kSample32, 512, 48000.0};

// Fills the current block with `value` and hands it on.
bool fillAndSend(DataExchangeHandler& handler, std::uint8_t value) {
    const DataExchangeBlock block = handler.getCurrentOrNewBlock();
    // The queue has run dry, is disabled or is not open. A dry queue returns null data, so the
    // memset below must not run.
    if (block.blockID == InvalidDataExchangeBlockID)
        return false;
    // Filling the whole block lets a comparison with filled() catch a missing or stale byte up to
    // the very end.
    std::memset(block.data, value, block.size);
    return handler.sendCurrentBlock();
}

std::vector<std::uint8_t> filled(std::size_t size, std::uint8_t value) {
    return std::vector<std::uint8_t>(size, value);
}

// Processor side wired to a controller side through a loopback peer, on a
// host whose run-loop timers the test fires by hand.
class DataExchangeHandlerTest : public ::testing::Test {
protected:
    explicit DataExchangeHandlerTest(FakeHostContext::Options options = {}) : host(options) {}

    // Keeps what the handler offered before overwriting it with wanted, so a test can check the
    // offer and also choose the queue. It runs during onActivate, so wanted must be changed before
    // that call.
    bool configure(Config& config, const ProcessSetup& setup) {
        ++callbackCalls;
        offered = config;
        offeredSetup = setup;
        config = wanted;
        return true;
    }

    // The order matters: onActivate needs the peer and the host context that onConnect hands over.
    void connectAndActivate() {
        handler.onConnect(&peer, host.unknown());
        handler.onActivate(kSetup);
    }

    // Declaration order carries the lifetimes: receiverHandler points to receiver, and peer points
    // to receiverHandler. The handler comes last, so it is destroyed first, while the peer and
    // host it may still use exist.
    FakeHostContext host;
    RecordingReceiver receiver;
    DataExchangeReceiverHandler receiverHandler{&receiver};
    LoopbackPeer peer{&receiverHandler};

    // In order: block size in bytes, number of blocks, alignment, user context ID. Several tests
    // count on exactly 4 blocks of 100 bytes.
    Config wanted{100, 4, 32, kUserContext};
    Config offered{};
    ProcessSetup offeredSetup{};
    int callbackCalls = 0;
    DataExchangeHandler handler{
        nullptr, [this](Config& config, const ProcessSetup& setup) { return configure(config, setup); }};
};

TEST_F(DataExchangeHandlerTest, BlocksArriveWhole_InOrder_OnTheMainThread) {
    connectAndActivate();
    ASSERT_TRUE(handler.isQueueOpen());
    // The callback starts from an alignment of 32 and a block size of 0, so it has to set a size
    // itself; a size left at 0 opens no queue.
    EXPECT_EQ(offered.alignment, 32u);
    EXPECT_EQ(offered.blockSize, 0u);
    EXPECT_EQ(offeredSetup.sampleRate, 48000.0);
    EXPECT_EQ(host.timerCount(), 1u);

    // Blocks with distinct bytes, including a position marker, so a block
    // delivered twice, out of order or truncated shows.
    for (std::uint8_t i = 1; i <= 3; ++i) {
        const DataExchangeBlock block = handler.getCurrentOrNewBlock();
        ASSERT_NE(block.blockID, InvalidDataExchangeBlockID);
        ASSERT_EQ(block.size, 100u);
        auto* bytes = static_cast<std::uint8_t*>(block.data);
        // Byte k of block i is i * 31 + k: block 1 runs from 31 to 130 and block 3 from 93 to 192.
        // Nothing wraps at 256, so no two bytes within a block are equal.
        for (uint32 k = 0; k < block.size; ++k)
            bytes[k] = static_cast<std::uint8_t>(i * 31 + k);
        ASSERT_TRUE(handler.sendCurrentBlock());
    }
    // The audio thread only queues; nothing goes out before the timer runs.
    EXPECT_EQ(receiver.blockCount(), 0u);
    // One firing sends all three waiting blocks, not one block per tick.
    host.fireTimers();

    handler.onDeactivate();
    EXPECT_FALSE(handler.isQueueOpen());
    EXPECT_EQ(host.timerCount(), 0u);

    const auto calls = receiver.calls();
    // One opened call, three blocks and one closed call. Block i therefore sits at index i in the
    // loop below.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].kind, Kind::opened);
    EXPECT_EQ(calls[0].userContextID, kUserContext);
    EXPECT_EQ(calls[0].blockSize, 100u);
    for (std::uint8_t i = 1; i <= 3; ++i) {
        const auto& call = calls[i];
        ASSERT_EQ(call.kind, Kind::block);
        EXPECT_EQ(call.userContextID, kUserContext);
        std::vector<std::uint8_t> expected(100);
        for (uint32 k = 0; k < 100; ++k)
            expected[k] = static_cast<std::uint8_t>(i * 31 + k);
        EXPECT_EQ(call.bytes, expected) << "block " << int(i);
    }
    EXPECT_EQ(calls[4].kind, Kind::closed);
    EXPECT_EQ(calls[4].userContextID, kUserContext);
    // Timer and deactivation both ran on this thread, so delivery is direct and needs no pump.
    for (const auto& call : calls) {
        EXPECT_EQ(call.thread, std::this_thread::get_id());
        EXPECT_FALSE(call.onBackgroundThread);
    }
    // What crossed the connection: one message per block, framed by one open and one close.
    EXPECT_EQ(peer.messageIds(),
              (std::vector<std::string>{"DataExchangeQueueOpened", "DataExchange", "DataExchange",
                                        "DataExchange", "DataExchangeQueueClosed"}));
}

TEST_F(DataExchangeHandlerTest, AudioThreadCallsDoNotAllocate) {
    connectAndActivate();
    ASSERT_TRUE(handler.isQueueOpen());
    std::uint64_t allocations = 0;
    for (int round = 0; round < 3; ++round) {
        {
            // Counts just the calls made from the audio thread. The timer fires outside this
            // scope, because building and sending messages may allocate.
            veyra::testing::AllocationScope scope;
            handler.enable(true);
            for (std::uint8_t i = 0; i < 6; ++i)  // more than the 4 blocks: runs dry
                fillAndSend(handler, i);
            // The queue is dry here, so this covers the path with no free block, and the discard
            // after it the path with no block held.
            handler.getCurrentOrNewBlock();
            handler.discardCurrentBlock();
            handler.enable(false);
            // The same two entry points once more, now while disabled.
            handler.getCurrentOrNewBlock();
            handler.sendCurrentBlock();
            allocations += scope.count();
        }
        // Returns the 4 blocks for the next round. The handler is disabled at this point, yet
        // blocks queued earlier still go out.
        host.fireTimers();
    }
    EXPECT_EQ(allocations, 0u);
    // Each round sends 4 blocks and fails on the other 2 for lack of a free one, so 3 rounds
    // deliver 12.
    EXPECT_EQ(receiver.blockCount(), 12u);
}

TEST_F(DataExchangeHandlerTest, RunsDryUntilTheDrainerReturnsBlocks) {
    connectAndActivate();
    for (std::uint8_t i = 0; i < 4; ++i)
        ASSERT_TRUE(fillAndSend(handler, i));
    // All 4 blocks are queued and no timer has fired, so none is free. The call reports that
    // through an empty block rather than waiting.
    const DataExchangeBlock none = handler.getCurrentOrNewBlock();
    EXPECT_EQ(none.blockID, InvalidDataExchangeBlockID);
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.size, 0u);
    // No block is held after the failed request, so there is nothing to send.
    EXPECT_FALSE(handler.sendCurrentBlock());

    host.fireTimers();
    EXPECT_EQ(receiver.blockCount(), 4u);
    // Draining has made the blocks available again without a new activation.
    EXPECT_TRUE(fillAndSend(handler, 9));
}

TEST_F(DataExchangeHandlerTest, DisabledHandsOutAndSendsNothing) {
    connectAndActivate();
    // A block taken before disabling is not sent while disabled either.
    ASSERT_NE(handler.getCurrentOrNewBlock().blockID, InvalidDataExchangeBlockID);
    // enable returns the state before the call, not the new one.
    EXPECT_TRUE(handler.enable(false));  // previous state: enabled
    EXPECT_FALSE(handler.sendCurrentBlock());
    EXPECT_EQ(handler.getCurrentOrNewBlock().blockID, InvalidDataExchangeBlockID);
    EXPECT_FALSE(fillAndSend(handler, 1));
    host.fireTimers();
    EXPECT_EQ(receiver.blockCount(), 0u);

    // Returns false because the handler was disabled until now.
    EXPECT_FALSE(handler.enable(true));
    EXPECT_TRUE(fillAndSend(handler, 7));
    host.fireTimers();
    // Exactly one block: the one held when the handler was disabled did not slip out later.
    ASSERT_EQ(receiver.blockCount(), 1u);
    EXPECT_EQ(receiver.calls().back().bytes, filled(100, 7));
}

TEST_F(DataExchangeHandlerTest, DiscardedBlockIsNotSentAndIsReused) {
    connectAndActivate();
    EXPECT_FALSE(handler.discardCurrentBlock());  // nothing held yet
    const DataExchangeBlock first = handler.getCurrentOrNewBlock();
    // The value 5 marks the discarded content; it must not turn up at the receiver.
    std::memset(first.data, 5, first.size);
    EXPECT_TRUE(handler.discardCurrentBlock());
    host.fireTimers();
    EXPECT_EQ(receiver.blockCount(), 0u);

    EXPECT_TRUE(fillAndSend(handler, 6));
    host.fireTimers();
    // One block filled with 6 shows that discarding neither queued the first block nor blocked the
    // next request.
    ASSERT_EQ(receiver.blockCount(), 1u);
    EXPECT_EQ(receiver.calls().back().bytes, filled(100, 6));
}

TEST_F(DataExchangeHandlerTest, BlocksStartOnTheRequestedAlignment) {
    // 1000 is not a multiple of 256, so blocks laid end to end would fail from the second on: 1000
    // % 256 is 232. The spacing has to be at least 1024 while the reported size stays 1000.
    wanted = {1000, 4, 256, kUserContext};
    connectAndActivate();
    for (int i = 0; i < 4; ++i) {
        const DataExchangeBlock block = handler.getCurrentOrNewBlock();
        ASSERT_NE(block.data, nullptr);
        EXPECT_EQ(block.size, 1000u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data) % 256, 0u);
        // Sending makes the next request take another block. No timer fires in between, so the
        // loop sees all 4 blocks of the queue.
        handler.sendCurrentBlock();
    }
}

TEST_F(DataExchangeHandlerTest, DeactivationSendsPendingBlocksBeforeClosing) {
    connectAndActivate();
    ASSERT_TRUE(fillAndSend(handler, 1));
    ASSERT_TRUE(fillAndSend(handler, 2));
    // No timer has fired, so onDeactivate itself must drain both blocks, and do so before the
    // close message, or the receiver would get data for a closed queue.
    handler.onDeactivate();

    const auto calls = receiver.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].bytes, filled(100, 1));
    EXPECT_EQ(calls[2].bytes, filled(100, 2));
    EXPECT_EQ(calls[3].kind, Kind::closed);
    EXPECT_EQ(handler.getCurrentOrNewBlock().blockID, InvalidDataExchangeBlockID);
}

TEST_F(DataExchangeHandlerTest, ReactivationOpensAFreshQueue) {
    connectAndActivate();
    ASSERT_TRUE(handler.getCurrentOrNewBlock().data);  // held across deactivation
    handler.onDeactivate();
    // The callback is asked again at each activation, so the second queue gets 64-byte blocks.
    wanted.blockSize = 64;
    handler.onActivate(kSetup);
    ASSERT_TRUE(fillAndSend(handler, 3));
    host.fireTimers();
    handler.onDeactivate();

    const auto calls = receiver.calls();
    // Opened and closed for the first queue, then opened, one block and closed for the second. The
    // block held at the first deactivation was not sent, so it adds no call.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[2].kind, Kind::opened);
    EXPECT_EQ(calls[2].blockSize, 64u);
    EXPECT_EQ(calls[3].bytes, filled(64, 3));
    EXPECT_EQ(calls[4].kind, Kind::closed);
}

TEST_F(DataExchangeHandlerTest, DisconnectClosesTheOpenQueue) {
    connectAndActivate();
    handler.onDisconnect(&peer);
    EXPECT_FALSE(handler.isQueueOpen());
    EXPECT_EQ(host.timerCount(), 0u);
    // The close message still has to go through the peer that is being disconnected, so the
    // receiver learns that the queue is gone.
    EXPECT_EQ(peer.messageIds().back(), "DataExchangeQueueClosed");
    EXPECT_EQ(handler.getCurrentOrNewBlock().blockID, InvalidDataExchangeBlockID);

    // Without a peer there is no queue to open.
    handler.onActivate(kSetup);
    EXPECT_FALSE(handler.isQueueOpen());
}

TEST_F(DataExchangeHandlerTest, NoQueueWithoutPeer) {
    handler.onActivate(kSetup);
    EXPECT_FALSE(handler.isQueueOpen());
    // The peer is checked before the callback is asked.
    EXPECT_EQ(callbackCalls, 0);
    EXPECT_EQ(handler.getCurrentOrNewBlock().blockID, InvalidDataExchangeBlockID);
}

TEST(DataExchangeHandler, NoQueueWhenTheHostCannotCreateMessages) {
    FakeHostContext host({.offerRunLoop = true, .createMessages = false});
    LoopbackPeer peer;
    bool asked = false;
    DataExchangeHandler handler(nullptr, [&](Config& config, const ProcessSetup&) {
        asked = true;
        config = {100, 4, 32, kUserContext};
        return true;
    });
    handler.onConnect(&peer, host.unknown());
    handler.onActivate(kSetup);
    EXPECT_FALSE(handler.isQueueOpen());
    // The handler finds out that messages cannot be created before it asks for a configuration, so
    // the callback does not run for a queue that cannot work.
    EXPECT_FALSE(asked);
    EXPECT_EQ(host.timerCount(), 0u);
    EXPECT_TRUE(peer.messageIds().empty());
}

// A refused or unusable configuration opens nothing, sends nothing and leaves
// the audio side without blocks.
TEST(DataExchangeHandler, RefusedOrUnusableConfigurationOpensNoQueue) {
    struct Case {
        const char* name;
        std::function<bool(Config&)> configure;
    };
    // The first case fills in a usable configuration but returns false, so the return value
    // decides. An exception must not escape onActivate. In the last case, rounding 0xfffffff0 up
    // to the alignment of 32 gives 2^32, which is 0 in 32 bits; the true total for 1000 blocks is
    // about 4.3 TB.
    const Case cases[] = {
        {"refused", [](Config& c) { c = {100, 4, 32, 1}; return false; }},
        {"throws", [](Config&) -> bool { throw std::runtime_error("no"); }},
        {"zero block size", [](Config& c) { c = {0, 4, 32, 1}; return true; }},
        {"zero blocks", [](Config& c) { c = {100, 0, 32, 1}; return true; }},
        {"too many blocks", [](Config& c) { c = {100, 100000, 32, 1}; return true; }},
        {"alignment not a power of two", [](Config& c) { c = {100, 4, 24, 1}; return true; }},
        {"alignment zero", [](Config& c) { c = {100, 4, 0, 1}; return true; }},
        {"too much memory", [](Config& c) { c = {0xfffffff0u, 1000, 32, 1}; return true; }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FakeHostContext host({});
        LoopbackPeer peer;
        DataExchangeHandler handler(
            nullptr, [&](Config& config, const ProcessSetup&) { return test.configure(config); });
        handler.onConnect(&peer, host.unknown());
        handler.onActivate(kSetup);
        EXPECT_FALSE(handler.isQueueOpen());
        EXPECT_EQ(handler.getCurrentOrNewBlock().blockID, InvalidDataExchangeBlockID);
        EXPECT_FALSE(handler.sendCurrentBlock());
        EXPECT_EQ(host.timerCount(), 0u);
        // Deactivating without an open queue must not send a close message, which the empty
        // message list below confirms.
        handler.onDeactivate();
        EXPECT_TRUE(peer.messageIds().empty());
    }
}

// The processor's context is often narrower than the factory's: the run loop
// is taken from the factory's context when it has one.
TEST(DataExchangeHandler, PrefersTheFactoryContextsRunLoop) {
    // Both contexts offer a run loop, so the timer counts show which one was chosen.
    FakeHostContext factoryContext({.offerRunLoop = true});
    FakeHostContext componentContext({.offerRunLoop = true});
    LoopbackPeer peer;
    setFactoryHostContext(factoryContext.unknown());
    {
        DataExchangeHandler handler(nullptr, [](Config& config, const ProcessSetup&) {
            config = {100, 4, 32, kUserContext};
            return true;
        });
        handler.onConnect(&peer, componentContext.unknown());
        handler.onActivate(kSetup);
        EXPECT_EQ(factoryContext.timerCount(), 1u);
        EXPECT_EQ(componentContext.timerCount(), 0u);
        handler.onDeactivate();
        EXPECT_EQ(factoryContext.timerCount(), 0u);
    }
    // The setting outlives this handler, while factoryContext ends with the test. Clearing it
    // keeps later tests from using a dangling pointer.
    setFactoryHostContext(nullptr);
    EXPECT_EQ(factoryHostContext(), nullptr);
}

// A host may call a timer once more after it was unregistered; by then the
// handler may be gone.
TEST(DataExchangeHandler, LateTimerCallAfterDestructionDoesNothing) {
    FakeHostContext host({});
    LoopbackPeer peer;
    {
        DataExchangeHandler handler(nullptr, [](Config& config, const ProcessSetup&) {
            config = {100, 4, 32, kUserContext};
            return true;
        });
        handler.onConnect(&peer, host.unknown());
        handler.onActivate(kSetup);
        // Leaves the queue open with a block waiting, so destruction has to clean up without
        // onDeactivate.
        ASSERT_TRUE(fillAndSend(handler, 1));
    }
    // Counted after destruction, because the destructor may itself send messages; from here on the
    // number must not change.
    const std::size_t sent = peer.messageIds().size();
    host.fireUnregisteredTimers();
    EXPECT_EQ(peer.messageIds().size(), sent);
}

class DataExchangeWithoutRunLoopTest : public DataExchangeHandlerTest {
protected:
    // Same wiring as the base fixture, but the host offers no run loop, so the handler cannot
    // register a timer.
    DataExchangeWithoutRunLoopTest() : DataExchangeHandlerTest({.offerRunLoop = false}) {}
};

// Without a run loop a sender thread of our own sends the blocks; they reach
// the receiver on this (main) thread all the same, through pump.
TEST_F(DataExchangeWithoutRunLoopTest, SenderThreadDrainsAndReceiverDeliversOnMainThread) {
    connectAndActivate();
    ASSERT_TRUE(handler.isQueueOpen());
    EXPECT_EQ(host.timerCount(), 0u);
    for (std::uint8_t i = 1; i <= 6; ++i) {
        // More blocks than the queue holds: wait for the sender to free one.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Blocks 5 and 6 can find the queue full until the sender thread frees one. The deadline
        // turns a stuck sender into a failed test instead of a hang.
        while (!fillAndSend(handler, i) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Blocks sent from the other thread wait in receiverHandler until this thread calls pump, so
    // waiting without pumping would not make progress.
    while (receiver.blockCount() < 6 && std::chrono::steady_clock::now() < deadline) {
        receiverHandler.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    handler.onDeactivate();

    const auto calls = receiver.calls();
    // One opened call, six blocks and one closed call, in sending order despite the two threads.
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls.front().kind, Kind::opened);
    for (std::uint8_t i = 1; i <= 6; ++i)
        EXPECT_EQ(calls[i].bytes, filled(100, i)) << "block " << int(i);
    EXPECT_EQ(calls.back().kind, Kind::closed);
    for (const auto& call : calls) {
        EXPECT_EQ(call.thread, std::this_thread::get_id());
        EXPECT_FALSE(call.onBackgroundThread);
    }
}

}  // namespace
}  // namespace Steinberg::Vst
