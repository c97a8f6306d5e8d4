// Block mixing, clipping, settings, position records, play/stop and offline rendering on the dummy backend.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "platform/dummy/dummy.h"
#include "player/mix_kernels.h"
#include "player/output.h"
#include "player/stream.h"
#include "player/voice.h"
#include "tests/support/mixer_fixture.h"

namespace {

// Waits until condition holds; false after a generous limit (a hang shows as a failure, not a stuck test).
template <typename Condition>
bool eventually(Condition condition) {
    for (int i = 0; i < 20000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

std::vector<int16_t> render(Song* song, int32_t frames) {
    std::vector<int16_t> out(2 * static_cast<size_t>(frames), 0);
    EXPECT_TRUE(song_render_begin(song));
    EXPECT_EQ(song_render(song, out.data(), frames), frames);
    song_render_end(song);
    return out;
}

class Output : public ::testing::Test {
protected:
    void SetUp() override {
        mix_rate = 44100;
        buffer_ms = 1000;
        dummy_waveout_set_available(true);
        register_test_stream_callbacks();
        make_test_song(&song_, 8, 6, 125);
    }
    void TearDown() override {
        song_stop(&song_.song);
        EXPECT_EQ(dummy_waveout_open_count(), 0);
        EXPECT_EQ(dummy_waveout_prepared_count(), 0);
        EXPECT_EQ(dummy_thread_live_count(), 0);
        mix_rate = 44100;
        buffer_ms = 1000;
        dummy_waveout_set_available(true);
    }
    TestSong song_;
};

TEST(ClipBlock, RoundsToNearestEvenAndClamps) {
    struct Case {
        float in;
        int16_t out;
    };
    const Case cases[] = {
        {32767.6f, 32767},
        {-40000.0f, -32768},
        {2.5f, 2},
        {3.5f, 4},
        {-2.5f, -2},
        {-3.5f, -4},
        {0.49f, 0},
        {-0.5f, 0},
        {32767.5f, 32767},
        {-32768.5f, -32768},
        {1e10f, 32767},
        {-1e10f, -32768},
        {std::numeric_limits<float>::infinity(), 32767},
        {std::numeric_limits<float>::quiet_NaN(), -32768},
        {-std::numeric_limits<float>::infinity(), -32768},
        {-0.0f, 0},
        {32766.5f, 32766},
        {-32767.5f, -32768},
    };
    // Every form of the conversion this CPU runs (they are chosen with the mixer's inner loops).
    const MixPath chosen = selected_mix_path();
    for (int path = MIX_PATH_SCALAR; path < MIX_PATH_COUNT; ++path) {
        if (!select_mix_path(static_cast<MixPath>(path))) continue;
        SCOPED_TRACE(mix_kernels().name);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.in);
            const float source[2] = {c.in, -c.in};
            int16_t destination[2] = {7, 7};
            clip_block(destination, source, 1);
            EXPECT_EQ(destination[0], c.out);
        }
        // The same values in one call over many frames, at every offset within a group of sixteen.
        for (size_t offset = 0; offset < 16; ++offset) {
            SCOPED_TRACE(offset);
            std::vector<float> source(offset, 0.0f);
            for (int repeat = 0; repeat < 3; ++repeat) {
                for (const Case& c : cases) source.push_back(c.in);
            }
            if (source.size() % 2 != 0) source.push_back(0.0f);
            std::vector<int16_t> destination(source.size(), 7);
            clip_block(destination.data(), source.data(), static_cast<int32_t>(source.size() / 2));
            for (size_t i = offset; i < offset + 3 * std::size(cases); ++i) {
                EXPECT_EQ(destination[i], cases[(i - offset) % std::size(cases)].out) << "value " << i;
            }
        }
    }
    select_mix_path(chosen);
}

// Random sums (halves, which round to even, among them) through every form, against the scalar form.
TEST(ClipBlock, EveryFormGivesTheScalarFormsValues) {
    std::mt19937 random(884);
    std::uniform_real_distribution<float> sum(-70000.0f, 70000.0f);
    std::vector<float> source(2 * 10007);
    for (size_t i = 0; i < source.size(); ++i) {
        source[i] =
            i % 3 == 0 ? static_cast<float>(static_cast<int32_t>(random() % 80000) - 40000) + 0.5f : sum(random);
    }
    const MixPath chosen = selected_mix_path();
    ASSERT_TRUE(select_mix_path(MIX_PATH_SCALAR));
    std::vector<int16_t> expected(source.size());
    clip_block(expected.data(), source.data(), static_cast<int32_t>(source.size() / 2));
    for (int path = MIX_PATH_SCALAR + 1; path < MIX_PATH_COUNT; ++path) {
        if (!select_mix_path(static_cast<MixPath>(path))) continue;
        std::vector<int16_t> actual(source.size(), 7);
        clip_block(actual.data(), source.data(), static_cast<int32_t>(source.size() / 2));
        EXPECT_EQ(actual, expected) << mix_kernels().name;
    }
    select_mix_path(chosen);
}

TEST(ClipBlock, DoesNothingWithoutFramesOrBuffers) {
    const float source[4] = {1, 2, 3, 4};
    int16_t destination[4] = {9, 9, 9, 9};
    clip_block(destination, source, 0);
    clip_block(destination, source, -1);
    clip_block(nullptr, source, 2);
    clip_block(destination, nullptr, 2);
    for (int16_t value : destination) EXPECT_EQ(value, 9);
    clip_block(destination, source, 1);
    EXPECT_EQ(destination[1], 2);
    EXPECT_EQ(destination[2], 9);
}

TEST_F(Output, DerivedSizesFollowTheMixRate) {
    struct Case {
        int32_t rate, block, ring, blocks, ramp;
        float step;
    };
    const Case cases[] = {
        {22050, 444, 44400, 100, 64, 0.015625f},
        {44100, 884, 88400, 100, 128, 0.0078125f},
        {48000, 960, 96000, 100, 139, static_cast<float>(1.0 / 139)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        mix_rate = c.rate;
        ASSERT_TRUE(song_render_begin(&song_.song));
        EXPECT_EQ(song_.song.playback.block_frames, c.block);
        EXPECT_EQ(song_.song.playback.ring_frames, c.ring);
        EXPECT_EQ(song_.song.playback.block_count, c.blocks);
        EXPECT_EQ(song_.song.playback.ramp_frames, c.ramp);
        EXPECT_EQ(song_.song.playback.ramp_step, c.step);
        EXPECT_EQ(song_.song.playback.seconds_per_frame, static_cast<float>(1.0 / c.rate));
        song_render_end(&song_.song);
    }
    EXPECT_EQ(static_cast<float>(1.0 / 44100), 2.2675737e-05f);
}

TEST_F(Output, RefusesSettingsWithoutABlockInTheRing) {
    const std::pair<int32_t, int32_t> settings[] = {{44100, 19}, {44100, 0}, {0, 1000}, {-44100, 1000}};
    for (const auto& s : settings) {
        mix_rate = s.first;
        buffer_ms = s.second;
        EXPECT_FALSE(song_render_begin(&song_.song));
        EXPECT_FALSE(song_play(&song_.song));
        PositionRecord record;
        EXPECT_FALSE(heard_position_record(&song_.song, &record));
    }
}

// Each piece adds the truncation of piece * seconds_per_frame * 1000: 882 frames 19 ms, 884 frames 20 ms.
TEST_F(Output, ElapsedTimeTruncatesEveryPiece) {
    struct Case {
        int16_t bpm;  // samples_per_tick = 110250 / bpm
        int32_t blocks;
        int32_t elapsed;
    };
    const Case cases[] = {
        {125, 1, 19},                 // 882 + 2
        {125, 2, 38},                 // 882 + 2, 880 + 4
        {32, 1, 20},                  // 3445 frames a tick: one piece of 884
        {32, 3, 60},  {32, 10, 198},  // blocks 3 and 7 split at ticks: 793 + 91 (17 + 2), 702 + 182 (15 + 4)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpm);
        song_.song.default_bpm = c.bpm;
        ASSERT_TRUE(song_render_begin(&song_.song));
        std::vector<int16_t> out(2 * 884 * static_cast<size_t>(c.blocks));
        song_render(&song_.song, out.data(), 884 * c.blocks);
        EXPECT_EQ(song_.song.elapsed_ms, c.elapsed);
        PositionRecord record;
        ASSERT_TRUE(heard_position_record(&song_.song, &record));
        EXPECT_EQ(+record.elapsed_ms, c.elapsed);
        song_render_end(&song_.song);
    }
}

// Ticks fall at exact frames whatever the block boundaries; the tick handler sees the frame it starts at.
TEST_F(Output, TicksStartAtExactFramePositions) {
    static std::vector<int64_t> seen;
    seen.clear();
    song_.song.tick_handler = [](Song* song) {
        seen.push_back(song->frame_position);
        test_song_tick(song);
    };
    ASSERT_TRUE(song_render_begin(&song_.song));
    std::vector<int16_t> out(2 * 3000);
    song_render(&song_.song, out.data(), 3000);
    song_render_end(&song_.song);
    EXPECT_EQ(seen, (std::vector<int64_t>{0, 882, 1764, 2646, 3528}));
}

TEST_F(Output, RenderingInPiecesEqualsOneCall) {
    const std::vector<int16_t> whole = render(&song_.song, 20000);
    const std::vector<std::vector<int32_t>> splits = {{1, 883, 884, 18232}, {884, 884, 18232}, {10000, 10000}};
    for (const auto& split : splits) {
        SCOPED_TRACE(::testing::PrintToString(split));
        ASSERT_TRUE(song_render_begin(&song_.song));
        std::vector<int16_t> out(2 * 20000);
        int32_t at = 0;
        for (int32_t frames : split) {
            EXPECT_EQ(song_render(&song_.song, out.data() + 2 * at, frames), frames);
            at += frames;
        }
        song_render_end(&song_.song);
        EXPECT_EQ(out, whole);
    }
    int32_t nonzero = 0;
    for (int16_t value : whole) nonzero += value != 0;
    EXPECT_GT(nonzero, 30000);
}

TEST_F(Output, RenderRefusesWithoutBegin) {
    int16_t frames[8] = {};
    EXPECT_EQ(song_render(&song_.song, frames, 4), 0);
    ASSERT_TRUE(song_render_begin(&song_.song));
    EXPECT_EQ(song_render(nullptr, frames, 4), 0);
    EXPECT_EQ(song_render(&song_.song, nullptr, 4), 0);
    EXPECT_EQ(song_render(&song_.song, frames, 0), 0);
    TestSong other;
    make_test_song(&other, 4, 6, 125);
    EXPECT_EQ(song_render(&other.song, frames, 4), 0);
    song_render_end(&song_.song);
    EXPECT_EQ(song_render(&song_.song, frames, 4), 0);
    EXPECT_FALSE(song_render_begin(nullptr));
}

// Right after song_play the heard block is 0, whose record holds the end of block 0: at speed 6 and 125 BPM
// two ticks ran (882 + 2 frames), so order 0, row 0, 19 ms.
TEST_F(Output, FirstPositionRecordAfterPlay) {
    ASSERT_TRUE(song_play(&song_.song));
    EXPECT_EQ(song_.song.playback.sync.play_block.load(), 0);
    PositionRecord record;
    ASSERT_TRUE(heard_position_record(&song_.song, &record));
    EXPECT_EQ(+record.order, 0);
    EXPECT_EQ(+record.row, 0);
    EXPECT_EQ(+record.elapsed_ms, 19);
    // The prefill ran the song for a whole ring: 88400 frames, a tick every 882 frames, six ticks a row.
    EXPECT_EQ(song_.song.row, (88400 / 882 + 1) / 6);
    EXPECT_TRUE(song_stop(&song_.song));
    EXPECT_FALSE(heard_position_record(&song_.song, &record));
}

// The thread re-mixes the blocks the device has finished, and the ring then holds what offline rendering
// gives for the same frames.
TEST_F(Output, MixerThreadRefillsFinishedBlocks) {
    ASSERT_TRUE(song_play(&song_.song));
    const int16_t* ring = static_cast<const int16_t*>(dummy_waveout_buffer());
    ASSERT_NE(ring, nullptr);
    const int32_t advance = 7;
    dummy_waveout_set_position(static_cast<uint32_t>(advance * 884 * 4 + 100));
    ASSERT_TRUE(eventually([&] { return song_.song.playback.sync.play_block.load() == advance; }));
    PositionRecord record;
    ASSERT_TRUE(heard_position_record(&song_.song, &record));
    // End of block 7 (frame 7072): eight pieces of 868..882 frames add 19 each, the short ones between a tick and
    // a block end add 0.
    EXPECT_EQ(+record.elapsed_ms, 19 * 8);
    const std::vector<int16_t> live(ring, ring + 2 * 88400);
    song_stop(&song_.song);

    const std::vector<int16_t> offline = render(&song_.song, 88400 + advance * 884);
    for (int32_t b = 0; b < 100; ++b) {
        SCOPED_TRACE(b);
        const int32_t source = b < advance ? 100 + b : b;
        ASSERT_EQ(0, std::memcmp(&live[2 * 884 * b], &offline[2 * 884 * source], 884 * 4));
    }
}

TEST_F(Output, PlayAndStopEdgeCases) {
    EXPECT_FALSE(song_play(nullptr));
    EXPECT_FALSE(song_stop(nullptr));
    EXPECT_TRUE(song_stop(&song_.song));
    EXPECT_TRUE(song_stop(&song_.song));

    // Stop right after play returns only once the thread has ended.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(song_play(&song_.song));
        EXPECT_EQ(dummy_thread_live_count(), 1);
        EXPECT_TRUE(song_stop(&song_.song));
        EXPECT_EQ(dummy_thread_live_count(), 0);
        EXPECT_EQ(song_.song.playback.sync.mixer_finished.load(), 1);
        EXPECT_EQ(dummy_waveout_open_count(), 0);
    }

    // Playing again restarts from the beginning with one device and one thread.
    ASSERT_TRUE(song_play(&song_.song));
    ASSERT_TRUE(song_play(&song_.song));
    EXPECT_EQ(dummy_thread_live_count(), 1);
    EXPECT_EQ(dummy_waveout_open_count(), 1);
    PositionRecord record;
    ASSERT_TRUE(heard_position_record(&song_.song, &record));
    EXPECT_EQ(+record.elapsed_ms, 19);
}

TEST_F(Output, PlayFailsCleanly) {
    PositionRecord record;
    struct Case {
        const char* name;
        void (*arrange)();
    };
    const Case cases[] = {
        {"no device", [] { dummy_waveout_set_available(false); }},
        {"no thread", [] { dummy_thread_fail_next_create(); }},
        {"no stream callbacks", [] { module_interface.stream_callbacks = StreamCallbacks{}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_FALSE(song_play(&song_.song));
        EXPECT_EQ(dummy_waveout_open_count(), 0);
        EXPECT_EQ(dummy_waveout_prepared_count(), 0);
        EXPECT_EQ(dummy_thread_live_count(), 0);
        EXPECT_EQ(module_interface.playing_song, nullptr);
        EXPECT_FALSE(heard_position_record(&song_.song, &record));
        EXPECT_TRUE(song_stop(&song_.song));
        dummy_waveout_set_available(true);
        register_test_stream_callbacks();
    }
    // A failed play does not stop a later one from working.
    EXPECT_TRUE(song_play(&song_.song));
}

// Rendering takes the output over from live play, and live play from rendering.
TEST_F(Output, RenderAndPlayStopEachOther) {
    ASSERT_TRUE(song_play(&song_.song));
    ASSERT_TRUE(song_render_begin(&song_.song));
    EXPECT_EQ(dummy_thread_live_count(), 0);
    EXPECT_EQ(dummy_waveout_open_count(), 0);
    ASSERT_TRUE(song_play(&song_.song));
    int16_t frames[8];
    EXPECT_EQ(song_render(&song_.song, frames, 4), 0);
}

}  // namespace
