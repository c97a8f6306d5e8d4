// The memory stream, the callback set and the stream handle layer.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "player/player.h"
#include "player/song_internal.h"
#include "player/stream.h"

namespace {

// Checks three layers of stream access from the bottom up. A memory stream over a ten-byte block
// must keep its position within 0 to 10 whatever is asked of it, a callback set counts as
// registered only when complete, and stream handles pass calls on to that set. The layers meet in
// the global module_interface, which holds both the memory source and the callbacks. That global
// and the counters further down outlive a test, so each test sets the parts it relies on first.
const uint8_t block[10] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

// memory_open gets a null argument here and takes its source from module_interface, so base and
// size must be set before the call. If the assertion in SetUp fails, googletest skips the test
// body but still runs TearDown, which then passes null to memory_close.
struct MemoryStreamTest : ::testing::Test {
    MemoryStream* stream = nullptr;
    void SetUp() override {
        module_interface.memory_base = block;
        module_interface.memory_size = sizeof block;
        stream = static_cast<MemoryStream*>(memory_open(nullptr));
        ASSERT_NE(stream, nullptr);
    }
    void TearDown() override { memory_close(stream); }
};

TEST_F(MemoryStreamTest, OpensOverTheMemorySource) {
    EXPECT_EQ(stream->base, block);
    EXPECT_EQ(stream->length, 10);
    EXPECT_EQ(stream->position, 0);
    EXPECT_EQ(memory_tell(stream), 0);
}

// Each step runs on the stream left by the previous one.
TEST_F(MemoryStreamTest, ReadsAndSeeksStayInsideTheBlock) {
    enum Op { READ, SEEK };
    struct Step {
        Op op;
        int32_t value;     // count or offset
        uint8_t mode;      // seek mode
        int32_t result;    // bytes read (READ)
        int32_t position;  // afterwards
    };
    // Mode 0 seeks from the start, 1 from the current position and 2 from the end, where a
    // negative offset moves back: -4 in mode 2 gives 10 - 4 = 6. Since every step inherits a
    // position, inserting or moving one changes the results expected after it.
    const Step steps[] = {
        {READ, 4, 0, 4, 4},           {READ, 20, 0, 6, 10},  // more than remains: exactly the rest
        {READ, 1, 0, 0, 10},                                 // at the end: nothing
        {SEEK, 0, 0, 0, 0},           {SEEK, 3, 1, 0, 3},   {SEEK, -1, 1, 0, 2},
        {SEEK, -10, 1, 0, 0},                                // before the start: stays at 0
        {SEEK, 0, 2, 0, 10},          {SEEK, 10, 2, 0, 10},  // beyond the end: at the end
        {SEEK, -4, 2, 0, 6},          {SEEK, 5, 7, 0, 6},    // unknown mode: unchanged
        {SEEK, 1, 3, 0, 6},           {SEEK, -20, 2, 0, 0}, {SEEK, 100, 0, 0, 10},
        {SEEK, -5, 0, 0, 0},          {SEEK, 9, 0, 0, 9},   {SEEK, INT32_MAX, 1, 0, 10},  // no overflow
        {SEEK, INT32_MIN, 1, 0, 0},   {READ, 0, 0, 0, 0},   {READ, -5, 0, 0, 0},
        {READ, INT32_MAX, 0, 10, 10},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        const Step& s = steps[i];
        if (s.op == READ) {
            // Sixteen bytes are enough even for the INT32_MAX request, because a read must stop at
            // the ten bytes of the block.
            uint8_t out[16] = {};
            // Taken before the read, which advances the position; the bytes are compared from
            // here.
            const int32_t start = stream->position;
            EXPECT_EQ(memory_read(out, s.value, stream), s.result) << "step " << i;
            EXPECT_EQ(memcmp(out, block + start, static_cast<size_t>(s.result)), 0) << "step " << i;
        } else {
            // The stream comes back even when the offset was clamped or the mode is unknown, so
            // only the position shows what a seek did.
            EXPECT_EQ(memory_seek(stream, s.value, s.mode), stream) << "step " << i;
        }
        EXPECT_EQ(stream->position, s.position) << "step " << i;
        EXPECT_EQ(memory_tell(stream), s.position) << "step " << i;
    }
}

TEST(MemoryStream, NullAndEmptySources) {
    EXPECT_EQ(memory_read(nullptr, 4, nullptr), 0);
    EXPECT_EQ(memory_seek(nullptr, 0, 0), nullptr);
    EXPECT_EQ(memory_tell(nullptr), 0);
    memory_close(nullptr);

    // A null base or a size of zero or less still opens, as a stream of length 0.
    const struct {
        const uint8_t* base;
        int32_t size;
    } sources[] = {{nullptr, 10}, {block, 0}, {block, -3}};
    for (const auto& source : sources) {
        module_interface.memory_base = source.base;
        module_interface.memory_size = source.size;
        auto* s = static_cast<MemoryStream*>(memory_open(nullptr));
        ASSERT_NE(s, nullptr);
        uint8_t out[4] = {};
        EXPECT_EQ(s->length, 0) << source.size;
        EXPECT_EQ(memory_read(out, 4, s), 0) << source.size;
        // Two past the end of an empty stream must clamp to 0.
        memory_seek(s, 2, 2);
        EXPECT_EQ(memory_tell(s), 0) << source.size;
        memory_close(s);
    }
}

// A stream whose open can fail, counting what the handle layer does with it.
int opens, closes;
bool open_fails;
// Only the address matters: it identifies the stream that open handed out.
int marker;
void* counting_open(const void*) {
    ++opens;
    return open_fails ? nullptr : &marker;
}
void counting_close(void* stream) {
    EXPECT_EQ(stream, &marker);
    ++closes;
}
// Reports the full count without writing to the buffer, so callers must not inspect the bytes.
int32_t counting_read(uint8_t*, int32_t count, void*) { return count; }
void* counting_seek(void* stream, int32_t, uint8_t) { return stream; }
int32_t counting_tell(void*) { return 42; }

TEST(StreamCallbacks, OneNullClearsTheWholeSet) {
    set_stream_callbacks(counting_open, counting_close, counting_read, counting_seek, counting_tell);
    ASSERT_TRUE(stream_callbacks_registered());
    const struct {
        StreamOpenFn open;
        StreamCloseFn close;
        StreamReadFn read;
        StreamSeekFn seek;
        StreamTellFn tell;
    } sets[] = {
        {nullptr, counting_close, counting_read, counting_seek, counting_tell},
        {counting_open, nullptr, counting_read, counting_seek, counting_tell},
        {counting_open, counting_close, nullptr, counting_seek, counting_tell},
        {counting_open, counting_close, counting_read, nullptr, counting_tell},
        {counting_open, counting_close, counting_read, counting_seek, nullptr},
    };
    for (size_t i = 0; i < 5; ++i) {
        // Refills the set each round; otherwise the first round would leave it empty and the later
        // ones would prove nothing.
        set_stream_callbacks(counting_open, counting_close, counting_read, counting_seek, counting_tell);
        set_stream_callbacks(sets[i].open, sets[i].close, sets[i].read, sets[i].seek, sets[i].tell);
        EXPECT_EQ(module_interface.stream_callbacks.open, nullptr) << i;
        EXPECT_EQ(module_interface.stream_callbacks.close, nullptr) << i;
        EXPECT_EQ(module_interface.stream_callbacks.read, nullptr) << i;
        EXPECT_EQ(module_interface.stream_callbacks.seek, nullptr) << i;
        EXPECT_EQ(module_interface.stream_callbacks.tell, nullptr) << i;
        EXPECT_EQ(stream_open(nullptr, 0, 0), nullptr) << i;
    }
}

TEST(StreamHandles, ForwardToTheRegisteredSet) {
    set_stream_callbacks(counting_open, counting_close, counting_read, counting_seek, counting_tell);
    // The counters are file-wide, so they start from zero here.
    opens = closes = 0;
    open_fails = true;
    EXPECT_EQ(stream_open(nullptr, 1, 2), nullptr);
    EXPECT_EQ(opens, 1);

    open_fails = false;
    StreamHandle* handle = stream_open(nullptr, 3, 77);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->mode, 3);
    EXPECT_EQ(handle->value, 77u);
    EXPECT_EQ(handle->stream, &marker);
    uint8_t out[8];
    EXPECT_EQ(stream_read(out, 8, handle), 8);
    EXPECT_EQ(stream_tell(handle), 42);
    stream_close(handle);
    EXPECT_EQ(closes, 1);

    // counting_read would answer 8 and counting_tell 42, so the zeros show that a null handle
    // never reaches the callbacks.
    EXPECT_EQ(stream_read(out, 8, nullptr), 0);
    EXPECT_EQ(stream_tell(nullptr), 0);
    stream_seek(nullptr, 1, 0);
    stream_close(nullptr);
    EXPECT_EQ(closes, 1);
}

TEST(StreamHandles, SongCreateRefusesWithoutCallbacksOrStream) {
    set_stream_callbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(song_create(nullptr, nullptr), nullptr);
    EXPECT_STREQ(player_last_error(), "no stream callbacks are registered");

    set_stream_callbacks(counting_open, counting_close, counting_read, counting_seek, counting_tell);
    // Stays true after this test; a later user of counting_open has to set it again.
    open_fails = true;
    EXPECT_EQ(song_create(nullptr, nullptr), nullptr);
    EXPECT_STREQ(player_last_error(), "the module could not be opened");
}

}  // namespace
