// The 1.1 calls through qxm.h alone: repeats, exact time, seeks, channel states, cells, probe, callback
// sources, warnings and output shaping.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player/qxm.h"
#include "tests/player/qxm/modules.h"
#include "writers/xm_writer.h"

namespace {

// The calls that follow the song's position work alike in both playbacks; the tables run in each.
constexpr qxm_playback playbacks[] = {QXM_PLAYBACK_INTRO, QXM_PLAYBACK_FT2};

// Label for the SCOPED_TRACE messages, so that a failure in a table run in both playbacks says
// which one it came from.
const char* playback_name(qxm_playback playback) { return playback == QXM_PLAYBACK_FT2 ? "FT2" : "intro"; }

// Linear search that returns the first entry with this name. Callers keep the reference for a
// whole test, so the list behind test_modules() has to outlive the call. A misspelt name throws,
// which gtest reports as a failure of the running test, instead of handing back empty bytes.
const std::vector<uint8_t>& module_bytes(const std::string& name) {
    for (const TestModule& m : test_modules())
        if (m.name == name) return m.bytes;
    throw std::runtime_error("no test module " + name);
}

// Renders until the render call returns less than asked for (at most limit frames); the frames rendered.
int64_t render_to_end(qxm_context* context, int64_t limit) {
    // Frames are stereo, two int16_t values each, hence the factor 2.
    std::vector<int16_t> buffer(2 * 1111);
    int64_t total = 0;
    // The limit is only looked at between calls of 1111 frames, so the total can pass it by up to
    // 1110 frames. Callers that reach the limit have to compare with "at least", not "equal".
    while (total < limit) {
        const int32_t got = qxm_render_s16(context, buffer.data(), 1111);
        total += got;
        // A short count means the song has ended. If it ends exactly on a multiple of 1111, one
        // more call is made and its 0 ends the loop.
        if (got < 1111) break;
    }
    return total;
}

// Renders exactly this many frames and throws the audio away, to move a context forward. Zero or
// fewer frames make no render call at all. An ASSERT in a helper leaves only the helper: the test
// is marked as failed, but the caller carries on.
void render_frames(qxm_context* context, int64_t frames) {
    std::vector<int16_t> buffer(2 * 4096);
    while (frames > 0) {
        // No call asks for more than 4096 frames, so a longer stretch is split. This matters to
        // tests that read the peaks of the last render call: 5292 frames become 4096 and then
        // 1196.
        const int32_t want = static_cast<int32_t>(std::min<int64_t>(frames, 4096));
        ASSERT_EQ(qxm_render_s16(context, buffer.data(), want), want);
        frames -= want;
    }
}

// Three orders of 16 rows, 882 frames a tick at 44100 Hz (speed 6, 125 BPM); restart at restart.
std::vector<uint8_t> three_orders(uint16_t restart) {
    // The patterns differ only in their first note (49, 50, 51). No cell holds an effect, so
    // speed, tempo and order of play stay as the header gives them and the length can be worked
    // out by hand.
    xm::Module m;
    m.channels = 1;
    m.restart_position = restart;
    m.orders = {0, 1, 2};
    for (int p = 0; p < 3; ++p) {
        m.patterns.push_back(xm::Pattern(16));
        m.patterns[p].at(0, 0) = {static_cast<uint8_t>(49 + p), 1, 0, 0, 0};
    }
    xm::Instrument& ins = m.instruments.emplace_back();
    ins.samples.push_back(xm::Sample::make8(std::vector<int16_t>(64, 60)));
    // The loop spans the whole 64-sample wave, so each note keeps sounding until the next order
    // starts.
    ins.samples.back().loop = xm::Loop::forward;
    ins.samples.back().loop_length = 64;
    return xm::build(m);
}

// 16 rows of 6 ticks of 882 frames make 84672 frames for one order.
constexpr int64_t order_frames = 16 * 6 * 882;

// A repeat count of -1 loops forever, 0 plays one pass, and n plays n passes more. Later passes
// start at the restart order, so they can be shorter than the first: with restart 1 and count 2
// the length is 3 + 2 + 2 = 7 orders, or 592704 frames.
TEST(QxmRepeat, PassesThenFewerFramesThenNone) {
    struct Case {
        const char* name;
        uint16_t restart;
        int32_t count;
        int64_t frames;  // -1: never ends
    } cases[] = {
        {"forever", 0, -1, -1},
        {"one pass", 0, 0, 3 * order_frames},
        {"two more passes", 0, 2, 9 * order_frames},
        // After the first pass the song goes on at order 1: later passes are orders 1 and 2.
        {"restart at order 1, one more pass", 1, 1, 5 * order_frames},
        {"restart at order 1, two more passes", 1, 2, 7 * order_frames},
    };
    for (const qxm_playback playback : playbacks) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + playback_name(playback));
            Context context = open(three_orders(c.restart), 44100, playback);
            ASSERT_NE(context, nullptr);
            // The count is read before it is set, which pins the default: loop forever.
            EXPECT_EQ(qxm_get_repeat_count(context.get()), -1);
            ASSERT_EQ(qxm_set_repeat_count(context.get(), c.count), QXM_OK);
            EXPECT_EQ(qxm_get_repeat_count(context.get()), c.count);
            // Twelve orders is more than the longest finite case (9), so a song that fails to stop
            // gives a different total instead of hanging the test.
            const int64_t limit = 12 * order_frames;
            const int64_t rendered = render_to_end(context.get(), limit);
            if (c.frames < 0) {
                // The limit of 1016064 frames is no multiple of 1111: the 915th call crosses it
                // and the total is 1016565.
                EXPECT_GE(rendered, limit);
                EXPECT_EQ(qxm_at_end(context.get()), 0);
                continue;
            }
            EXPECT_EQ(rendered, c.frames);
            EXPECT_EQ(qxm_at_end(context.get()), 1);
            // Once the song has ended, both output formats must give 0 frames, even when a single
            // one is asked for.
            int16_t frame[2];
            EXPECT_EQ(qxm_render_s16(context.get(), frame, 1), 0);
            float frame_float[2];
            EXPECT_EQ(qxm_render_float(context.get(), frame_float, 1), 0);
            qxm_state state{};
            ASSERT_EQ(qxm_get_state(context.get(), &state), QXM_OK);
            // The frame count runs on over all passes and does not start again with each of them:
            // two more passes from order 0 end at 762048.
            EXPECT_EQ(state.frames, c.frames);
            // The last row played, not the one the song would go on with.
            EXPECT_EQ(state.order, 2);
            // Rows and ticks count from 0, so the last of 16 rows is 15 and the last of 6 ticks is
            // 5.
            EXPECT_EQ(state.row, 15);
            EXPECT_EQ(state.tick, 5);
            // A seek back into the song plays on from there.
            ASSERT_EQ(qxm_seek_ms(context.get(), 0), QXM_OK);
            EXPECT_EQ(qxm_at_end(context.get()), 0);
            EXPECT_EQ(qxm_render_s16(context.get(), frame, 1), 1);
        }
    }
    Context context = open(three_orders(0), 44100);
    // -1 is the only negative count with a meaning; anything below it is refused.
    EXPECT_EQ(qxm_set_repeat_count(context.get(), -2), QXM_ERROR_RANGE);
}

