// Song position: row timing by speed, pattern delay and tempo; jumps, breaks and loops; positions kept in range.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "player/output.h"
#include "tests/support/test_song.h"

namespace {

// One reported row tick. In these tests frame holds a tick number, because timeline() counts ticks
// there.
struct RowStart {
    int64_t frame;
    int32_t order;
    int32_t row;
    bool operator==(const RowStart& o) const { return frame == o.frame && order == o.order && row == o.row; }
};

// Lets a failed EXPECT_EQ print readable rows instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const RowStart& r) {
    return out << "{tick " << r.frame << ", order " << r.order << ", row " << r.row << "}";
}

// Runs ticks and collects every row tick through the trace; frame_position is set to the tick count,
// the way the block mixer sets it to the output frame.
std::vector<RowStart> timeline(TestSong& t, int ticks) {
    std::vector<RowStart> rows;
    t.song.row_trace = [](void* user, int64_t frame, int32_t order, int32_t row) {
        static_cast<std::vector<RowStart>*>(user)->push_back({frame, order, row});
    };
    // The song keeps this pointer to the local vector, so a song handed to timeline() is not
    // ticked again after the return.
    t.song.row_trace_user = &rows;
    for (int i = 0; i < ticks; ++i) {
        // Set before the tick, since the trace reports the value it finds while the tick runs.
        t.song.frame_position = i;
        t.tick();
    }
    return rows;
}

// setup writes its cells before the song starts. The test compares whole timelines, so a row too
// many fails as well as a row too late.
struct TimingCase {
    std::string name;
    std::function<void(TestSong&)> setup;
    int ticks;
    std::vector<int64_t> row_ticks;  // tick at which rows 0, 1, 2, ... of order 0 start
};

class RowTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(RowTiming, RowsStartOnTheExpectedTicks) {
    const TimingCase& c = GetParam();
    TestSong t(2);
    c.setup(t);
    t.start();
    const std::vector<RowStart> rows = timeline(t, c.ticks);
    std::vector<RowStart> expected;
    // The index is also the row number: the cases stay in order 0 and pass through its rows
    // without a jump.
    for (size_t i = 0; i < c.row_ticks.size(); ++i) expected.push_back({c.row_ticks[i], 0, (int32_t)i});
    EXPECT_EQ(rows, expected);
}

// Each tick count ends one past the last expected row start, so that this row is still seen: 19
// ticks are 0 to 18. With EE2 row 1 plays 1 + 2 times 6 ticks, hence 6 + 18 = 24.
INSTANTIATE_TEST_SUITE_P(Sequencer, RowTiming,
                         ::testing::Values(TimingCase{"Speed6", [](TestSong&) {}, 19, {0, 6, 12, 18}},
                                           TimingCase{"PatternDelayEE2MakesRowLast18Ticks",
                                                      [](TestSong& ts) { ts.put(0, 1, 1, 0, 0, 0, 0xE, 0xE2); },
                                                      31,
                                                      {0, 6, 24, 30}},
                                           TimingCase{"F00MakesEveryTickARowTick",
                                                      [](TestSong& ts) { ts.put(0, 0, 0, 0, 0, 0, 0xF, 0x00); },
                                                      4,
                                                      {0, 1, 2, 3}},
                                           TimingCase{"F03ChangesTheSameRowsLength",
                                                      [](TestSong& ts) { ts.put(0, 1, 0, 0, 0, 0, 0xF, 0x03); },
                                                      13,
                                                      {0, 6, 9, 12}},
                                           TimingCase{"SpeedFromTrack1AndDelayFromTrack0",
                                                      [](TestSong& ts) {
                                                          // Tracks are handled from 0 upward. The delay in
                                                          // track 0 still counts its extra pass at speed 6,
                                                          // then track 1 sets speed 2, so row 0 lasts 6 + 2 =
                                                          // 8 ticks and the rows after it 2 each.
                                                          ts.put(0, 0, 0, 0, 0, 0, 0xE, 0xE1);
                                                          ts.put(0, 0, 1, 0, 0, 0, 0xF, 0x02);
                                                      },
                                                      11,
                                                      {0, 8, 10}}),
                         [](const ::testing::TestParamInfo<TimingCase>& case_info) { return case_info.param.name; });

