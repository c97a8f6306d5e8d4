// Counts every heap allocation of the process to show that a playing song allocates nothing.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/dummy/dummy.h"
#include "player/output.h"
#include "tests/support/mixer_fixture.h"

// glibc's own entry points, which the replacements below forward to.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {
// Constant-initialized, so calls made before main are already counted. Relaxed order suffices,
// because only the total matters and it orders no other memory.
std::atomic<long> allocations{0};
}

extern "C" {
// Defined in the executable, this takes the place of glibc's malloc for the whole process,
// including the calls operator new makes. free needs no replacement, since each block still comes
// from glibc's allocator.
void* malloc(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
void* memalign(size_t alignment, size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    *out = __libc_memalign(alignment, size);
    // posix_memalign returns its error number instead of setting errno; 12 is ENOMEM on Linux.
    return *out != nullptr ? 0 : 12;
}
}

namespace {

TEST(Allocations, CounterSeesAllocations) {
    const long before = allocations.load();
    // The volatile pointers keep the compiler from removing the unused allocation pairs, which
    // would leave the counter unchanged.
    void* volatile p = std::malloc(100);
    std::free(p);
    int* volatile q = new int(3);
    delete q;
    EXPECT_GE(allocations.load() - before, 2);
}

// The mixer thread re-mixes 150 blocks (a ring and a half) of a playing song; nothing allocates meanwhile.
TEST(Allocations, NoneWhilePlaying) {
    register_test_stream_callbacks();
    TestSong song;
    make_test_song(&song, 8, 6, 125);
    ASSERT_TRUE(song_play(&song.song));
    // Read after song_play, so what starting allocates stays out of the difference.
    const long before = allocations.load();
    for (int32_t block = 1; block <= 150; ++block) {
        // The byte position keeps growing past the ring while the expected block wraps at 100:
        // block 150 sets 530400 bytes and waits for play_block 50.
        dummy_waveout_set_position(static_cast<uint32_t>(block) * 884 * 4);
        const int32_t target = block % 100;
        // Sleeps at least 4 seconds in total before giving up; the assertion after the loop
        // reports a timeout.
        for (int i = 0; i < 20000 && song.song.playback.sync.play_block.load() != target; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_EQ(song.song.playback.sync.play_block.load(), target);
    }
    // Compared before song_stop, so stopping is not measured.
    EXPECT_EQ(allocations.load() - before, 0);
    song_stop(&song.song);
}

// Offline rendering allocates in song_render_begin only.
TEST(Allocations, NoneWhileRendering) {
    TestSong song;
    make_test_song(&song, 8, 6, 125);
    static int16_t frames[2 * 4000];
    ASSERT_TRUE(song_render_begin(&song.song));
    const long before = allocations.load();
    for (int i = 0; i < 30; ++i) ASSERT_EQ(song_render(&song.song, frames, 4000), 4000);
    EXPECT_EQ(allocations.load() - before, 0);
    song_render_end(&song.song);
}

}  // namespace
