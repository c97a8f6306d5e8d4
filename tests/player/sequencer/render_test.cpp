// The every-command song as an XM file, loaded and rendered for ten minutes through the whole player: the
// rows start on the same output frames as when the sequencer alone drives the same song in memory.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "player/output.h"
#include "tests/support/fixture_song.h"

namespace {

using Timeline = std::vector<std::tuple<int64_t, int32_t, int32_t>>;

// Shared by both halves of the test, so the two lists are built the same way and can be compared
// directly.
void record_row(void* user, int64_t frame, int32_t order, int32_t row) {
    static_cast<Timeline*>(user)->emplace_back(frame, order, row);
}

class Render : public ::testing::TestWithParam<bool> {};

TEST_P(Render, TenMinutesFollowTheSequencersRowTimeline) {
    const fixture::SongShape shape = fixture::every_command_song(GetParam());
    const std::vector<uint8_t> file = fixture::build_file(shape);
    ASSERT_EQ(module_load(file.data(), (int32_t)file.size()), 1) << player_last_error();
    Song* song = module_song();
    ASSERT_NE(song, nullptr);
    Timeline rendered;
    // Installed before rendering begins, so the first row is in the list too.
    song->row_trace = record_row;
    song->row_trace_user = &rendered;
    ASSERT_TRUE(song_render_begin(song));
    const int64_t total = 600LL * mix_rate;
    std::vector<int16_t> frames(2 * 44100);
    int64_t done = 0, sounding = 0;
    while (done < total) {
        const int32_t want = (int32_t)std::min<int64_t>(44100, total - done);
        const int32_t got = song_render(song, frames.data(), want);
        // The song repeats, so each request must be filled; a short count would mean that it
        // ended.
        ASSERT_EQ(got, want);
        // Counts single left and right values, 2 * total of them in all, so the check against
        // total / 4 asks for one in eight to be non-zero.
        for (int32_t i = 0; i < 2 * got; ++i) sounding += frames[(size_t)i] != 0;
        done += got;
    }
    song_render_end(song);
    EXPECT_TRUE(module_free());
    EXPECT_GT(sounding, total / 4);

    TestSong t(shape.channels, shape.linear, shape.speed, shape.bpm);
    fixture::build_in_memory(shape, t);
    t.start();
    Timeline expected;
    t.song.row_trace = record_row;
    t.song.row_trace_user = &expected;
    // The same clock without any mixing: each tick starts where the previous tick's frames end.
    for (int64_t frame = 0; frame < total;) {
        t.song.frame_position = frame;
        sequencer_tick(&t.song);
        frame += std::max(t.song.samples_per_tick, 1);
    }
    // The player may run ticks ahead of the frames it hands out, so rows that start at or after
    // the end are dropped; the loop above stops there by itself.
    rendered.erase(
        std::remove_if(rendered.begin(), rendered.end(), [&](const auto& r) { return std::get<0>(r) >= total; }),
        rendered.end());
    // Two empty lists would be equal as well, so the comparison counts only with enough rows in
    // it.
    ASSERT_GT(expected.size(), 3000u);
    EXPECT_EQ(rendered, expected);
}

INSTANTIATE_TEST_SUITE_P(Player, Render, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& case_info) {
                             return case_info.param ? "Linear" : "Amiga";
                         });

}  // namespace