TEST(RowTiming, PatternDelayDoesNotStartTheRowsNotesAgain) {
    TestSong t(1);
    const int ins = t.add_instrument();
    t.put(0, 0, 0, C4, (uint8_t)ins, 0, 0xE, 0xE2);
    t.start();
    t.tick();
    // A newly started note would move the track to its other voice, voice_pool[32], so an
    // unchanged pointer shows that the delayed passes did not start the note again.
    ASSERT_EQ(track(0).voice, &voice_pool[0]);
    for (int i = 1; i < 18; ++i) {
        t.tick();
        EXPECT_EQ(track(0).voice, &voice_pool[0]) << "tick " << i;
    }
    // 18 ticks have run, three passes of 6; the next one is the first tick of row 1.
    EXPECT_EQ(t.song.row, 0);
    t.tick();
    EXPECT_EQ(t.song.row, 1);
}

// A case lists the exact path through the song, including what follows the jump under test, so a
// wrong order or row shows up at the place where it happens.
struct FlowCase {
    std::string name;
    std::function<void(TestSong&)> setup;
    std::vector<std::pair<int, int>> rows;  // (order, row) of consecutive row ticks at speed 1
};

class SongFlow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(SongFlow, RowsFollowInOrder) {
    const FlowCase& c = GetParam();
    // Speed 1 makes every tick a row tick, so the number of expected rows is also the number of
    // ticks to run. Four tracks leave room for commands in a later track.
    TestSong t(4, true, 1);
    c.setup(t);
    t.start();
    const std::vector<RowStart> rows = timeline(t, (int)c.rows.size());
    std::vector<std::pair<int, int>> got;
    for (const RowStart& r : rows) got.emplace_back(r.order, r.row);
    EXPECT_EQ(got, c.rows);
}