// The default loops forever and gives the 1.0 samples: the same as a context with repeats switched on
// up to the end of the first pass.
TEST(QxmRepeat, OnePassHasTheSamplesOfLoopingForever) {
    const std::vector<uint8_t>& bytes = module_bytes("quendarel");
    for (const qxm_playback playback : playbacks) {
        SCOPED_TRACE(playback_name(playback));
        Context looping = open(bytes, 44100, playback);
        Context once = open(bytes, 44100, playback);
        ASSERT_TRUE(looping && once);
        ASSERT_EQ(qxm_set_repeat_count(once.get(), 0), QXM_OK);
        // The duration is that of one pass, which is just what a repeat count of 0 plays, so it
        // serves as the loop's end.
        const int64_t pass = qxm_duration_frames(once.get());
        std::vector<int16_t> a(2 * 8192), b(2 * 8192);
        int64_t done = 0;
        while (done < pass) {
            const int32_t got_once = qxm_render_s16(once.get(), b.data(), 8192);
            const int32_t got_loop = qxm_render_s16(looping.get(), a.data(), 8192);
            ASSERT_EQ(got_loop, 8192);
            // The last block is cut at the end of the pass, while the looping context above still
            // fills its 8192 frames.
            ASSERT_EQ(got_once, static_cast<int32_t>(std::min<int64_t>(8192, pass - done)));
            // Only the frames that the single pass gave are compared. Past them the looping
            // context is already in its second pass, and b still holds samples of the block
            // before.
            ASSERT_TRUE(std::equal(b.begin(), b.begin() + 2 * got_once, a.begin()));
            done += got_once;
        }
        EXPECT_EQ(qxm_at_end(once.get()), 1);
    }
}

// Time is worked out afresh from the total frame count and rounded down, so no rounding error
// builds up. At 44100 Hz a call of 3001 frames is 68.05 ms; adding 68 for each call would give
// 6800 ms after 100 calls, where 300100 frames are really 6804 ms.
TEST(QxmState, TimeIsFramesTimesThousandOverRateAndEndsAtTheDuration) {
    const std::vector<uint8_t>& bytes = module_bytes("quendarel");
    for (const qxm_playback playback : playbacks) {
        for (int32_t rate : {8000, 22050, 44100, 48000, 96000}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + playback_name(playback));
            Context context = open(bytes, rate, playback);
            ASSERT_NE(context, nullptr);
            ASSERT_EQ(qxm_set_repeat_count(context.get(), 0), QXM_OK);
            // 3001 frames are no whole number of milliseconds at any of the rates in the list, so
            // the rounding is put to use from the first call on.
            std::vector<int16_t> buffer(2 * 3001);
            int64_t total = 0;
            for (;;) {
                const int32_t got = qxm_render_s16(context.get(), buffer.data(), 3001);
                total += got;
                qxm_state state{};
                ASSERT_EQ(qxm_get_state(context.get(), &state), QXM_OK);
                ASSERT_EQ(state.frames, total);
                ASSERT_EQ(state.ms, total * 1000 / rate);
                qxm_position position{};
                ASSERT_EQ(qxm_get_position(context.get(), &position), QXM_OK);
                // The older position call has to agree with the state call to the millisecond.
                ASSERT_EQ(position.elapsed_ms, state.ms);
                // The break comes after the checks, so the short last block is checked too.
                if (got < 3001) break;
            }
            qxm_state state{};
            ASSERT_EQ(qxm_get_state(context.get(), &state), QXM_OK);
            EXPECT_EQ(state.frames, qxm_duration_frames(context.get()));
            EXPECT_EQ(state.ms, qxm_duration_ms(context.get()));
        }
    }
}

// The state can be read before anything is rendered. It must then already show order 0 with its
// pattern and the header's speed and tempo, not zeros that the first render call would fill in.
TEST(QxmState, OpensAtTheSongsStart) {
    for (const qxm_playback playback : playbacks) {
        SCOPED_TRACE(playback_name(playback));
        Context context = open(module_bytes("quendarel"), 44100, playback);
        ASSERT_NE(context, nullptr);
        qxm_info info{};
        ASSERT_EQ(qxm_get_info(context.get(), &info), QXM_OK);
        qxm_state state{};
        ASSERT_EQ(qxm_get_state(context.get(), &state), QXM_OK);
        EXPECT_EQ(state.order, 0);
        EXPECT_EQ(state.row, 0);
        EXPECT_EQ(state.tick, 0);
        EXPECT_EQ(state.pattern, qxm_order_pattern(context.get(), 0));
        EXPECT_EQ(state.speed, info.default_speed);
        EXPECT_EQ(state.bpm, info.default_bpm);
        EXPECT_EQ(state.frames, 0);
        EXPECT_EQ(qxm_get_state(context.get(), nullptr), QXM_ERROR_ARGUMENT);
    }
}

