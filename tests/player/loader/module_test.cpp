// The module interface around one global song: before, during and after a load.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include "player/song.h"
#include "writers/xm_writer.h"

namespace {

TEST(ModuleInterface, NothingLoaded) {
    EXPECT_FALSE(module_stop());
    EXPECT_FALSE(module_free());
    EXPECT_FALSE(module_play());
    EXPECT_EQ(module_song(), nullptr);
    EXPECT_EQ(module_channel_count(), 0);
    EXPECT_EQ(module_cell(0), 0);
    EXPECT_EQ(module_order(), 0);
    EXPECT_EQ(module_row(), 0);
    EXPECT_EQ(module_elapsed_ms(), 0);
    EXPECT_FALSE(song_free(nullptr));
    EXPECT_FALSE(song_stop(nullptr));
    EXPECT_EQ(song_order(nullptr), 0);
    EXPECT_EQ(song_row(nullptr), 0);
    EXPECT_EQ(song_elapsed_ms(nullptr), 0);
}

TEST(ModuleInterface, LoadQueryFree) {
    xm::Module m;
    m.channels = 3;
    m.orders = {1, 0};
    m.patterns.emplace_back(2);
    m.patterns.emplace_back(2).at(0, 1) = {49, 2, 0, 0, 0};
    m.patterns[1].at(0, 2) = {97, 0, 0, 0, 0};
    m.instruments.resize(2);
    const std::vector<uint8_t> file = xm::build(m);
    ASSERT_EQ(module_load(file.data(), static_cast<int32_t>(file.size())), 1) << player_last_error();
    Song* song = module_song();
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(module_channel_count(), 3);
    // Before play: order 0, row 0, which names pattern 1.
    EXPECT_EQ(module_order(), 0);
    EXPECT_EQ(module_row(), 0);
    EXPECT_EQ(module_cell(0), 0);
    EXPECT_EQ(module_cell(1), 49 | 2 << 8);
    EXPECT_EQ(module_cell(2), 255);
    EXPECT_EQ(module_cell(3), 0);  // beyond the channel count
    EXPECT_EQ(module_cell(-1), 0);
    EXPECT_EQ(song_order(song), 0);

    // Loading again replaces the song (the first one is released, not leaked).
    ASSERT_EQ(module_load(file.data(), static_cast<int32_t>(file.size())), 1);
    EXPECT_NE(module_song(), nullptr);
    EXPECT_TRUE(module_free());
    EXPECT_EQ(module_song(), nullptr);
    EXPECT_FALSE(module_free());  // the second free finds no song
    EXPECT_EQ(module_channel_count(), 0);
}

TEST(ModuleInterface, FailedLoadReleasesThePartialSong) {
    // Instruments 1 and 2 are built (with sample data) before instrument 3 is refused; the partial song is
    // freed without touching the shared empty sample or anything twice (checked by the sanitizer build).
    xm::Module m;
    m.orders = {0};
    m.patterns.emplace_back(4);
    m.instruments.resize(3);
    m.instruments[0].samples = {xm::Sample::make8({1, 2}), xm::Sample::make16({3})};
    m.instruments[2].samples.resize(33, xm::Sample::make8({4}));
    const std::vector<uint8_t> file = xm::build(m);
    EXPECT_EQ(module_load(file.data(), static_cast<int32_t>(file.size())), 0);
    EXPECT_STREQ(player_last_error(), "instrument 3 declares 33 samples; at most 32");
    EXPECT_EQ(module_song(), nullptr);
    EXPECT_EQ(empty_sample.data, nullptr);
    EXPECT_EQ(empty_sample.length, 0u);
    EXPECT_EQ(empty_sample.loop_mode, 0);
    EXPECT_EQ(empty_instrument.sample_count, 0);
}

}  // namespace
