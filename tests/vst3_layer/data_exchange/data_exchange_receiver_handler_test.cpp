/*
 * Feeds hand-built messages to the receiving side and checks what reaches the receiver, in which
 * order and on which thread. Messages with one of three IDs are consumed; others are refused, so
 * the controller can handle them. Those arriving on the main thread are delivered at once, behind
 * whatever is already queued. Those from other threads wait for pump on the main thread or for a
 * run-loop timer. The thread that creates the handler counts as the main one until setMainThread
 * moves that role.
 */
#include "vst3_layer/data_exchange/data_exchange_receiver_handler.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "fake_host_context.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "recording_receiver.h"

namespace Steinberg::Vst {
namespace {

using testing::FakeHostContext;
using testing::RecordingReceiver;
using Kind = RecordingReceiver::Kind;

constexpr DataExchangeUserContextID kUserContext = 0x4B455354;

IPtr<IMessage> message(const char* id, std::function<void(IAttributeList&)> fill = {}) {
    // A new HostMessage starts with one reference; owned takes that one over instead of adding a
    // second, which would leak.
    IPtr<IMessage> result = owned(static_cast<IMessage*>(new HostMessage));
    result->setMessageID(id);
    // Without fill the message carries an ID but no attributes, which the malformed cases use.
    if (fill)
        fill(*result->getAttributes());
    return result;
}

// Takes 64-bit values, as the attribute list does, so tests can send numbers that do not fit the
// 32-bit fields of the exchange.
IPtr<IMessage> opened(int64 userContextID, int64 blockSize) {
    return message("DataExchangeQueueOpened", [=](IAttributeList& a) {
        a.setInt("UserContextID", userContextID);
        a.setInt("BlockSize", blockSize);
    });
}

IPtr<IMessage> block(int64 userContextID, std::vector<std::uint8_t> bytes) {
    return message("DataExchange", [=](IAttributeList& a) {
        a.setInt("UserContextID", userContextID);
        a.setBinary("Data", bytes.data(), static_cast<uint32>(bytes.size()));
    });
}

IPtr<IMessage> closed(int64 userContextID) {
    return message("DataExchangeQueueClosed",
                   [=](IAttributeList& a) { a.setInt("UserContextID", userContextID); });
}

// Sends the messages from a thread of its own and waits for it.
void sendFromOtherThread(DataExchangeReceiverHandler& handler,
                         const std::vector<IPtr<IMessage>>& messages) {
    std::thread sender([&] {
        for (const auto& m : messages)
            EXPECT_TRUE(handler.onMessage(m));
    });
    // After the join all messages are queued, and the test thread can use the handler without a
    // race.
    sender.join();
}

class DataExchangeReceiverHandlerTest : public ::testing::Test {
protected:
    // Declared before the handler, which points to it, and so destroyed after it.
    RecordingReceiver receiver;
    DataExchangeReceiverHandler handler{&receiver};
};

TEST_F(DataExchangeReceiverHandlerTest, LeavesOtherMessagesToTheController) {
    EXPECT_FALSE(handler.onMessage(nullptr));
    EXPECT_FALSE(handler.onMessage(message("Veyra.KestCurrent.RawEdit")));
    // Shares its beginning with a known ID, so IDs must be compared whole and not by prefix.
    EXPECT_FALSE(handler.onMessage(message("DataExchangeX")));
    // A message whose ID was not set must be refused too, without reading a missing string.
    IPtr<IMessage> noId = owned(static_cast<IMessage*>(new HostMessage));
    EXPECT_FALSE(handler.onMessage(noId));
    EXPECT_TRUE(receiver.calls().empty());
}

TEST_F(DataExchangeReceiverHandlerTest, MainThreadMessagesAreDeliveredAtOnce) {
    EXPECT_TRUE(handler.onMessage(opened(kUserContext, 8)));
    EXPECT_TRUE(handler.onMessage(block(kUserContext, {1, 2, 3, 4, 5, 6, 7, 8})));
    EXPECT_TRUE(handler.onMessage(closed(kUserContext)));

    const auto calls = receiver.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, Kind::opened);
    EXPECT_EQ(calls[0].blockSize, 8u);
    EXPECT_EQ(calls[1].bytes, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(calls[1].onBackgroundThread);
    EXPECT_EQ(calls[2].kind, Kind::closed);
}

TEST_F(DataExchangeReceiverHandlerTest, OtherThreadMessagesWaitForPumpOnTheMainThread) {
    sendFromOtherThread(handler, {opened(kUserContext, 4), block(kUserContext, {1, 1, 1, 1}),
                                  block(kUserContext, {2, 2}), closed(kUserContext)});
    EXPECT_TRUE(receiver.calls().empty());

    // A pump from any thread but the main one delivers nothing.
    std::thread([&] { handler.pump(); }).join();
    EXPECT_TRUE(receiver.calls().empty());

    // A single pump on the main thread delivers everything waiting, in arrival order.
    handler.pump();
    const auto calls = receiver.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, Kind::opened);
    EXPECT_EQ(calls[1].bytes, (std::vector<std::uint8_t>{1, 1, 1, 1}));
    // Two bytes in a queue opened for 4: a shorter block is accepted and keeps its own length.
    EXPECT_EQ(calls[2].bytes, (std::vector<std::uint8_t>{2, 2}));
    EXPECT_EQ(calls[3].kind, Kind::closed);
    for (const auto& call : calls) {
        EXPECT_EQ(call.thread, std::this_thread::get_id());
        EXPECT_FALSE(call.onBackgroundThread);
    }
}

// A main-thread message that arrives while others wait must not overtake
// them.
TEST_F(DataExchangeReceiverHandlerTest, MainThreadMessageComesAfterQueuedOnes) {
    sendFromOtherThread(handler, {opened(kUserContext, 4), block(kUserContext, {1})});
    // No pump follows: handling this message on the main thread first delivers the two waiting
    // ones, then the close.
    handler.onMessage(closed(kUserContext));
    const auto calls = receiver.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, Kind::opened);
    EXPECT_EQ(calls[1].kind, Kind::block);
    EXPECT_EQ(calls[2].kind, Kind::closed);
}