// Uses EXPECT throughout, so one failing seek shows every field that differs, not just the first.
void expect_same_place(const qxm_state& a, const qxm_state& b) {
    EXPECT_EQ(a.order, b.order);
    EXPECT_EQ(a.pattern, b.pattern);
    EXPECT_EQ(a.row, b.row);
    EXPECT_EQ(a.tick, b.tick);
    EXPECT_EQ(a.speed, b.speed);
    EXPECT_EQ(a.bpm, b.bpm);
    EXPECT_EQ(a.global_volume, b.global_volume);
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.ms, b.ms);
}

// One pattern of 128 rows at speed 6 and 125 BPM: a tick is 882 frames at 44100 Hz, a row 5292.
std::vector<uint8_t> long_pattern() {
    // One pass is 128 * 5292 = 677376 frames, or 768 ticks. With the default endless repeat the
    // song goes straight on at row 0, which the cases beyond that length rely on.
    xm::Module m;
    m.channels = 1;
    m.orders = {0};
    m.patterns.push_back(xm::Pattern(128));
    m.patterns[0].at(0, 0) = {49, 1, 0, 0, 0};
    xm::Instrument& ins = m.instruments.emplace_back();
    ins.samples.push_back(xm::Sample::make8(std::vector<int16_t>(64, 60)));
    ins.samples.back().loop = xm::Loop::forward;
    ins.samples.back().loop_length = 64;
    return xm::build(m);
}

// The state shows the tick that plays the next frame, also when that tick starts exactly where the block
// just handed out ends (blocks are 884 frames at 44100 Hz, so 442 ticks of 882 frames end on a block).
TEST(QxmState, ShowsTheTickThatPlaysTheNextFrame) {
    // The pairs around a boundary fix which side a tick belongs to: at 881 frames the next frame
    // is still tick 0's last one, at 882 it is tick 1's first. For frame 389844 the sum is 389844
    // / 882 = tick 442 = 73 * 6 + 4, hence row 73, tick 4.
    struct Case {
        const char* module;  // empty: long_pattern
        int64_t frames;
        int32_t order, row, tick;
    } cases[] = {
        {"", 0, 0, 0, 0},
        {"", 1, 0, 0, 0},
        {"", 881, 0, 0, 0},
        {"", 882, 0, 0, 1},
        {"", 884, 0, 0, 1},
        {"", 389843, 0, 73, 3},
        {"", 389844, 0, 73, 4},  // tick 442 starts on block 441's end
        {"", 389845, 0, 73, 4},
        // The song starts over after row 127: tick 884 (row 147) starts on block 882's end, row 221 on
        // block 1323's.
        {"", 779688, 0, 19, 2},
        {"", 1169532, 0, 93, 0},
        {"quendarel", 1169531, 3, 28, 5},
        {"quendarel", 1169532, 3, 29, 0},
    };
    for (const qxm_playback playback : playbacks) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(*c.module ? c.module : "long pattern") + " at " + std::to_string(c.frames) + ", " +
                         playback_name(playback));
            // A copy, not a reference, since long_pattern() returns a new vector and both branches
            // need one type.
            const std::vector<uint8_t> bytes = *c.module ? module_bytes(c.module) : long_pattern();
            Context context = open(bytes, 44100, playback);
            ASSERT_NE(context, nullptr);
            // The case at 0 frames renders nothing, so it reads the state of a context that was
            // just opened.
            render_frames(context.get(), c.frames);
            qxm_state state{};
            ASSERT_EQ(qxm_get_state(context.get(), &state), QXM_OK);
            EXPECT_EQ(state.frames, c.frames);
            EXPECT_EQ(state.order, c.order);
            EXPECT_EQ(state.row, c.row);
            EXPECT_EQ(state.tick, c.tick);
        }
    }
}

// A seek lands where playing through lands. Both sides render one frame more, so that each has mixed the
// tick at the landing frame.
TEST(QxmSeek, ByTimeAndByPositionLandWherePlayingThroughLands) {
    constexpr qxm_playback intro = QXM_PLAYBACK_INTRO;
    constexpr qxm_playback ft2 = QXM_PLAYBACK_FT2;
    struct Case {
        // A case seeks either by time or by position. When ms is 0 or more, order and row are not
        // used for the seek and stay 0.
        qxm_playback playback;
        const char* module;
        int64_t ms;  // -1: seek by position
        int32_t order;
        int32_t row;
    } cases[] = {
        {intro, "quendarel", 0, 0, 0},
        {intro, "quendarel", 1, 0, 0},
        {intro, "quendarel", 12345, 0, 0},
        {intro, "quendarel", 60000, 0, 0},
        {intro, "quendarel", 95001, 0, 0},
        {intro, "quendarel", -1, 0, 0},
        {intro, "quendarel", -1, 3, 17},
        {intro, "quendarel", -1, 7, 0},
        {intro, "quendarel", -1, 10, 63},
        {intro, "every_command_linear", 2500, 0, 0},
        {intro, "every_command_linear", -1, 1, 5},
        {intro, "every_command_amiga", 4321, 0, 0},
        {intro, "named", -1, 2, 15},
        // FT2 playback's own state (memories, envelopes, the row a loop leaves) comes back from the snapshots.
        {ft2, "quendarel", 1, 0, 0},
        {ft2, "quendarel", 12345, 0, 0},
        {ft2, "quendarel", 60000, 0, 0},
        {ft2, "quendarel", 95001, 0, 0},
        {ft2, "quendarel", -1, 3, 17},
        {ft2, "quendarel", -1, 10, 63},
        {ft2, "every_command_linear", 2500, 0, 0},
        {ft2, "every_command_linear", 7000, 0, 0},
        // Order 1 starts at row 20 in FT2 playback: the row a pattern loop of order 0 leaves.
        {ft2, "every_command_linear", -1, 1, 25},
        {ft2, "every_command_linear", -1, 3, 4},
        {ft2, "every_command_amiga", 4321, 0, 0},
        {ft2, "named", -1, 2, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.module) + " " + std::to_string(c.ms) + " " + std::to_string(c.order) + ":" +
                     std::to_string(c.row) + ", " + playback_name(c.playback));
        const std::vector<uint8_t>& bytes = module_bytes(c.module);
        Context seeked = open(bytes, 44100, c.playback);
        ASSERT_NE(seeked, nullptr);
        // Skips a position whose order the module does not have, as there is no place to land on.
        if (c.order >= qxm_order_count(seeked.get())) continue;
        render_frames(seeked.get(), 5000);  // seeks start from anywhere
        if (c.ms >= 0) {
            ASSERT_EQ(qxm_seek_ms(seeked.get(), c.ms), QXM_OK);
        } else {
            ASSERT_EQ(qxm_seek_position(seeked.get(), c.order, c.row), QXM_OK);
        }
        qxm_state landed{};
        ASSERT_EQ(qxm_get_state(seeked.get(), &landed), QXM_OK);
        if (c.ms >= 0) {
            // The landing time must read back exactly. As milliseconds are rounded down, a seek to
            // 1 ms at 44100 Hz has to land on one of frames 45 to 88: frame 44 still reads as 0
            // ms. Times past the end read as the duration.
            EXPECT_EQ(landed.ms, std::min<int64_t>(c.ms, qxm_duration_ms(seeked.get())));
        } else {
            EXPECT_EQ(landed.order, c.order);
            EXPECT_EQ(landed.row, c.row);
            // A seek by position lands on the row's first tick, never inside the row.
            EXPECT_EQ(landed.tick, 0);
        }
        render_frames(seeked.get(), 1);
        ASSERT_EQ(qxm_get_state(seeked.get(), &landed), QXM_OK);
        Context through = open(bytes, 44100, c.playback);
        // The frame count comes from the seek itself and already holds the one extra frame. A
        // second context that plays that many frames from the start must then be in the same
        // order, row and tick, with the same speed, tempo and global volume.
        render_frames(through.get(), landed.frames);
        qxm_state played{};
        ASSERT_EQ(qxm_get_state(through.get(), &played), QXM_OK);
        expect_same_place(landed, played);
    }
}

