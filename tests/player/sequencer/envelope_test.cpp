// Instrument envelopes (decay, sustain, loop, position effect), fade-out and auto-vibrato, tick by tick.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_song.h"

namespace {

// One envelope with the note that plays it and the value expected after each tick. The length of
// values also sets how many ticks the test runs.
struct EnvelopeCase {
    std::string name;
    std::vector<EnvelopePoint> points;
    uint8_t flags, sustain, loop_start, loop_end;
    int release_row;  // row of a key-off at the case's speed, or -1
    int speed;
    uint8_t effect, param;        // on the note's cell
    std::vector<int32_t> values;  // vol_env_value after each tick from the note on
};

class VolumeEnvelope : public ::testing::TestWithParam<EnvelopeCase> {};

// Copies the case into the instrument of a one-track song, puts the note on row 0, then ticks and
// reads the envelope value once for each expected entry. The lists are compared whole, so a
// failure shows the entire curve.
TEST_P(VolumeEnvelope, ValuesTickByTick) {
    const EnvelopeCase& c = GetParam();
    TestSong t(1, true, c.speed);
    const int ins = t.add_instrument();
    Instrument& in = t.instrument(ins);
    for (size_t i = 0; i < c.points.size(); ++i) in.vol_points[i] = c.points[i];
    in.vol_point_count = (uint8_t)c.points.size();
    in.vol_env_flags = c.flags;
    in.vol_sustain = c.sustain;
    in.vol_loop_start = c.loop_start;
    in.vol_loop_end = c.loop_end;
    t.put(0, 0, 0, C4, (uint8_t)ins, 0, c.effect, c.param);
    // Row r starts on tick r * speed, counted from 0. In SustainThenRelease, row 1 at speed 10 is
    // tick 10: the value is still 64 on that tick and falls to 56 on the next.
    if (c.release_row >= 0) t.put(0, c.release_row, 0, KEY_OFF);
    t.start();
    std::vector<int32_t> values;
    for (size_t i = 0; i < c.values.size(); ++i) {
        // The tick comes before the read, so the first entry is the value on the tick that starts
        // the note.
        t.tick();
        values.push_back(track(0).vol_env_value);
    }
    EXPECT_EQ(values, c.values);
}

// Bits of the envelope flags, combined with |. Without ON the points are not followed, as the case
// with flags 0 shows: its value stays 64.
constexpr uint8_t ON = 1, SUSTAIN = 2, LOOP = 4;

// Between two points the value moves in a straight line: from (0, 0) to (4, 64) it gains 16 a
// tick. In 16.16 fixed point, Decay's -6.4 is -419430, and the fraction is cut off: 57.6 reads as
// 57. A loop goes back on the tick that reaches its end point, so Loop shows 40 and then 64, not
// the end point's 32. Unless a case needs its key-off, the speed is at least the number of values,
// which keeps the run inside row 0. L sets the position: L05 on Decay gives 64 - 5 * 6.4 = 32.
INSTANTIATE_TEST_SUITE_P(
    Envelopes, VolumeEnvelope,
    ::testing::Values(
        // S = -419430 (6.4 per tick); 0 when the counter reaches 10, then done
        EnvelopeCase{
            "Decay", {{0, 64}, {10, 0}}, ON, 0, 0, 0, -1, 13, 0, 0, {64, 57, 51, 44, 38, 32, 25, 19, 12, 6, 0, 0, 0}},
        EnvelopeCase{"SustainThenRelease",
                     {{0, 0}, {4, 64}, {8, 32}},
                     ON | SUSTAIN,
                     1,
                     0,
                     0,
                     1,
                     10,
                     0,
                     0,
                     {0, 16, 32, 48, 64, 64, 64, 64, 64, 64, 64, 56, 48, 40, 32, 32, 32}},
        EnvelopeCase{"Loop",
                     {{0, 0}, {4, 64}, {8, 32}},
                     ON | LOOP,
                     0,
                     1,
                     2,
                     -1,
                     20,
                     0,
                     0,
                     {0, 16, 32, 48, 64, 56, 48, 40, 64, 56, 48, 40, 64, 56, 48, 40}},
        EnvelopeCase{"LoopAlsoAfterRelease",
                     {{0, 0}, {4, 64}, {8, 32}},
                     ON | LOOP,
                     0,
                     1,
                     2,
                     1,
                     6,
                     0,
                     0,
                     {0, 16, 32, 48, 64, 56, 48, 40, 64, 56, 48, 40, 64, 56, 48, 40}},
        EnvelopeCase{"LoopOfOnePointDoesNotHold",
                     {{0, 0}, {4, 64}, {8, 32}},
                     ON | LOOP,
                     0,
                     1,
                     1,
                     -1,
                     20,
                     0,
                     0,
                     {0, 16, 32, 48, 64, 56, 48, 40, 32, 32}},
        EnvelopeCase{"SustainAndLoopTogether",
                     {{0, 0}, {4, 64}, {8, 32}},
                     ON | SUSTAIN | LOOP,
                     1,
                     1,
                     2,
                     2,
                     5,
                     0,
                     0,
                     {0, 16, 32, 48, 64, 64, 64, 64, 64, 64, 64, 56, 48, 40, 64, 56}},
        EnvelopeCase{"L05JumpsAtOnce", {{0, 64}, {10, 0}}, ON, 0, 0, 0, -1, 8, FX_L, 0x05, {32, 25, 19, 12, 6, 0, 0}},
        EnvelopeCase{"LBeyondTheLastPointEnds", {{0, 64}, {10, 0}}, ON, 0, 0, 0, -1, 8, FX_L, 0x20, {0, 0, 0}},
        EnvelopeCase{"LWithEnvelopeOffDoesNothing", {{0, 64}, {10, 0}}, 0, 0, 0, 0, -1, 8, FX_L, 0x05, {64, 64}},
        // Shapes a file can hold that the envelope does not describe: nothing is read beyond the points.
        EnvelopeCase{"LoopStartBeyondThePointsIsNotTaken",
                     {{0, 0}, {4, 64}, {8, 32}},
                     ON | LOOP,
                     0,
                     15,
                     2,
                     -1,
                     20,
                     0,
                     0,
                     {0, 16, 32, 48, 64, 56, 48, 40, 32, 32}},
        EnvelopeCase{"SustainBeyondThePointsDoesNotHold",
                     {{0, 0}, {4, 64}, {8, 32}},
                     ON | SUSTAIN,
                     40,
                     0,
                     0,
                     -1,
                     20,
                     0,
                     0,
                     {0, 16, 32, 48, 64, 56, 48, 40, 32, 32}},
        EnvelopeCase{"DecreasingXHoldsTheReachedValue",
                     {{0, 64}, {4, 32}, {2, 0}},
                     ON,
                     0,
                     0,
                     0,
                     -1,
                     40,
                     0,
                     0,
                     {64, 56, 48, 40, 32, 32, 32, 32, 32, 32, 32, 32}},
        EnvelopeCase{"EqualXHoldsTheReachedValue",
                     {{0, 64}, {4, 32}, {4, 0}},
                     ON,
                     0,
                     0,
                     0,
                     -1,
                     40,
                     0,
                     0,
                     {64, 56, 48, 40, 32, 32, 32, 32}},
        EnvelopeCase{
            "ValuesAbove64FollowTheFormulas", {{0, 100}, {2, 200}}, ON, 0, 0, 0, -1, 10, 0, 0, {100, 150, 200, 200}}),
    [](const ::testing::TestParamInfo<EnvelopeCase>& case_info) { return case_info.param.name; });

// The count, the sustain point and the loop start all lie beyond the array, and none may lead to a
// read outside it. The end is reached twice, by a jump and by plain playing.
TEST(Envelopes, PointCountBeyondTheFileLimitReadsTwelvePoints) {
    TestSong t(1, true, 50);
    const int ins = t.add_instrument();
    Instrument& in = t.instrument(ins);
    // Point i is (2i, 3i), so the twelfth, index 11, is (22, 33), and 33 shows that the envelope
    // stopped there.
    for (int i = 0; i < ENVELOPE_POINTS; ++i) in.vol_points[i] = {(uint16_t)(i * 2), (uint16_t)(i * 3)};
    in.vol_point_count = 250;
    in.vol_env_flags = ON | SUSTAIN | LOOP;
    in.vol_sustain = 200;
    in.vol_loop_start = 30;
    in.vol_loop_end = 11;
    // Position 255 lies far past the last x, 22, so the envelope is at its end from the first
    // tick.
    t.put(0, 0, 0, C4, (uint8_t)ins, 0, FX_L, 0xFF);
    // A second note without the effect starts the envelope again on tick 50, this time to walk
    // through the points one after another.
    t.put(0, 1, 0, C4, (uint8_t)ins);
    t.start();
    t.tick();
    EXPECT_EQ(track(0).vol_env_point, 11);
    EXPECT_EQ(track(0).vol_env_value, 33) << "the twelfth point ends the envelope";
    EXPECT_EQ(track(0).vol_env_done, 1);
    // With the tick above, these 50 run to the first tick of row 1, where the second note starts.
    // The 30 ticks after them are more than the 22 the envelope needs to reach its last point.
    t.ticks(50);
    for (int i = 0; i < 30; ++i) t.tick();
    EXPECT_EQ(track(0).vol_env_value, 33);
    EXPECT_EQ(track(0).vol_env_done, 1);
    EXPECT_EQ(track(0).vol_env_point, 11);
}

TEST(Envelopes, PanningEnvelopeMovesTheVoiceAcrossTheWholeRange) {
    TestSong t(1);
    const int ins = t.add_instrument(SampleDesc{.panning = 128});
    Instrument& in = t.instrument(ins);
    in.pan_points[0] = {0, 0};
    in.pan_points[1] = {4, 64};
    in.pan_point_count = 2;
    in.pan_env_flags = ON;
    t.put(0, 0, 0, C4, (uint8_t)ins);
    t.start();
    std::vector<int32_t> values, pannings;
    // The last point is reached on the fifth tick; the sixth shows that the value holds there.
    for (int i = 0; i < 6; ++i) {
        t.tick();
        values.push_back(track(0).pan_env_value);
        pannings.push_back(voice_pool[0].panning);
    }
    EXPECT_EQ(values, (std::vector<int32_t>{0, 16, 32, 48, 64, 64}));
    // Around the middle panning 128, each envelope step away from 32 moves the voice by 4: 16
    // gives 128 - 64 = 64. At 64 the sum would be 256, and the voice gets 255, the highest value.
    EXPECT_EQ(pannings, (std::vector<int32_t>{0, 64, 128, 192, 255, 255}));
    EXPECT_EQ(track(0).pan_env_done, 1);
}

TEST(Envelopes, FadeOutFromReleaseToSilenceIn32Ticks) {
    TestSong t(1, true, 40);
    const int ins = t.add_instrument();
    Instrument& in = t.instrument(ins);
    in.fadeout = 0x800;  // 0x400 in the file
    // Both points are 64, so the envelope stays flat and the fade-out alone lowers the volume.
    in.vol_points[0] = {0, 64};
    in.vol_points[1] = {1, 64};
    in.vol_point_count = 2;
    in.vol_env_flags = ON | SUSTAIN;
    t.put(0, 0, 0, C4, (uint8_t)ins);
    t.put(0, 1, 0, KEY_OFF);
    t.start();
    // Plays all of row 0. The level is still the full 65536 afterwards, since the fade starts with
    // the key-off and not with the note.
    t.ticks(40);
    ASSERT_EQ(track(0).fadeout, 65536);
    // 65536 / 2048 is 32 ticks; the two after that check that the level stays at 0 and does not go
    // negative.
    for (int k = 1; k <= 34; ++k) {
        t.tick();
        const int32_t expected = k < 32 ? 65536 - 2048 * k : 0;
        ASSERT_EQ(track(0).fadeout, expected) << "tick " << k << " after release";
        // One tick before the end the level is 2048 of 65536, and the voice must still be heard,
        // so the fade may not cut off early.
        if (k == 31) {
            EXPECT_GT(voice_pool[0].volume, 0);
        }
    }
    EXPECT_EQ(voice_pool[0].volume, 0);
}

// Auto-vibrato settings of an instrument and the period offset they give on each tick.
struct AutoVibratoCase {
    std::string name;
    uint8_t type, sweep, depth, rate;
    std::vector<int32_t> offsets;  // period_offset on consecutive ticks from the note on
};

class AutoVibrato : public ::testing::TestWithParam<AutoVibratoCase> {};

// At speed 32 each case ends inside row 0, so no new row disturbs the vibrato. The offset is read
// once a tick, as many times as the case has entries.
TEST_P(AutoVibrato, OffsetsTickByTick) {
    const AutoVibratoCase& c = GetParam();
    TestSong t(1, true, 32);
    const int ins = t.add_instrument();
    Instrument& in = t.instrument(ins);
    in.vibrato_type = c.type;
    in.vibrato_sweep = c.sweep;
    in.vibrato_depth = c.depth;
    in.vibrato_rate = c.rate;
    t.put(0, 0, 0, C4, (uint8_t)ins);
    t.start();
    EXPECT_EQ(t.collect(c.offsets.size(), [] { return track(0).period_offset; }), c.offsets);
}

// The offset is the waveform value times depth, shifted right by 6. Rate is added to the position
// each tick, so 64 visits the quarters 0, 64, 128 and 192 of a 256-step cycle. With rate 0 the
// square stays at 64, which leaves the sweep as the one thing that changes: 1024 * 1 / 4 >> 6 = 4
// on the second tick.
INSTANTIATE_TEST_SUITE_P(Envelopes, AutoVibrato,
                         ::testing::Values(
                             // 63 x 8 >> 6 = 7; -63 x 8 = -504, shifted right arithmetically = -8
                             AutoVibratoCase{"SineDepth8Rate64", 0, 0, 8, 64, {0, 7, 0, -8, 0, 7}},
                             // square 64 x 16 = 1024, scaled by the sweep counter 0..4 over 4
                             AutoVibratoCase{"SquareSweepsInOver4Ticks", 1, 4, 16, 0, {0, 4, 8, 12, 16, 16, 16}},
                             AutoVibratoCase{"RampDown", 2, 0, 64, 64, {0, -32, 64, 32, 0}},
                             AutoVibratoCase{"RampUp", 3, 0, 64, 64, {0, 32, 64, -32, 0}},
                             AutoVibratoCase{"TypesAbove3HaveNone", 4, 0, 8, 64, {0, 0, 0, 0}},
                             AutoVibratoCase{"Type255HasNone", 255, 0, 15, 13, {0, 0, 0, 0}}),
                         [](const ::testing::TestParamInfo<AutoVibratoCase>& case_info) {
                             return case_info.param.name;
                         });

TEST(Envelopes, AutoVibratoRaisesTheLinearFrequency) {
    TestSong t(1);
    const int ins = t.add_instrument();
    t.instrument(ins).vibrato_depth = 8;
    t.instrument(ins).vibrato_rate = 64;
    t.put(0, 0, 0, C4, (uint8_t)ins);
    t.start();
    // The first tick reads the sine at position 0, where it is 0; the second is at 64, and 63 * 8
    // >> 6 gives the 7 expected below.
    t.ticks(2);
    EXPECT_EQ(track(0).period_offset, 7);
    EXPECT_EQ(voice_pool[0].frequency, 8416);  // 8363 x 2^(7 / 768)
}

// Checks each waveform where it turns or wraps, since an error of one step hides there. The ramps
// halve the position, rounding down, and wrap at different places: ramp down jumps from -64 to 64
// at 128, ramp up still gives 64 at 128 and wraps at 129, where (129 - 256) >> 1 is -64. Types
// above 3 give 0.
TEST(Envelopes, AutoVibratoWaveformsAtTheirCorners) {
    struct Case {
        int32_t type, position, value;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{0, 64, 63}, Case{0, 128, 0}, Case{0, 192, -63}, Case{1, 0, 64},
                          Case{1, 127, 64}, Case{1, 128, -64}, Case{1, 255, -64}, Case{2, 0, 0}, Case{2, 127, -64},
                          Case{2, 128, 64}, Case{2, 255, 0}, Case{3, 0, 0}, Case{3, 127, 63}, Case{3, 128, 64},
                          Case{3, 129, -64}, Case{3, 255, -1}, Case{4, 64, 0}, Case{200, 64, 0}}) {
        EXPECT_EQ(auto_vibrato_value(c.type, c.position), c.value) << "type " << c.type << " at " << c.position;
    }
}

}  // namespace
