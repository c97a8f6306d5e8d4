// Ten minutes of the every-command song through the sequencer and the voice mixer, checking after every
// tick that the state the mixer relies on stays in range.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "player/output.h"
#include "tests/support/fixture_song.h"
#include "tests/support/test_song.h"

namespace {

// What the mixer and the track records rely on after every tick.
void expect_in_range(const Song& song, int tick) {
    ASSERT_GE(song.order_pos, 0) << "tick " << tick;
    ASSERT_LT(song.order_pos, song.song_length) << "tick " << tick;
    ASSERT_GE(song.row, 0) << "tick " << tick;
    ASSERT_LT(song.row, 64) << "tick " << tick;
    ASSERT_GE(song.global_volume, 0) << "tick " << tick;
    ASSERT_LE(song.global_volume, 64) << "tick " << tick;
    for (int v = 0; v < VOICE_COUNT; ++v) {
        const Voice& voice = voice_pool[v];
        ASSERT_EQ(voice.index, v) << "tick " << tick;
        // A step of zero in both parts would leave the voice on one sample position for good. This
        // is asked of all voices, including those that have not played anything yet.
        ASSERT_TRUE(voice.step_int != 0 || voice.step_frac != 0) << "voice " << v << " tick " << tick;
        // Track panning can leave 0 to 255 during slides, so these are checked on the voice, after
        // the sequencer has limited them for the mixer.
        for (int32_t level : {voice.volume, voice.panning, voice.volume_left, voice.volume_right}) {
            ASSERT_GE(level, 0) << "voice " << v << " tick " << tick;
            ASSERT_LE(level, 255) << "voice " << v << " tick " << tick;
        }
        // A voice that has not started a note has no sample, and its direction and position mean
        // nothing until it gets one.
        if (voice.sample != nullptr) {
            ASSERT_TRUE(voice.direction == 1 || voice.direction == 2) << "voice " << v << " tick " << tick;
            // The loop end itself is allowed: a position may equal loop_start + loop_length
            // between two mixed pieces.
            ASSERT_LE(voice.position, voice.sample->loop_start + voice.sample->loop_length)
                << "voice " << v << " tick " << tick;
        }
    }
    for (int c = 0; c < song.channel_count; ++c) {
        const TrackChannel& tc = track_channels[c];
        // Each track owns a pair of voices, c and c + 32, and tc.voice points at one of them. A
        // pointer outside the pair would mean that two tracks share a voice.
        ASSERT_TRUE(tc.voice == &voice_pool[c] || tc.voice == &voice_pool[c + 32]) << "track " << c;
        ASSERT_GE(tc.vibrato_pos, -32);
        ASSERT_LE(tc.vibrato_pos, 31);
        ASSERT_GE(tc.tremolo_pos, -32);
        ASSERT_LE(tc.tremolo_pos, 31);
        ASSERT_GE(tc.autovib_pos, 0);
        ASSERT_LE(tc.autovib_pos, 255);
        ASSERT_GE(tc.vol_env_point, 0);
        ASSERT_LE(tc.vol_env_point, 12);
        ASSERT_GE(tc.fadeout, 0);
        ASSERT_LE(tc.fadeout, 65536);
    }
}

struct Played {
    // A set, so rows that come round again as the song repeats add nothing.
    std::set<std::pair<int32_t, int32_t>> rows;
};

class LongRun : public ::testing::TestWithParam<bool> {};

TEST_P(LongRun, TenMinutesOfEveryCommandStayInRange) {
    const fixture::SongShape shape = fixture::every_command_song(GetParam());
    TestSong t(shape.channels, shape.linear, shape.speed, shape.bpm);
    fixture::build_in_memory(shape, t);
    t.start();
    // The two belong together: 128 frames of 1/128 each make one full ramp.
    t.song.playback.ramp_frames = 128;
    t.song.playback.ramp_step = 1.0f / 128.0f;

    Played played;
    // The lambda captures nothing; the set reaches it through the user pointer.
    t.song.row_trace = [](void* user, int64_t, int32_t order, int32_t row) {
        static_cast<Played*>(user)->rows.insert({order, row});
    };
    t.song.row_trace_user = &played;

    const int64_t total = 600LL * mix_rate;
    // Two floats per frame, for pieces of up to 4096 frames.
    std::vector<float> buffer(2 * 4096);
    int64_t frames = 0;
    int32_t left = 0;
    int ticks = 0;
    while (frames < total) {
        if (left <= 0) {
            t.song.frame_position = frames;
            sequencer_tick(&t.song);
            ++ticks;
            // At least one frame per tick, so the loop moves on even if a tick length came out as
            // 0.
            left = std::max(t.song.samples_per_tick, 1);
            expect_in_range(t.song, ticks);
            // A failed ASSERT in expect_in_range leaves that function alone, so the test has to
            // stop here itself; otherwise one bad value would be reported again on every later
            // tick.
            if (HasFatalFailure()) return;
        }
        // A piece ends at whichever comes first: the next tick, the end of the buffer or the end
        // of the ten minutes. At 125 BPM a tick has 882 frames and is mixed in one piece.
        const int32_t piece = (int32_t)std::min<int64_t>({(int64_t)left, 4096, total - frames});
        std::fill(buffer.begin(), buffer.begin() + 2 * piece, 0.0f);
        mix_voices(t.song.playback, buffer.data(), piece);
        frames += piece;
        left -= piece;
    }

    // Every effect, every E command and every volume-column command sat in a row that was played.
    std::set<int> effects, e_commands, volume_commands;
    for (const auto& [order, row] : played.rows) {
        const std::vector<NoteCell>& cells = shape.cells[(size_t)shape.orders[(size_t)order]];
        for (int c = 0; c < shape.channels; ++c) {
            // Cells lie row by row, so row 2 of an 8-track song starts at cell 16.
            const NoteCell& cell = cells[(size_t)(row * shape.channels + c)];
            effects.insert(cell.effect);
            if (cell.effect == 0xE) e_commands.insert(cell.param >> 4);
            // The command is the high half of the byte: 0x65 counts as command 6. Zero is an empty
            // column and is left out.
            if (cell.volume != 0) volume_commands.insert(cell.volume >> 4);
        }
    }
    for (int e : {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xB,
                  0xC, 0xD, 0xE, 0xF, 16,  17,  20,  21,  25,  27,  29,  33})
        EXPECT_EQ(effects.count(e), 1u) << "effect " << e;
    for (int e = 0; e < 16; ++e) EXPECT_EQ(e_commands.count(e), 1u) << "E command " << e;
    for (int v = 1; v < 16; ++v) EXPECT_EQ(volume_commands.count(v), 1u) << "volume command " << v;
    // 20000 ticks in ten minutes is an average of 30 ms per tick; a song stuck at a slow tempo
    // would stay below that.
    EXPECT_GT(ticks, 20000);
}

INSTANTIATE_TEST_SUITE_P(Sequencer, LongRun, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& case_info) {
                             return case_info.param ? "Linear" : "Amiga";
                         });

}  // namespace