// What was played before a seek does not matter (the every-command songs change finetunes with E5y): each
// order, each way of seeking, sounds as it does on a fresh context.
TEST(QxmSeek, WhatWasPlayedBeforeDoesNotMatter) {
    for (const qxm_playback playback : playbacks) {
        for (const char* name : {"every_command_linear", "every_command_amiga", "quendarel"}) {
            const std::vector<uint8_t>& bytes = module_bytes(name);
            Context played = open(bytes, 44100, playback);
            ASSERT_NE(played, nullptr);
            // Twenty seconds are enough to leave changed state behind. Modules shorter than that
            // go round again, as the repeat count is left at its default.
            render_frames(played.get(), 44100 * 20);
            // The played context is used for all orders and both ways without being opened again,
            // so it also carries what the earlier rounds left. The fresh one is opened anew each
            // time.
            for (int32_t order = 0; order < qxm_order_count(played.get()); ++order) {
                for (int way = 0; way < 2; ++way) {
                    SCOPED_TRACE(std::string(name) + " order " + std::to_string(order) +
                                 (way ? " by position" : " by order") + ", " + playback_name(playback));
                    Context fresh = open(bytes, 44100, playback);
                    // Both contexts get the very same call, so any difference in sound can only
                    // come from what was played before. The two ways of seeking are not compared
                    // with each other.
                    const auto seek = [&](qxm_context* c) {
                        return way ? qxm_seek_position(c, order, 0) : qxm_seek_order(c, order);
                    };
                    ASSERT_EQ(seek(played.get()), QXM_OK);
                    ASSERT_EQ(seek(fresh.get()), QXM_OK);
                    std::vector<int16_t> a(2 * 20000), b(2 * 20000);
                    ASSERT_EQ(qxm_render_s16(played.get(), a.data(), 20000), 20000);
                    ASSERT_EQ(qxm_render_s16(fresh.get(), b.data(), 20000), 20000);
                    // The samples must be equal bit for bit; there is no tolerance for a slightly
                    // different voice or envelope.
                    EXPECT_EQ(a, b);
                }
            }
        }
    }
}

// A time beyond the song is accepted and moved to its end, but a negative time is refused.
// Positions are not moved at all: a wrong order gives QXM_ERROR_SEEK and a wrong row gives
// QXM_ERROR_RANGE, so a caller can tell the two apart.
TEST(QxmSeek, ClampsToThePassAndRefusesWhatIsNotThere) {
    Context context = open(module_bytes("named"), 44100);
    ASSERT_NE(context, nullptr);
    // A full day, far beyond the end of the module.
    ASSERT_EQ(qxm_seek_ms(context.get(), 1000LL * 3600 * 24), QXM_OK);
    qxm_state state{};
    ASSERT_EQ(qxm_get_state(context.get(), &state), QXM_OK);
    EXPECT_EQ(state.frames, qxm_duration_frames(context.get()));
    EXPECT_EQ(qxm_seek_ms(context.get(), -1), QXM_ERROR_RANGE);
    EXPECT_EQ(qxm_seek_position(context.get(), 3, 0), QXM_ERROR_SEEK);
    EXPECT_EQ(qxm_seek_position(context.get(), -1, 0), QXM_ERROR_SEEK);
    // The pattern at order 0 has rows 0 to 15, so 16 is the first row refused.
    EXPECT_EQ(qxm_seek_position(context.get(), 0, 16), QXM_ERROR_RANGE);
    EXPECT_EQ(qxm_seek_position(context.get(), 0, -1), QXM_ERROR_RANGE);
    // The refused calls above leave a message behind in the context.
    EXPECT_STRNE(qxm_last_error(context.get()), "");
}