// Pattern 0 has 64 rows; a second pattern of 4 rows is added where a case needs a short one.
INSTANTIATE_TEST_SUITE_P(
    Sequencer, SongFlow,
    ::testing::Values(FlowCase{"AfterLastOrderRestartPosition",
                               [](TestSong& ts) {
                                   const int p = ts.add_pattern(2);
                                   ts.set_orders({p, p, p});
                                   // After the last row of order 2 the song goes on at order 1, so
                                   // order 0 is heard once.
                                   ts.song.restart_position = 1;
                               },
                               {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {1, 0}, {1, 1}}},
                      FlowCase{"BPastSongLengthGoesToOrder0",
                               [](TestSong& ts) {
                                   ts.set_orders({0, 0});
                                   // Restart position 1 is there to tell the two rules apart: a B
                                   // command past the end goes to order 0, while running off the
                                   // end would go to order 1.
                                   ts.song.restart_position = 1;
                                   ts.put(0, 1, 0, 0, 0, 0, 0xB, 0x02);
                               },
                               {{0, 0}, {0, 1}, {0, 0}, {0, 1}}},
                      FlowCase{"DOnLastOrderGoesToOrder0",
                               [](TestSong& ts) {
                                   ts.set_orders({0, 0});
                                   ts.song.restart_position = 1;
                                   // Both orders play pattern 0, so the break fires again on row 5
                                   // of order 1. From there the next order would be 2, past the
                                   // end, and the song takes order 0 at row 5 rather than the
                                   // restart position.
                                   ts.put(0, 5, 0, 0, 0, 0, 0xD, 0x05);
                               },
                               {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 5}, {0, 5}, {1, 5}}},
                      FlowCase{"D40GoesToRow40OfNextOrder",
                               [](TestSong& ts) {
                                   ts.set_orders({0, 0, 0});
                                   // The parameter is read as two decimal digits: 0x40 is row 40,
                                   // not row 64.
                                   ts.put(0, 0, 2, 0, 0, 0, 0xD, 0x40);
                               },
                               {{0, 0}, {1, 40}, {1, 41}}},
                      FlowCase{"D64IsAboveRow63AndGoesToRow0",
                               [](TestSong& ts) {
                                   ts.set_orders({0, 0, 0});
                                   // Read in decimal this is row 64, one more than the last row,
                                   // so it becomes row 0. All three orders share the pattern, so
                                   // every row 0 breaks again.
                                   ts.put(0, 0, 2, 0, 0, 0, 0xD, 0x64);
                               },
                               {{0, 0}, {1, 0}, {2, 0}, {0, 0}}},
                      FlowCase{"B05ThenD10InALaterTrack",
                               [](TestSong& ts) {
                                   ts.set_orders({0, 0, 0, 0, 0, 0, 0});
                                   // B sets order 5 and row 0; D, handled later in track 3,
                                   // changes the row to 10 and leaves the order that B chose.
                                   ts.put(0, 2, 0, 0, 0, 0, 0xB, 0x05);
                                   ts.put(0, 2, 3, 0, 0, 0, 0xD, 0x10);
                               },
                               {{0, 0}, {0, 1}, {0, 2}, {5, 10}, {5, 11}}},
                      FlowCase{"D10ThenB05InALaterTrack",
                               [](TestSong& ts) {
                                   ts.set_orders({0, 0, 0, 0, 0, 0, 0});
                                   // The same two commands the other way round: B comes last and
                                   // puts the row back to 0, so the 10 from D is lost.
                                   ts.put(0, 2, 0, 0, 0, 0, 0xD, 0x10);
                                   ts.put(0, 2, 3, 0, 0, 0, 0xB, 0x05);
                               },
                               {{0, 0}, {0, 1}, {0, 2}, {5, 0}, {5, 1}}},
                      FlowCase{"PatternLoopPlaysRows4To8ThreeTimes",
                               [](TestSong& ts) {
                                   ts.put(0, 4, 1, 0, 0, 0, 0xE, 0x60);
                                   // E60 marks row 4 and E62 jumps back to it twice, which with
                                   // the first pass makes three. On the third arrival at row 8 the
                                   // count is used up and row 9 follows.
                                   ts.put(0, 8, 1, 0, 0, 0, 0xE, 0x62);
                               },
                               {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 4}, {0, 5},
                                {0, 6}, {0, 7}, {0, 8}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}, {0, 10}}},
                      FlowCase{"LoopWithoutStartRowGoesBackToRow0",
                               [](TestSong& ts) {
                                   ts.set_orders({0, 0, 0});
                                   // No E60 has set a start row in this track, so the loop goes
                                   // back to the initial one, row 0. It does so once, then row 2
                                   // follows.
                                   ts.put(0, 1, 0, 0, 0, 0, 0xE, 0x61);
                               },
                               {{0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 2}}},
                      // Positions the module could name outside its data: the row stays inside its pattern and
                      // the order inside the table and below pattern_count.
                      FlowCase{"BreakBeyondTargetPatternRowsTakesRow0",
                               [](TestSong& ts) {
                                   const int p = ts.add_pattern(4);
                                   ts.set_orders({0, p});
                                   // The break asks for row 20, but the next pattern has rows 0 to
                                   // 3. The row is checked against the pattern it lands in, not
                                   // against the one that holds the command.
                                   ts.put(0, 0, 0, 0, 0, 0, 0xD, 0x20);
                               },
                               {{0, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {0, 0}}},
                      FlowCase{"RestartPositionAtOrBeyondSongLengthGoesToOrder0",
                               [](TestSong& ts) {
                                   const int p = ts.add_pattern(1);
                                   ts.set_orders({p, p, p});
                                   // The orders are 0 to 2, so 3 is the first value out of range.
                                   ts.song.restart_position = 3;
                               },
                               {{0, 0}, {1, 0}, {2, 0}, {0, 0}, {1, 0}}},
                      FlowCase{"NegativeRestartPositionGoesToOrder0",
                               [](TestSong& ts) {
                                   const int p = ts.add_pattern(1);
                                   ts.set_orders({p, p});
                                   ts.song.restart_position = -4;
                               },
                               {{0, 0}, {1, 0}, {0, 0}, {1, 0}}},
                      FlowCase{"OrderNamingAMissingPatternPlaysOneEmptyRow",
                               [](TestSong& ts) {
                                   const int p = ts.add_pattern(2);
                                   // There is no pattern 200. The order still takes up one row
                                   // tick, so order 1 shows up in the timeline once before the
                                   // song moves on.
                                   ts.set_orders({p, 200, p});
                               },
                               {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 1}, {0, 0}}},
                      FlowCase{"PatternWithoutRowsPlaysOneEmptyRow",
                               [](TestSong& ts) {
                                   const int p = ts.add_pattern(2);
                                   // A pattern with no rows is treated like a missing one: a
                                   // single tick on row 0 with no cells to read, then the next
                                   // order.
                                   const int empty = ts.add_pattern(0);
                                   ts.set_orders({p, empty, p});
                               },
                               {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 1}}},
                      FlowCase{"SongLength0PlaysOrder0",
                               [](TestSong& ts) {
                                   const int p = ts.add_pattern(2);
                                   ts.set_orders({p});
                                   // A length of 0 acts as a length of 1: order 0 repeats, and no
                                   // order is looked up outside the song.
                                   ts.song.song_length = 0;
                                   ts.song.restart_position = 0;
                               },
                               {{0, 0}, {0, 1}, {0, 0}, {0, 1}}}),
    [](const ::testing::TestParamInfo<FlowCase>& case_info) { return case_info.param.name; });