TEST_F(DataExchangeReceiverHandlerTest, FullQueueKeepsTheNewestBlocksBetweenOpenAndClose) {
    // Must exceed kMaxQueuedBlocks, or no block would be dropped.
    constexpr int kSent = 40;
    std::vector<IPtr<IMessage>> messages{opened(kUserContext, 1)};
    for (int i = 0; i < kSent; ++i)
        messages.push_back(block(kUserContext, {static_cast<std::uint8_t>(i)}));
    messages.push_back(closed(kUserContext));
    sendFromOtherThread(handler, messages);
    handler.pump();

    const auto calls = receiver.calls();
    constexpr std::size_t kKept = DataExchangeReceiverHandler::kMaxQueuedBlocks;
    // The two extra calls are the open and the close, which are not dropped however many blocks
    // arrive between them.
    ASSERT_EQ(calls.size(), kKept + 2);
    EXPECT_EQ(calls.front().kind, Kind::opened);
    EXPECT_EQ(calls.back().kind, Kind::closed);
    // Block i carries the value i, so the first one kept holds kSent - kKept and the last one 39:
    // the oldest blocks are given up.
    for (std::size_t i = 0; i < kKept; ++i)
        EXPECT_EQ(calls[1 + i].bytes,
                  (std::vector<std::uint8_t>{static_cast<std::uint8_t>(kSent - kKept + i)}));
}

TEST_F(DataExchangeReceiverHandlerTest, RunLoopTimerDeliversAfterAttach) {
    FakeHostContext host({.offerRunLoop = true});
    handler.attach(host.unknown());
    EXPECT_EQ(host.timerCount(), 1u);
    sendFromOtherThread(handler, {opened(kUserContext, 2), block(kUserContext, {9, 9})});
    EXPECT_TRUE(receiver.calls().empty());
    // The timer takes the place of an explicit pump.
    host.fireTimers();
    EXPECT_EQ(receiver.calls().size(), 2u);
    // The host is local to this test and goes before the fixture's handler, so the timer has to be
    // unregistered here.
    handler.detach();
    EXPECT_EQ(host.timerCount(), 0u);
}

TEST_F(DataExchangeReceiverHandlerTest, SetMainThreadMovesDelivery) {
    // The short-lived thread takes over the main role and ends, so nobody can deliver until the
    // role is taken back below.
    std::thread([&] { handler.setMainThread(); }).join();
    // This thread is no longer the main thread: its messages wait.
    handler.onMessage(opened(kUserContext, 2));
    EXPECT_TRUE(receiver.calls().empty());
    handler.setMainThread();
    handler.pump();
    EXPECT_EQ(receiver.calls().size(), 1u);
}

// Malformed messages of our three kinds are consumed and reach no receiver.
TEST_F(DataExchangeReceiverHandlerTest, MalformedOrUnexpectedMessagesAreIgnored) {
    // Opens a valid queue with 4-byte blocks, which the oversized block needs to be measured
    // against. It also accounts for the one call expected throughout the loop.
    ASSERT_TRUE(handler.onMessage(opened(kUserContext, 4)));
    struct Case {
        const char* name;
        IPtr<IMessage> message;
    };
    // Values are checked before they are narrowed: cut to 32 bits, an ID of -1 would become
    // 4294967295 and a block size of 2^32 would become 0. The oversized block has 5 bytes where
    // the queue allows 4.
    const Case cases[] = {
        {"open without block size",
         message("DataExchangeQueueOpened", [](IAttributeList& a) { a.setInt("UserContextID", 7); })},
        {"open with block size 0", opened(7, 0)},
        {"open with negative id", opened(-1, 4)},
        {"open with block size above 32 bits", opened(7, int64{1} << 32)},
        {"open without attributes", message("DataExchangeQueueOpened")},
        {"block without data",
         message("DataExchange", [](IAttributeList& a) { a.setInt("UserContextID", kUserContext); })},
        {"block without id", message("DataExchange", [](IAttributeList& a) {
             const std::uint8_t byte = 1;
             a.setBinary("Data", &byte, 1);
         })},
        {"block larger than the queue's blocks", block(kUserContext, {1, 2, 3, 4, 5})},
        {"block for a queue never opened", block(8, {1})},
        {"close of a queue never opened", closed(8)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // True means consumed, so the controller does not see the message; the unchanged call
        // count shows that the receiver did not either.
        EXPECT_TRUE(handler.onMessage(test.message));
        EXPECT_EQ(receiver.calls().size(), 1u);
    }
}

}  // namespace
}  // namespace Steinberg::Vst