// One track plays a note per row change, with a volume-column volume and a panning effect; the other stays
// empty. In the middle of each row the channel states show that row's sound.
TEST(QxmChannels, FollowThePatternBeingPlayed) {
    // In the volume column 0x10 + v sets volume v. Rows 1, 3, 5 and 7 are empty, so each event has
    // two rows to itself and its state must hold over the gap.
    xm::Module m;
    m.channels = 2;
    m.orders = {0};
    m.patterns.push_back(xm::Pattern(8));
    m.patterns[0].at(0, 0) = {49, 1, 0x10 + 32, 0x8, 0x40};  // C-4, instrument 1, volume 32, panning 0x40
    m.patterns[0].at(2, 0) = {61, 2, 0x10 + 64, 0x8, 0xC0};  // C-5, instrument 2, volume 64, panning 0xC0
    m.patterns[0].at(4, 0) = {97, 0, 0, 0xC, 0};             // key-off, volume 0
    m.patterns[0].at(6, 0) = {37, 1, 0, 0, 0};               // C-3, the sample's own volume 48
    for (int i = 0; i < 2; ++i) {
        xm::Instrument& ins = m.instruments.emplace_back();
        std::vector<int16_t> wave;
        // A square wave, half at 100 and half at -100, so any stretch longer than one wave has a
        // clear peak.
        for (int k = 0; k < 64; ++k) wave.push_back(static_cast<int16_t>(k < 32 ? 100 : -100));
        ins.samples.push_back(xm::Sample::make8(wave));
        ins.samples.back().loop = xm::Loop::forward;
        ins.samples.back().loop_length = 64;
        // 48 is set by no cell, so when row 6 shows it, it can only come from the sample.
        ins.samples.back().volume = 48;
    }
    const std::vector<uint8_t> bytes = xm::build(m);
    // The state that a channel should show halfway through the row. The key-off in row 4 does not
    // take the place of the note: note 61, instrument 2 and panning 0xC0 stay, and only the volume
    // falls to 0. The note in row 6 brings its own volume and moves the panning back to 128.
    struct Row {
        int32_t row;
        int32_t note, instrument, sample, volume, panning;
        bool sounds;
    } rows[] = {
        {0, 49, 1, 0, 32, 0x40, true},
        {2, 61, 2, 0, 64, 0xC0, true},
        {4, 61, 2, 0, 0, 0xC0, false},
        {6, 37, 1, 0, 48, 128, true},
    };
    // The peaks cover the audio of the last render call: the last 10 ms before the middle of the row.
    constexpr int64_t last_call = 441;
    for (const qxm_playback playback : playbacks) {
        Context context = open(bytes, 44100, playback);
        ASSERT_NE(context, nullptr);
        int64_t at = 0;
        for (const Row& r : rows) {
            SCOPED_TRACE(std::to_string(r.row) + ", " + playback_name(playback));
            // Row start plus 3 of its 6 ticks. For row 2 that is 10584 + 2646 = 13230 frames from
            // the start of the song.
            const int64_t middle = r.row * 6 * 882 + 3 * 882;
            // The rendering is split so that the last call covers 441 frames only. These lie
            // wholly inside the row, whose first half is 2646 frames, so the peaks hold nothing of
            // the row before. If last_call grew past 4096, render_frames would split it and the
            // peaks would cover less than meant.
            render_frames(context.get(), middle - last_call - at);
            render_frames(context.get(), last_call);
            at = middle;
            qxm_channel_state cs{};
            ASSERT_EQ(qxm_get_channel_state(context.get(), 0, &cs), QXM_OK);
            EXPECT_EQ(cs.note, r.note);
            EXPECT_EQ(cs.instrument, r.instrument);
            EXPECT_EQ(cs.sample, r.sample);
            EXPECT_EQ(cs.volume, r.volume);
            EXPECT_EQ(cs.panning, r.panning);
            if (r.sounds) {
                EXPECT_GT(cs.peak_left, 0.0f);
                EXPECT_GT(cs.peak_right, 0.0f);
            } else {
                // Exactly zero, not merely small: at volume 0 nothing of the note may be left in
                // the last 441 frames.
                EXPECT_EQ(cs.peak_left, 0.0f);
                EXPECT_EQ(cs.peak_right, 0.0f);
            }
            EXPECT_LE(cs.peak_left, 1.0f);
            EXPECT_LE(cs.peak_right, 1.0f);
            ASSERT_EQ(qxm_get_channel_state(context.get(), 1, &cs), QXM_OK);
            EXPECT_EQ(cs.note, 0);
            EXPECT_EQ(cs.instrument, 0);
            // Samples count from 0, so a channel that has played nothing needs -1 to differ from
            // one that plays sample 0. Notes and instruments count from 1 and can use 0 for
            // "none".
            EXPECT_EQ(cs.sample, -1);
            EXPECT_EQ(cs.peak_left, 0.0f);
        }
        // Panning 0x40 gives more on the left than on the right.
        Context panned = open(bytes, 44100, playback);
        // A new context, stopped in the middle of row 0, where the panning is still 0x40.
        render_frames(panned.get(), 3 * 882);
        qxm_channel_state cs{};
        ASSERT_EQ(qxm_get_channel_state(panned.get(), 0, &cs), QXM_OK);
        EXPECT_GT(cs.peak_left, cs.peak_right);
        // With two channels, 0 and 1 are valid; 2 and -1 are the first ones outside.
        EXPECT_EQ(qxm_get_channel_state(panned.get(), 2, &cs), QXM_ERROR_CHANNEL);
        EXPECT_EQ(qxm_get_channel_state(panned.get(), -1, &cs), QXM_ERROR_CHANNEL);
        EXPECT_EQ(qxm_get_channel_state(panned.get(), 0, nullptr), QXM_ERROR_ARGUMENT);
        // A muted channel shows no level.
        ASSERT_EQ(qxm_set_channel_mute(panned.get(), 0, 1), QXM_OK);
        // This goes on to frame 7938, the middle of row 1. The looped note of row 0 would still
        // sound there, so the silence comes from the mute and not from the song.
        render_frames(panned.get(), 6 * 882);
        ASSERT_EQ(qxm_get_channel_state(panned.get(), 0, &cs), QXM_OK);
        EXPECT_EQ(cs.peak_left, 0.0f);
    }
}

