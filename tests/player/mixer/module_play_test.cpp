// A loaded XM song played through the module interface on the dummy backend: position queries and freeing,
// and play on a device that pulls.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/dummy/dummy.h"
#include "player/output.h"
#include "player/song_internal.h"
#include "tests/support/mixer_fixture.h"

namespace {

bool play_block_reaches(int32_t block) {
    for (int i = 0; i < 20000 && module_song()->playback.sync.play_block.load() != block; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return module_song()->playback.sync.play_block.load() == block;
}

class ModulePlay : public ::testing::Test {
protected:
    void SetUp() override {
        mix_rate = 44100;
        buffer_ms = 1000;
        dummy_waveout_set_available(true);
        dummy_waveout_set_pulling(false);
        file_ = looping_xm_song();
        ASSERT_EQ(module_load(file_.data(), static_cast<int32_t>(file_.size())), 1);
    }
    void TearDown() override {
        module_stop();
        module_free();
        EXPECT_EQ(dummy_waveout_open_count(), 0);
        EXPECT_EQ(dummy_thread_live_count(), 0);
    }
    std::vector<uint8_t> file_;
};

// Right after play the heard block is 0, holding the position at its end: two ticks (882 + 2 frames) of
// row 0 of order 0, 19 ms.
TEST_F(ModulePlay, FirstPositionRecord) {
    EXPECT_EQ(module_order(), 0);
    EXPECT_EQ(module_elapsed_ms(), 0);
    ASSERT_TRUE(module_play());
    EXPECT_EQ(module_order(), 0);
    EXPECT_EQ(module_row(), 0);
    EXPECT_EQ(module_elapsed_ms(), 19);

    // Block 50 ends at frame 45084, inside tick 51 (row 8). Block j splits into a piece that ends a tick
    // (882 - 2j frames) and one that starts the next (2j frames), each truncated on its own: 971 ms.
    dummy_waveout_set_position(50 * 884 * 4);
    ASSERT_TRUE(play_block_reaches(50));
    EXPECT_EQ(module_order(), 0);
    EXPECT_EQ(module_row(), 8);
    EXPECT_EQ(module_elapsed_ms(), 971);

    ASSERT_TRUE(module_stop());
    EXPECT_EQ(module_row(), 0);
    EXPECT_EQ(module_elapsed_ms(), 0);
}

// Freeing a playing song stops the thread and the device before anything is released.
TEST_F(ModulePlay, FreeWhilePlaying) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(module_play());
        if (round % 2 == 1) {
            dummy_waveout_set_position(static_cast<uint32_t>(round) * 884 * 4);
            ASSERT_TRUE(play_block_reaches(round));
        }
        EXPECT_TRUE(module_free());
        EXPECT_EQ(dummy_thread_live_count(), 0);
        EXPECT_EQ(dummy_waveout_open_count(), 0);
        EXPECT_EQ(module_interface.playing_song, nullptr);
        EXPECT_EQ(module_order(), 0);
        EXPECT_FALSE(module_free());
        ASSERT_EQ(module_load(file_.data(), static_cast<int32_t>(file_.size())), 1);
    }
}

// A device that pulls gets the song from the start, in whatever pieces it asks for, exactly as the offline
// renderer gives it; no looping buffer, device or mixer thread is made, and stop or free ends the pull.
TEST_F(ModulePlay, PullingDeviceGetsTheOfflineRender) {
    dummy_waveout_set_pulling(true);
    ASSERT_TRUE(module_play());
    EXPECT_EQ(module_interface.playing_song, module_song());
    EXPECT_EQ(dummy_waveout_open_count(), 0);
    EXPECT_EQ(dummy_thread_live_count(), 0);
    const int32_t pieces[] = {1, 300, 1024, 7, 4096, 883};
    std::vector<int16_t> pulled;
    for (int32_t frames : pieces) {
        std::vector<int16_t> piece(2 * static_cast<size_t>(frames), 0x5555);
        ASSERT_EQ(dummy_waveout_pull(piece.data(), frames), frames);
        pulled.insert(pulled.end(), piece.begin(), piece.end());
    }
    ASSERT_TRUE(module_stop());
    EXPECT_EQ(module_interface.playing_song, nullptr);
    EXPECT_EQ(dummy_waveout_pull(pulled.data(), 1), -1) << "the pull went on after stop";

    std::vector<int16_t> rendered(pulled.size());
    ASSERT_TRUE(song_render_begin(module_song()));
    ASSERT_EQ(song_render(module_song(), rendered.data(), static_cast<int32_t>(rendered.size() / 2)),
              static_cast<int32_t>(rendered.size() / 2));
    song_render_end(module_song());
    EXPECT_EQ(pulled, rendered);

    ASSERT_TRUE(module_play());
    EXPECT_TRUE(module_free());
    EXPECT_EQ(module_interface.playing_song, nullptr);
    int16_t frame[2];
    EXPECT_EQ(dummy_waveout_pull(frame, 1), -1) << "the pull went on after free";
    dummy_waveout_set_pulling(false);
}

// A pulling device that refuses to start leaves the song idle, as a missing device does.
TEST_F(ModulePlay, RefusedPullLeavesTheSongIdle) {
    dummy_waveout_set_pulling(true);
    dummy_waveout_set_available(false);
    EXPECT_FALSE(module_play());
    EXPECT_EQ(module_interface.playing_song, nullptr);
    EXPECT_FALSE(module_song()->playback.rendering);
    int16_t frame[2];
    EXPECT_EQ(dummy_waveout_pull(frame, 1), -1);
    dummy_waveout_set_pulling(false);
}

TEST_F(ModulePlay, StopRightAfterPlay) {
    for (int round = 0; round < 10; ++round) {
        ASSERT_TRUE(module_play());
        EXPECT_TRUE(module_stop());
        EXPECT_EQ(dummy_thread_live_count(), 0);
        EXPECT_TRUE(module_stop());
    }
}

}  // namespace
