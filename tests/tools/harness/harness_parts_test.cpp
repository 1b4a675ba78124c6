/*
 * Checks the host-side building blocks of the harness one at a time, without loading a plug-in.
 * Each test builds its own object, drives it through the interface a plug-in would use, and
 * compares results and return codes, including refusals. The run loop test needs a timer handler
 * of its own, CountingTimer, which counts ticks and references and can remove another timer while
 * the loop is being pumped.
 */
#include "tools/harness/attribute_list.h"
#include "tools/harness/byte_stream.h"
#include "tools/harness/component_handler.h"
#include "tools/harness/parameter_changes.h"
#include "tools/harness/run_loop.h"
#include "tools/harness/utf16_text.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace veyra::harness;
using namespace Steinberg;

TEST(ParameterChanges, KeepsPointsInOrderWithinFixedCapacity) {
    // Room for two parameter queues with three points each.
    ParameterChanges changes(2, 3);
    EXPECT_TRUE(changes.addPoint(7, 10, 0.1));
    EXPECT_TRUE(changes.addPoint(7, 2, 0.2));
    EXPECT_TRUE(changes.addPoint(7, 10, 0.3));  // same offset: replaced
    EXPECT_TRUE(changes.addPoint(7, 5, 0.4));
    // Offset 10 was replaced and not added, so the queue holds 2, 10 and 5 and is full; offset 6
    // is new and finds no room.
    EXPECT_FALSE(changes.addPoint(7, 6, 0.5)) << "fourth point exceeds the capacity";
    EXPECT_TRUE(changes.addPoint(8, 0, 1.0));
    EXPECT_FALSE(changes.addPoint(9, 0, 1.0)) << "third queue exceeds the capacity";
    ASSERT_EQ(changes.getParameterCount(), 2);
    auto* queue = changes.getParameterData(0);
    ASSERT_NE(queue, nullptr);
    // Sorted by offset and not by arrival, with the later value 0.3 at offset 10.
    const std::pair<int32, double> expected[] = {{2, 0.2}, {5, 0.4}, {10, 0.3}};
    ASSERT_EQ(queue->getPointCount(), 3);
    for (int32 i = 0; i < 3; ++i) {
        int32 offset = -1;
        Vst::ParamValue value = -1;
        ASSERT_EQ(queue->getPoint(i, offset, value), kResultOk);
        EXPECT_EQ(offset, expected[i].first);
        EXPECT_EQ(value, expected[i].second);
    }
    int32 offset = 0;
    Vst::ParamValue value = 0;
    // Index 3 is one past the last point, and queue 2 below is one past the last queue.
    EXPECT_NE(queue->getPoint(3, offset, value), kResultOk);
    EXPECT_EQ(changes.getParameterData(2), nullptr);
    changes.clear();
    EXPECT_EQ(changes.getParameterCount(), 0);
    EXPECT_TRUE(changes.addPoint(9, 0, 1.0)) << "clear frees every queue";
}

TEST(ByteStream, ReadsWritesAndSeeksLikeAFile) {
    ByteStream stream;
    char text[] = "abcdef";
    int32 done = 0;
    ASSERT_EQ(stream.write(text, 6, &done), kResultOk);
    EXPECT_EQ(done, 6);
    int64 position = 0;
    // Four back from the end of six bytes is position 2, so the read that follows gets "cdef".
    ASSERT_EQ(stream.seek(-4, IBStream::kIBSeekEnd, &position), kResultOk);
    EXPECT_EQ(position, 2);
    char back[8] = {};
    ASSERT_EQ(stream.read(back, 8, &done), kResultOk);
    EXPECT_EQ(done, 4) << "a read past the end returns what there is";
    EXPECT_STREQ(back, "cdef");
    EXPECT_EQ(stream.seek(-1, IBStream::kIBSeekSet, &position), kInvalidArgument);
    // Seeking beyond the end is allowed and does not grow the stream. The one byte written at
    // position 8 does: bytes 6 and 7 are the gap and the size becomes 9.
    ASSERT_EQ(stream.seek(8, IBStream::kIBSeekSet, nullptr), kResultOk);
    ASSERT_EQ(stream.write(text, 1, nullptr), kResultOk);
    EXPECT_EQ(stream.bytes().size(), 9u) << "writing past the end fills the gap";
}