// Patterns are read back as they were given to the writer. The order table repeats a pattern and
// does not start with 0, so an order index taken for a pattern number is noticed, and the row
// counts 4, 7 and 1 do the same for a mix-up of patterns.
TEST(QxmPatterns, OrdersAndCellsAreTheFilesOwn) {
    xm::Module m;
    m.channels = 3;
    m.orders = {1, 0, 1, 2};
    m.patterns.push_back(xm::Pattern(4));
    m.patterns.push_back(xm::Pattern(7));
    m.patterns.push_back(xm::Pattern(1));
    m.patterns[0].at(1, 2) = {97, 0, 0, 0, 0};
    // Values near the limits, in the pattern's last row. The module has one instrument, yet the
    // cell has to come back with number 128: cells are reported as stored, not as the player would
    // use them.
    m.patterns[1].at(6, 0) = {96, 128, 0xFF, 0x21, 0x7F};
    m.patterns[1].at(3, 1) = {1, 1, 0x10, 0xE, 0x61};
    m.patterns[2].at(0, 2) = {0, 0, 0xC5, 0xF, 0x20};
    m.instruments.emplace_back();
    const std::vector<uint8_t> bytes = xm::build(m);
    Context context = open(bytes, 44100);
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(qxm_order_count(context.get()), 4);
    for (int32_t o = 0; o < 4; ++o) EXPECT_EQ(qxm_order_pattern(context.get(), o), m.orders[static_cast<size_t>(o)]);
    // Missing orders give -1, as 0 is a valid pattern number.
    EXPECT_EQ(qxm_order_pattern(context.get(), 4), -1);
    EXPECT_EQ(qxm_order_pattern(context.get(), -1), -1);
    for (int32_t p = 0; p < 3; ++p) {
        ASSERT_EQ(qxm_pattern_rows(context.get(), p),
                  static_cast<int32_t>(m.patterns[static_cast<size_t>(p)].rows.size()));
        for (int32_t row = 0; row < qxm_pattern_rows(context.get(), p); ++row)
            for (int32_t channel = 0; channel < 3; ++channel) {
                SCOPED_TRACE(std::to_string(p) + ":" + std::to_string(row) + ":" + std::to_string(channel));
                // The expected cell comes from the module in memory, not from the bytes. All cells
                // are compared, the empty ones too, so a value that ended up in the wrong row or
                // channel fails twice.
                xm::Cell want = m.patterns[static_cast<size_t>(p)].at(row, channel);
                qxm_cell got{};
                ASSERT_EQ(qxm_get_cell(context.get(), p, row, channel, &got), QXM_OK);
                EXPECT_EQ(got.note, want.note);
                EXPECT_EQ(got.instrument, want.instrument);
                EXPECT_EQ(got.volume, want.volume);
                EXPECT_EQ(got.effect, want.effect);
                EXPECT_EQ(got.parameter, want.param);
            }
    }
    // A pattern that does not exist has 0 rows, so a loop over its rows simply does nothing.
    EXPECT_EQ(qxm_pattern_rows(context.get(), 3), 0);
    qxm_cell cell{};
    // Each of the three calls goes one past a single bound and keeps the other indices valid:
    // pattern 3 of 3, row 4 of 4, channel 3 of 3.
    EXPECT_EQ(qxm_get_cell(context.get(), 3, 0, 0, &cell), QXM_ERROR_RANGE);
    EXPECT_EQ(qxm_get_cell(context.get(), 0, 4, 0, &cell), QXM_ERROR_RANGE);
    EXPECT_EQ(qxm_get_cell(context.get(), 0, 0, 3, &cell), QXM_ERROR_RANGE);
    EXPECT_EQ(qxm_get_cell(context.get(), 0, 0, 0, nullptr), QXM_ERROR_ARGUMENT);
}

TEST(QxmProbe, AcceptsModulesAndRefusesTheRest) {
    for (const TestModule& m : test_modules()) {
        SCOPED_TRACE(m.name);
        // Filled with a wrong status and text beforehand, so the checks below prove that a
        // successful probe clears the structure and does not just leave it alone.
        qxm_error error{QXM_ERROR_STATE, "x"};
        EXPECT_EQ(qxm_probe(m.bytes.data(), m.bytes.size(), &error), QXM_OK);
        EXPECT_EQ(error.status, QXM_OK);
        EXPECT_STREQ(error.message, "");
    }
    const std::vector<uint8_t>& song = module_bytes("quendarel");
    // Shares its first 15 characters with the identification text of a real module, so a
    // comparison that stops too soon would let it through.
    const std::string text = "Extended Modules are a fine thing, but this is a letter about them.\n";
    // A ProTracker module has its "M.K." mark at offset 1080, after the sample list and the order
    // table. The rest can stay zero.
    std::vector<uint8_t> mod(1084, 0);
    std::memcpy(mod.data() + 1080, "M.K.", 4);
    const std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } refused[] = {
        {"text", std::vector<uint8_t>(text.begin(), text.end())},
        {"empty", {}},
        {"identification only", std::vector<uint8_t>(song.begin(), song.begin() + 17)},
        {"header cut before the channel count", std::vector<uint8_t>(song.begin(), song.begin() + 66)},
        {"a ProTracker module", mod},
        {"a WAV file", wav},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        qxm_error error{};
        // data() of an empty vector may be null, and a null pointer is a different error (see the
        // last check). Pointing at one real byte with size 0 makes the empty case a matter of
        // content.
        const uint8_t none = 0;
        const qxm_status status = qxm_probe(c.bytes.empty() ? &none : c.bytes.data(), c.bytes.size(), &error);
        EXPECT_EQ(status, QXM_ERROR_REFUSED);
        EXPECT_EQ(error.status, status);
        EXPECT_STRNE(error.message, "");
        // Opening refuses it with the same status and sentence.
        qxm_error open_error{};
        // Probe and open must agree, so that a caller can probe first and rely on the answer.
        EXPECT_EQ(qxm_open_memory(c.bytes.empty() ? &none : c.bytes.data(), c.bytes.size(), 44100, &open_error),
                  nullptr);
        EXPECT_EQ(open_error.status, status);
        EXPECT_STREQ(open_error.message, error.message);
    }
    // The error structure is optional: without it the status still comes back as the return value.
    EXPECT_EQ(qxm_probe(nullptr, 10, nullptr), QXM_ERROR_ARGUMENT);
}

// A byte source over a block of memory, optionally without seek and size, optionally failing.
struct Source {
    // Borrowed, not owned: the vector has to outlive the source.
    const std::vector<uint8_t>* bytes;
    // Offset of the next byte to read, shared by source_read and source_seek.
    size_t position;
    size_t fail_at;  // a read that reaches this offset fails; SIZE_MAX: never
    int64_t largest_read;
};