TEST(SongFlow, SongLengthBeyondTheTableKeepsOrdersInsideIt) {
    TestSong t(1, true, 1);
    const int p = t.add_pattern(1);
    // The order table is full with 256 entries, so song_length 300 and restart position 280 both
    // point beyond it. The length counts as 256 and the restart as order 0.
    t.set_orders(std::vector<int>(256, p));
    t.song.song_length = 300;
    t.song.restart_position = 280;
    t.start();
    // Four ticks more than the table has entries, so the wrap is seen: row tick 256 is order 0
    // again and row tick 259 is order 3.
    const std::vector<RowStart> rows = timeline(t, 260);
    ASSERT_EQ(rows.size(), 260u);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].order, (int32_t)(i % 256)) << "row tick " << i;
}

TEST(SongFlow, LoopBackToARowBeyondThisPatternTakesRow0) {
    TestSong t(2, true, 1);
    const int p = t.add_pattern(4);
    t.set_orders({0, p});
    t.put(0, 10, 1, 0, 0, 0, 0xE, 0x60);  // loop start row 10, in the long pattern
    // Leaves the long pattern on the same row that sets the loop start, so track 1 carries start
    // row 10 into the 4-row pattern.
    t.put(0, 10, 0, 0, 0, 0, 0xD, 0x00);
    t.put(p, 1, 1, 0, 0, 0, 0xE, 0x61);  // back to row 10 of a 4-row pattern
    t.start();
    const std::vector<RowStart> rows = timeline(t, 18);
    std::vector<std::pair<int, int>> got, expected;
    for (const RowStart& r : rows) got.emplace_back(r.order, r.row);
    for (int r = 0; r <= 10; ++r) expected.emplace_back(0, r);
    // The first 0, 1 leads to E61, whose target row 10 does not exist here, so row 0 is taken. On
    // the second pass the loop is used up and rows 2 and 3 end the pattern. With rows 0 to 10
    // before and one row after, that makes 18 ticks.
    for (int r : {0, 1, 0, 1, 2, 3}) expected.emplace_back(1, r);
    expected.emplace_back(0, 0);
    EXPECT_EQ(got, expected);
}

TEST(SongFlow, BAndDCountAgainstTheTableWhenSongLengthIsBeyondIt) {
    {
        TestSong t(1, true, 1);
        t.set_orders(std::vector<int>(256, 0));
        t.song.song_length = 1000;
        // 0xFF is the last entry of the table, so the jump is allowed even though song_length
        // claims more.
        t.put(0, 0, 0, 0, 0, 0, 0xB, 0xFF);
        t.start();
        t.tick();
        // The command on the first tick only chooses next_order; order_pos follows when the next
        // row starts.
        EXPECT_EQ(t.song.next_order, 255);
        t.tick();
        EXPECT_EQ(t.song.order_pos, 255);
    }
    {
        TestSong t(1, true, 1);
        t.set_orders(std::vector<int>(256, 0));
        t.song.song_length = 1000;
        t.put(0, 0, 0, 0, 0, 0, 0xD, 0x00);
        t.start();
        // Set after start(), so the first tick enters order 255 directly. Its row 0 holds D00,
        // whose next order would be 256: below song_length but past the table, and so it becomes
        // 0.
        t.song.next_order = 255;
        t.tick();
        EXPECT_EQ(t.song.order_pos, 255);
        EXPECT_EQ(t.song.next_order, 0);
    }
}

