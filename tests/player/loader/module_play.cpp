// The module interface with playback on the dummy wave-out backend: position queries, cells, freeing a playing song.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/dummy/dummy.h"
#include "player/player.h"
#include "writers/xm_writer.h"

namespace {

constexpr uint32_t block_bytes = 884 * 4;  // one output block of 16-bit stereo frames

// Polls until the condition holds or five seconds pass.
template <typename Condition>
bool wait_for(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(ModulePlayback, QueriesFollowTheHeardBlockAndFreeStopsPlayback) {
    xm::Module m;
    m.channels = 2;
    m.orders = {0};
    m.patterns.emplace_back(64);
    for (int r = 0; r < 64; ++r) m.patterns[0].at(r, 1) = {static_cast<uint8_t>(40 + r % 12), 1, 0, 0, 0};
    xm::Instrument& ins = m.instruments.emplace_back();
    ins.samples.push_back(xm::Sample::make8({0, 60, 100, 60, 0, -60, -100, -60}));
    ins.samples[0].loop = xm::Loop::forward;
    ins.samples[0].loop_length = 8;
    const std::vector<uint8_t> file = xm::build(m);

    dummy_waveout_set_available(true);
    ASSERT_EQ(module_load(file.data(), static_cast<int32_t>(file.size())), 1) << player_last_error();
    EXPECT_EQ(module_order(), 0);  // nothing played yet: no records
    EXPECT_EQ(module_elapsed_ms(), 0);
    ASSERT_TRUE(module_play());
    EXPECT_EQ(dummy_thread_live_count(), 1);
    EXPECT_EQ(dummy_waveout_open_count(), 1);

    // Right after play the device is in block 0: order 0, row 0, two ticks (19 ms) mixed by its end.
    EXPECT_EQ(module_order(), 0);
    EXPECT_EQ(module_row(), 0);
    EXPECT_EQ(module_elapsed_ms(), 19);
    EXPECT_EQ(module_cell(1), 40 | 1 << 8);

    // The device moves on about half a second: the queries follow the block being heard.
    // The mixer thread catches up block by block; wait until it has reached the device's block and the
    // heard position stands still, so the row and the cell below are read at the same position.
    dummy_waveout_set_position(25 * block_bytes + 100);
    ASSERT_TRUE(wait_for([] {
        const int32_t before = module_elapsed_ms();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return before >= 400 && module_elapsed_ms() == before;
    })) << module_elapsed_ms();
    const int32_t row = module_row();
    EXPECT_GE(row, 3);
    EXPECT_EQ(module_cell(1), (40 + row % 12) | 1 << 8);
    EXPECT_EQ(module_cell(0), 0);

    // Freeing the playing song stops the thread and closes the device (the sanitizer builds would report a
    // block mixed from released memory).
    EXPECT_TRUE(module_free());
    EXPECT_EQ(dummy_thread_live_count(), 0);
    EXPECT_EQ(dummy_waveout_open_count(), 0);
    EXPECT_EQ(dummy_waveout_prepared_count(), 0);
    EXPECT_EQ(module_song(), nullptr);
    EXPECT_EQ(module_row(), 0);
    EXPECT_FALSE(module_play());
    EXPECT_FALSE(module_free());
}

TEST(ModulePlayback, LoadingAgainReplacesAPlayingSong) {
    xm::Module m;
    m.orders = {0};
    m.patterns.emplace_back(4);
    const std::vector<uint8_t> file = xm::build(m);
    dummy_waveout_set_available(true);
    ASSERT_EQ(module_load(file.data(), static_cast<int32_t>(file.size())), 1);
    ASSERT_TRUE(module_play());
    ASSERT_EQ(module_load(file.data(), static_cast<int32_t>(file.size())), 1);
    EXPECT_EQ(dummy_thread_live_count(), 0);
    EXPECT_EQ(dummy_waveout_open_count(), 0);
    EXPECT_TRUE(module_stop());
    EXPECT_TRUE(module_free());
}

}  // namespace