// Returns the number of bytes copied, which is fewer than asked for near the end and 0 at the end,
// or -1 for a failed read. So the loader can tell a file that is over from one that cannot be
// read.
int64_t source_read(void* user, void* buffer, int64_t size) {
    auto* s = static_cast<Source*>(user);
    // Goes by the size asked for, not by the bytes left, and fails the whole read without moving
    // the position: with fail_at at 100, a read of 20 bytes from 90 gives -1, not 10 bytes.
    if (s->position + static_cast<size_t>(size) > s->fail_at) return -1;
    // The position is never past the end, as source_seek refuses such offsets, so this unsigned
    // subtraction cannot wrap around.
    const size_t n = std::min(static_cast<size_t>(size), s->bytes->size() - s->position);
    std::memcpy(buffer, s->bytes->data() + s->position, n);
    s->position += n;
    s->largest_read = std::max<int64_t>(s->largest_read, size);
    return static_cast<int64_t>(n);
}
int source_seek(void* user, int64_t offset) {
    auto* s = static_cast<Source*>(user);
    // An offset equal to the size is allowed: it is the end, where the next read gives 0 bytes. A
    // refused seek leaves the position as it was.
    if (offset < 0 || static_cast<size_t>(offset) > s->bytes->size()) return -1;
    s->position = static_cast<size_t>(offset);
    return 0;
}
int64_t source_size(void* user) { return static_cast<int64_t>(static_cast<Source*>(user)->bytes->size()); }

// The same bytes must give the same song whether they arrive through callbacks or from memory. A
// source that can only be read, without seek or size, must do as well as a full one.
TEST(QxmCallbacks, LoadLikeMemory) {
    const std::vector<uint8_t>& bytes = module_bytes("quendarel");
    const qxm_io full{source_read, source_seek, source_size};
    const qxm_io read_only{source_read, nullptr, nullptr};
    for (const qxm_io* io : {&full, &read_only}) {
        // The full source starts at offset 1234, so the loader has to go back to the start itself.
        // Without a seek callback it cannot, so the read-only source has to start at 0.
        Source source{&bytes, io == &full ? 1234u : 0u, SIZE_MAX, 0};
        qxm_error error{};
        Context from_callbacks(qxm_open_callbacks(io, &source, 44100, &error));
        ASSERT_NE(from_callbacks, nullptr) << error.message;
        Context from_memory = open(bytes, 44100);
        std::vector<int16_t> a(2 * 44100), b(2 * 44100);
        ASSERT_EQ(qxm_render_s16(from_callbacks.get(), a.data(), 44100), 44100);
        ASSERT_EQ(qxm_render_s16(from_memory.get(), b.data(), 44100), 44100);
        EXPECT_EQ(a, b);
        EXPECT_EQ(qxm_duration_frames(from_callbacks.get()), qxm_duration_frames(from_memory.get()));
    }
    // Reads fail once they pass the middle of the file. Unlike a file that is merely cut short,
    // which opens with a warning, this must give no context at all.
    Source failing{&bytes, 0, bytes.size() / 2, 0};
    qxm_error error{};
    EXPECT_EQ(qxm_open_callbacks(&full, &failing, 44100, &error), nullptr);
    EXPECT_EQ(error.status, QXM_ERROR_READ);
    EXPECT_EQ(qxm_open_callbacks(nullptr, nullptr, 44100, &error), nullptr);
    EXPECT_EQ(error.status, QXM_ERROR_ARGUMENT);
    Source source{&bytes, 0, SIZE_MAX, 0};
    // The source is intact here, so only the rate of 100 Hz can be the reason for the refusal.
    EXPECT_EQ(qxm_open_callbacks(&full, &source, 100, &error), nullptr);
    EXPECT_EQ(error.status, QXM_ERROR_RATE);
}

// Damaged modules still open, and the warnings tell what was found. The cases cut a real song at
// different places and build small modules whose declared header sizes do not match their
// contents.
TEST(QxmWarnings, NameTheDamageOfACutOrLyingFile) {
    const std::vector<uint8_t>& song = module_bytes("quendarel");
    xm::Module lying;
    lying.channels = 1;
    lying.orders = {0};
    lying.patterns.push_back(xm::Pattern(4));
    xm::Instrument& ins = lying.instruments.emplace_back();
    ins.samples.push_back(xm::Sample::make8(std::vector<int16_t>(16, 5)));
    ins.sample_header_size_override = 38;
    // A pattern header 3 bytes longer than its 9 fields (the loader skips them), and one that claims 7.
    constexpr size_t pattern_header_fields = 9;
    // Receives the offsets at which the writer placed things; patterns[0] is where the first
    // pattern header starts.
    xm::Layout layout;
    std::vector<uint8_t> long_header = xm::build(lying, &layout);
    // The three bytes go in after the header's fields. The length at the very start of the header
    // therefore keeps its offset and can be overwritten next with 9 + 3 = 12. Offsets in the
    // layout that lie further back no longer fit afterwards.
    long_header.insert(long_header.begin() + static_cast<ptrdiff_t>(layout.patterns[0] + pattern_header_fields), 3,
                       0x55);
    xm::put_u32(long_header, layout.patterns[0], pattern_header_fields + 3);
    // Set only after long_header was built, so the two files each carry one kind of wrong pattern
    // length. The 38-byte sample headers are in both, which is why both cases expect that second
    // warning.
    lying.patterns[0].header_length_override = 7;
    const std::vector<uint8_t> short_header = xm::build(lying);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<std::string> phrases;  // each warning (in order) holds its phrase
    } cases[] = {
        {"intact", song, {}},
        {"first 20000 bytes",
         std::vector<uint8_t>(song.begin(), song.begin() + 20000),
         {"the file ends inside the sample data of instrument"}},
        // The module header with its order table takes 336 bytes.
        {"first 300 bytes",
         std::vector<uint8_t>(song.begin(), song.begin() + 300),
         {"the file ends inside the module header"}},
        {"first 400 bytes",
         std::vector<uint8_t>(song.begin(), song.begin() + 400),
         {"the file ends inside pattern 0 (of"}},
        {"header lengths that differ from what was read",
         long_header,
         {"pattern 0 declares a header of 12 bytes; the 3 bytes past its 9 fields were skipped",
          "instrument 1 declares sample headers of 38 bytes"}},
        {"a pattern header shorter than its fields",
         short_header,
         {"pattern 0 declares a header of 7 bytes; it was read as 9",
          "instrument 1 declares sample headers of 38 bytes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Context context = open(c.bytes, 44100);
        ASSERT_NE(context, nullptr);
        // The number must match exactly, so an extra warning fails as well, and the intact song
        // must have none. The ASSERT also keeps the indices below within range, where qxm_warning
        // does not return null.
        ASSERT_EQ(qxm_warning_count(context.get()), static_cast<int32_t>(c.phrases.size()));
        for (size_t i = 0; i < c.phrases.size(); ++i) {
            const std::string warning = qxm_warning(context.get(), static_cast<int32_t>(i));
            EXPECT_NE(warning.find(c.phrases[i]), std::string::npos) << warning;
            // Warnings about a file that ends too soon must also say what became of the data: it
            // is left empty or cut.
            if (warning.find("ends") != std::string::npos) {
                EXPECT_NE(warning.find("empty or cut"), std::string::npos) << warning;
            }
        }
        EXPECT_EQ(qxm_warning(context.get(), static_cast<int32_t>(c.phrases.size())), nullptr);
        EXPECT_EQ(qxm_warning(context.get(), -1), nullptr);
    }
}

// A file that cannot tell where it ends before it is read gives the same warnings as the same bytes in memory.
TEST(QxmWarnings, SameFromAFileAsFromMemory) {
    const std::vector<uint8_t>& song = module_bytes("quendarel");
    // The same cut as in the 20000-byte case above, inside the sample data.
    const std::vector<uint8_t> cut(song.begin(), song.begin() + 20000);
    const std::string path = ::testing::TempDir() + "qxm_cut_song.xm";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(cut.data(), 1, cut.size(), file), cut.size());
    std::fclose(file);
    qxm_error error{};
    Context from_file(qxm_open_file(path.c_str(), 44100, &error));
    // Removed before the check on the context, so a failed open does not leave the file behind.
    std::remove(path.c_str());
    ASSERT_NE(from_file, nullptr) << error.message;
    Context from_memory = open(cut, 44100);
    ASSERT_EQ(qxm_warning_count(from_file.get()), qxm_warning_count(from_memory.get()));
    // Without this, two contexts with no warnings would pass too: the comparison below would then
    // see null on both sides.
    ASSERT_EQ(qxm_warning_count(from_file.get()), 1);
    EXPECT_STREQ(qxm_warning(from_file.get(), 0), qxm_warning(from_memory.get(), 0));
}