TEST(SongFlow, MoreThan32ChannelsDriveOnly32TracksAndReadCellsWithTheFullStride) {
    TestSong t(40);
    const int ins = t.add_instrument();
    // Cells are read with a stride of all 40 channels: row 1 of track 31 is cell 40 + 31 = 71. A
    // stride of 32 would read cell 63, which is empty, and the note would be missed.
    t.put(0, 1, 31, C4, (uint8_t)ins);
    t.put(0, 1, 32, C5, (uint8_t)ins);  // a track the sequencer does not drive
    t.put(0, 1, 39, D4, (uint8_t)ins);
    t.start();
    // Six ticks for row 0 and the first tick of row 1, where the notes sit.
    t.ticks(7);
    EXPECT_EQ(track(31).note, 48);
    EXPECT_EQ(voice_pool[31].sample, &t.sample(ins));
    // Voices from 32 up are the second voices of tracks 0 to 31. A driven track 32 or 39 would
    // have put its note there.
    for (int v = 32; v < VOICE_COUNT; ++v) EXPECT_EQ(voice_pool[v].sample, nullptr) << "voice " << v;
}

TEST(SongFlow, TraceReportsTheFrameOfEachRowTickOnly) {
    TestSong t(1, true, 3);
    t.start();
    // Seven ticks at speed 3: the trace fires on ticks 0, 3 and 6 and stays silent on the four
    // between them.
    const std::vector<RowStart> rows = timeline(t, 7);
    EXPECT_EQ(rows, (std::vector<RowStart>{{0, 0, 0}, {3, 0, 1}, {6, 0, 2}}));
}

TEST(Tempo, FramesPerTickAre110250DividedByBpm) {
    // The 110250 below is 44100 * 5 / 2 and holds for this rate alone.
    ASSERT_EQ(mix_rate, 44100);
    Song song{};
    drive_song(song);
    for (int bpm = 32; bpm <= 255; ++bpm) {
        set_tempo(&song, bpm);
        EXPECT_EQ(song.bpm, bpm);
        // The division drops the fraction: 125 BPM gives exactly 882 frames, 32 BPM gives 3445.
        EXPECT_EQ(song.samples_per_tick, 110250 / bpm) << "bpm " << bpm;
    }
}

TEST(Tempo, BpmBelowOneComputesAsOne) {
    Song song{};
    drive_song(song);
    // Zero would divide by zero and a negative tempo would give a negative tick length; both are
    // computed as 1 BPM instead.
    for (int bpm : {0, -5}) {
        set_tempo(&song, bpm);
        EXPECT_EQ(song.samples_per_tick, 110250) << "bpm " << bpm;
    }
    // The other extreme: 110250 / 32767 still leaves 3 frames, so a tick does not shrink to
    // nothing.
    set_tempo(&song, 32767);
    EXPECT_GE(song.samples_per_tick, 1);
}

TEST(Tempo, FxxSetsSpeedBelow32AndTempoFrom32) {
    struct Case {
        uint8_t param;
        int32_t speed, bpm, frames;
    };
    // 0x1F and 0x20 stand on either side of the border between speed and tempo. The value that a
    // command does not touch keeps its default, speed 6 or 125 BPM. 0x00 counts as a speed.
    for (const Case& c :
         {Case{0x1F, 31, 125, 882}, Case{0x20, 6, 32, 3445}, Case{0xFF, 6, 255, 432}, Case{0x00, 0, 125, 882}}) {
        TestSong t(1);
        t.put(0, 0, 0, 0, 0, 0, 0xF, c.param);
        t.start();
        t.tick();
        EXPECT_EQ(t.song.speed, c.speed) << std::hex << (int)c.param;
        EXPECT_EQ(t.song.bpm, c.bpm) << std::hex << (int)c.param;
        EXPECT_EQ(t.song.samples_per_tick, c.frames) << std::hex << (int)c.param;
    }
}

}  // namespace
