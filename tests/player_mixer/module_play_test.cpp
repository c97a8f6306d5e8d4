// A loaded XM song played through the module interface on the dummy backend: position queries and freeing.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/dummy/dummy.h"
#include "player/output.h"
#include "tests/player_mixer/fixture.h"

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
        EXPECT_EQ(playing_song, nullptr);
        EXPECT_EQ(module_order(), 0);
        EXPECT_FALSE(module_free());
        ASSERT_EQ(module_load(file_.data(), static_cast<int32_t>(file_.size())), 1);
    }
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