TEST(AttributeList, StoresEachKindAndRefusesMismatches) {
    IPtr<AttributeList> list(new AttributeList, false);
    int64 integer = 0;
    double real = 0;
    ASSERT_EQ(list->setInt("i", -5), kResultOk);
    ASSERT_EQ(list->setFloat("f", 2.5), kResultOk);
    EXPECT_EQ(list->getInt("i", integer), kResultOk);
    EXPECT_EQ(integer, -5);
    // The name exists but holds an integer; a mismatch gives the same kResultFalse as a missing
    // name.
    EXPECT_EQ(list->getFloat("i", real), kResultFalse);
    EXPECT_EQ(list->getInt("missing", integer), kResultFalse);

    const auto wide = toUtf16("hello");
    ASSERT_EQ(list->setString("s", reinterpret_cast<const Vst::TChar*>(wide.c_str())), kResultOk);
    Vst::TChar small[3];
    // The size is in bytes, not characters: 6 bytes hold three UTF-16 units, so two letters and
    // the terminator fit.
    ASSERT_EQ(list->getString("s", small, sizeof small), kResultOk);
    EXPECT_EQ(toUtf8(reinterpret_cast<const char16_t*>(small), 3), "he") << "cut to the buffer, terminated";

    const unsigned char bytes[] = {1, 2, 3};
    ASSERT_EQ(list->setBinary("b", bytes, 3), kResultOk);
    const void* data = nullptr;
    uint32 size = 0;
    ASSERT_EQ(list->getBinary("b", data, size), kResultOk);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(static_cast<const unsigned char*>(data)[2], 3);
}

TEST(Utf16Text, RoundTripsOutsideTheBasicPlane) {
    const std::string text = "G\xC3\xA4in \xE2\x86\x92 \xF0\x9F\x8E\xB5";  // Gäin → 🎵
    const auto wide = toUtf16(text);
    // Seven units for the letters, spaces and arrow, plus two for the note.
    EXPECT_EQ(wide.size(), 9u);  // the note takes a surrogate pair
    EXPECT_EQ(toUtf8(wide.c_str(), wide.size()), text);
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    // The unpaired surrogate becomes U+FFFD, and the zero ends the text before the limit of 8 is
    // reached. The literal is split so that the b is not read as another hex digit.
    EXPECT_EQ(toUtf8(lone, 8), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(toUtf8(u"abc", 2), "ab") << "stops at the array's size";
}

// A timer handler that lives on the stack: release counts down but does not delete, so a test can
// read refs afterwards.
class CountingTimer : public Linux::ITimerHandler {
public:
    void PLUGIN_API onTimer() override {
        ++ticks;
        // Removes the other timer from inside the callback, while the loop is in the middle of its
        // pump.
        if (loop != nullptr && victim != nullptr) {
            loop->unregisterTimer(victim);
        }
    }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++refs; }
    uint32 PLUGIN_API release() override { return --refs; }

    int ticks = 0;
    // Starts at 1 for the test's own hold, so 2 means the loop has added its reference.
    int refs = 1;
    RunLoop* loop = nullptr;
    Linux::ITimerHandler* victim = nullptr;
};

TEST(HarnessRunLoop, FiresTimersOnlyWhenPumpedAndHonoursRemovalDuringAPump) {
    RunLoop loop;
    CountingTimer first;
    CountingTimer second;
    EXPECT_EQ(loop.registerTimer(nullptr, 10), kInvalidArgument);
    ASSERT_EQ(loop.registerTimer(&first, 16), kResultOk);
    ASSERT_EQ(loop.registerTimer(&second, 16), kResultOk);
    EXPECT_EQ(first.refs, 2) << "the loop holds a reference";
    first.loop = &loop;
    first.victim = &second;
    // Both timers are registered, yet just the first fires: its callback removes the second before
    // the loop gets there. The result is the number of timers fired.
    EXPECT_EQ(loop.pump(), 1u) << "the second timer went away during the pump";
    EXPECT_EQ(second.ticks, 0);
    EXPECT_EQ(second.refs, 1);
    EXPECT_EQ(loop.unregisterTimer(&second), kResultFalse);
    // The timers are declared after the loop and are destroyed before it, so its remaining
    // reference is dropped while they still exist.
    loop.clear();
    EXPECT_EQ(first.refs, 1);
    EXPECT_EQ(loop.pump(), 0u);
}

TEST(RecordingComponentHandler, RecordsCallsInOrder) {
    IPtr<RecordingComponentHandler> handler(new RecordingComponentHandler, false);
    handler->beginEdit(1001);
    handler->performEdit(1001, 0.25);
    handler->endEdit(1001);
    handler->restartComponent(Vst::kLatencyChanged);
    // Fields a call doesn't use are expected to be 0, so whole records can be compared.
    const std::vector<HandlerCall> expected = {
        {HandlerCall::Kind::beginEdit, 1001, 0, 0},
        {HandlerCall::Kind::performEdit, 1001, 0.25, 0},
        {HandlerCall::Kind::endEdit, 1001, 0, 0},
        {HandlerCall::Kind::restartComponent, 0, 0, Vst::kLatencyChanged},
    };
    EXPECT_EQ(handler->calls(), expected);
    handler->clear();
    EXPECT_TRUE(handler->calls().empty());
}

}  // namespace