// Separation scales the difference between left and right, and gain scales both. Each case is
// rendered by the player and compared with the same formula applied here to an untouched
// rendering.
TEST(QxmShaping, OffByDefaultMonoAtZeroAndGainInMillibel) {
    const std::vector<uint8_t>& bytes = module_bytes("quendarel");
    const int32_t frames = 44100 * 2;
    Context plain = open(bytes, 44100);
    std::vector<float> reference(2 * static_cast<size_t>(frames));
    ASSERT_EQ(qxm_render_float(plain.get(), reference.data(), frames), frames);
    EXPECT_EQ(qxm_get_stereo_separation(plain.get()), 100);
    EXPECT_EQ(qxm_get_gain_mb(plain.get()), 0);

    struct Case {
        int32_t separation;
        int32_t gain_mb;
    } cases[] = {{100, 0}, {0, 0}, {50, 0}, {200, 0}, {100, -600}, {100, 1200}, {0, -2000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.separation) + "% " + std::to_string(c.gain_mb) + " mB");
        Context context = open(bytes, 44100);
        ASSERT_EQ(qxm_set_stereo_separation(context.get(), c.separation), QXM_OK);
        ASSERT_EQ(qxm_set_gain_mb(context.get(), c.gain_mb), QXM_OK);
        EXPECT_EQ(qxm_get_stereo_separation(context.get()), c.separation);
        EXPECT_EQ(qxm_get_gain_mb(context.get()), c.gain_mb);
        std::vector<float> out(2 * static_cast<size_t>(frames));
        ASSERT_EQ(qxm_render_float(context.get(), out.data(), frames), frames);
        // 100 mB are 1 dB, and 20 dB are a factor of 10 in amplitude, hence the divisor 2000: -600
        // gives about 0.501, 1200 about 3.98 and -2000 exactly 0.1.
        const double gain = std::pow(10.0, c.gain_mb / 2000.0);
        const double width = c.separation / 100.0;
        double worst = 0;
        for (size_t i = 0; i < out.size(); i += 2) {
            // With left 1.0 and right 0.5, mid is 0.75 and side 0.25. Separation 0 gives 0.75 on
            // both sides, 100 gives the input back, and 200 gives 1.25 and 0.25. Nothing here
            // limits the result to 1.0, so the float output is expected to go beyond it.
            const double mid = (reference[i] + reference[i + 1]) / 2, side = (reference[i] - reference[i + 1]) / 2;
            worst = std::max(worst, std::fabs(out[i] - (mid + side * width) * gain));
            worst = std::max(worst, std::fabs(out[i + 1] - (mid - side * width) * gain));
        }
        // Leaves room for the rounding of float against the double arithmetic used here.
        EXPECT_LT(worst, 1e-5);
        // Setting the defaults by hand must change nothing at all, so here the samples have to be
        // equal, not just close.
        if (c.separation == 100 && c.gain_mb == 0) {
            EXPECT_EQ(out, reference);
        }
    }
    Context context = open(bytes, 44100);
    // One step outside each limit. The upper separation and both gain limits come from the header,
    // so the checks follow if those constants change.
    EXPECT_EQ(qxm_set_stereo_separation(context.get(), -1), QXM_ERROR_RANGE);
    EXPECT_EQ(qxm_set_stereo_separation(context.get(), QXM_MAX_STEREO_SEPARATION + 1), QXM_ERROR_RANGE);
    EXPECT_EQ(qxm_set_gain_mb(context.get(), QXM_MIN_GAIN_MB - 1), QXM_ERROR_RANGE);
    EXPECT_EQ(qxm_set_gain_mb(context.get(), QXM_MAX_GAIN_MB + 1), QXM_ERROR_RANGE);
}

}  // namespace
