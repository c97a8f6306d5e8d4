// Effects on the row tick and the later ticks: slides and their limits, memories, arpeggio, vibrato,
// tremolo, retriggers, note cut and delay, tremor, global volume.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_song.h"

namespace {

// Plays short test songs one tick at a time and checks how effect commands change track 0, its
// voice or the global volume. A test adds instruments, puts cells into pattern 0, calls start,
// then steps ticks and compares the state with literal numbers. Parameterised tests take their
// inputs and expected values from the case structs, while plain tests cover state shared between
// effects, tracks or rows. The first tick of a row, the row tick, reads the cell, and many effects
// act only on the ticks after it. Most songs run at six ticks per row, so a per-tick effect acts
// five times. Channel state is reached through the global track() and voice_pool, not through the
// song object.
enum class Field { Volume, Panning, Period, GlobalVolume, WaveControl };

// Reads the field a case names, so that one test body can serve effects on different state. Only
// the global volume comes from the song passed in; the rest is the state of channel 0.
int32_t read(const TestSong& t, Field field) {
    switch (field) {
        case Field::Volume: return track(0).volume;
        case Field::Panning: return track(0).panning;
        case Field::Period: return track(0).period;
        case Field::GlobalVolume: return t.song.global_volume;
        case Field::WaveControl: return track(0).wave_control;
    }
    // Reached only for a value outside the enumerators, since each of them returns from the
    // switch.
    return 0;
}

// One cell effect and the value its field must have at two moments. Equal values mean that the
// later ticks leave the field alone; a difference is the work of the five later ticks.
struct SlideCase {
    // Becomes part of the generated test name, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    std::string name;
    uint8_t effect, param;
    Field field;
    int32_t after_row_tick, after_row;
};

// Track 0, row 0: C-4 (linear period 4608) of a sample with volume 32 and panning 128, speed 6.
class EffectOnOneRow : public ::testing::TestWithParam<SlideCase> {};

TEST_P(EffectOnOneRow, ChangesItsFieldOnTheRowTickAndLaterTicks) {
    const SlideCase& c = GetParam();
    TestSong t(1);
    const int ins = t.add_instrument(SampleDesc{.volume = 32, .panning = 128});
    t.put(0, 0, 0, C4, (uint8_t)ins, 0, c.effect, c.param);
    t.start();
    // Stopping after the row tick separates effects that act once, at the row start, from those
    // that repeat. E1F has moved the period from 4608 to 4548 here, while 1FF still leaves 4608.
    t.tick();
    EXPECT_EQ(read(t, c.field), c.after_row_tick);
    // Completes the row of six without entering the next one, so the second reading holds five
    // repeats and nothing from another row.
    t.ticks(5);
    EXPECT_EQ(read(t, c.field), c.after_row);
}

// Normal portamento and E1y/E2y move the period by four units per parameter step, the X effect by
// one: E1F gives 4608 - 60 = 4548 and X1F gives 4608 - 15 = 4593. 1FF would reach 4608 - 5 * 1020
// = -492, so it stops at 56. A0F would reach 32 - 75 and stops at 0. P0F has room and ends at 128
// - 75 = 53. With both nibbles set, A11 goes up: 32 + 5 = 37.
INSTANTIATE_TEST_SUITE_P(
    TickEffects, EffectOnOneRow,
    ::testing::Values(SlideCase{"A0FSlidesDownTo0", 0xA, 0x0F, Field::Volume, 32, 0},
                      SlideCase{"AF0SlidesUpTo64", 0xA, 0xF0, Field::Volume, 32, 64},
                      SlideCase{"A11UpWins", 0xA, 0x11, Field::Volume, 32, 37},
                      SlideCase{"PortaUpStopsAt56", 0x1, 0xFF, Field::Period, 4608, 56},
                      SlideCase{"PortaDownHasNoCeiling", 0x2, 0xFF, Field::Period, 4608, 4608 + 5 * 1020},
                      SlideCase{"FinePortaUpOnce", 0xE, 0x1F, Field::Period, 4548, 4548},
                      SlideCase{"FinePortaDownOnce", 0xE, 0x2F, Field::Period, 4668, 4668},
                      SlideCase{"ExtraFinePortaUpOnce", FX_X, 0x1F, Field::Period, 4593, 4593},
                      SlideCase{"ExtraFinePortaDownOnce", FX_X, 0x2F, Field::Period, 4623, 4623},
                      SlideCase{"XWithOtherHighNibbleDoesNothing", FX_X, 0x3F, Field::Period, 4608, 4608},
                      SlideCase{"FineVolumeUpOnce", 0xE, 0xA5, Field::Volume, 37, 37},
                      SlideCase{"FineVolumeDownOnce", 0xE, 0xB5, Field::Volume, 27, 27},
                      SlideCase{"SetVolume", 0xC, 0x20, Field::Volume, 32, 32},
                      SlideCase{"SetPanning", 0x8, 0x40, Field::Panning, 64, 64},
                      SlideCase{"SetPanningFine", 0xE, 0x8F, Field::Panning, 240, 240},
                      SlideCase{"PanningSlideLeft", FX_P, 0x0F, Field::Panning, 128, 53},
                      SlideCase{"PanningSlideRight", FX_P, 0xF0, Field::Panning, 128, 203},
                      SlideCase{"PanningSlideZeroMemoryStays", FX_P, 0x00, Field::Panning, 128, 128},
                      SlideCase{"GlobalVolume", FX_G, 0x20, Field::GlobalVolume, 32, 32},
                      SlideCase{"GlobalVolumeStopsAt64", FX_G, 0x50, Field::GlobalVolume, 64, 64},
                      SlideCase{"GlobalVolumeSlideDown", FX_H, 0x02, Field::GlobalVolume, 64, 54},
                      SlideCase{"GlobalVolumeSlideUpStopsAt64", FX_H, 0x20, Field::GlobalVolume, 64, 64},
                      SlideCase{"VibratoWaveform", 0xE, 0x42, Field::WaveControl, 0x02, 0x02},
                      SlideCase{"TremoloWaveform", 0xE, 0x73, Field::WaveControl, 0x30, 0x30},
                      SlideCase{"UnusedEffectNumber", 18, 0xFF, Field::Volume, 32, 32}),
    [](const ::testing::TestParamInfo<SlideCase>& case_info) { return case_info.param.name; });

// An effect with a real parameter and the form that recalls it. For the E and X effects the high
// nibble selects the sub-effect, so zero_param keeps it and clears only the low nibble: E13 is
// repeated by E10, not by E00.
struct MemoryCase {
    std::string name;
    uint8_t effect, param, zero_param;
    Field field;
};

class EffectMemory : public ::testing::TestWithParam<MemoryCase> {};

// Row 1 gives the parameter, row 2 the same effect with a zero parameter: both rows move the field alike.
TEST_P(EffectMemory, ZeroParameterRepeatsTheLastOne) {
    const MemoryCase& c = GetParam();
    TestSong t(1);
    const int ins = t.add_instrument(SampleDesc{.volume = 32, .panning = 128});
    // Row 0 carries only the note, so the first reading is a start value that the effect has not
    // touched.
    t.put(0, 0, 0, C4, (uint8_t)ins);
    t.put(0, 1, 0, 0, 0, 0, c.effect, c.param);
    t.put(0, 2, 0, 0, 0, 0, c.effect, c.zero_param);
    t.start();
    t.ticks(6);
    const int32_t before = read(t, c.field);
    // Each reading is taken after a complete row, which lets the same body compare effects that
    // act once per row with those that act on five ticks.
    t.ticks(6);
    const int32_t middle = read(t, c.field);
    t.ticks(6);
    const int32_t after = read(t, c.field);
    // Without this check an effect that did nothing on both rows would pass the equality below, as
    // 0 equals 0.
    EXPECT_NE(middle, before);
    EXPECT_EQ(after - middle, middle - before);
}

// The parameters are small so that neither row meets a limit, which would make the two moves
// unequal. H01 slides down because the global volume begins at its maximum: 64, 59, 54. A02 gives
// 32, 22, 12.
INSTANTIATE_TEST_SUITE_P(TickEffects, EffectMemory,
                         ::testing::Values(MemoryCase{"PortaUp", 0x1, 0x02, 0x00, Field::Period},
                                           MemoryCase{"PortaDown", 0x2, 0x02, 0x00, Field::Period},
                                           MemoryCase{"VolumeSlide", 0xA, 0x02, 0x00, Field::Volume},
                                           MemoryCase{"VibratoWithVolumeSlide", 0x6, 0x02, 0x00, Field::Volume},
                                           MemoryCase{"FinePortaUp", 0xE, 0x13, 0x10, Field::Period},
                                           MemoryCase{"FinePortaDown", 0xE, 0x23, 0x20, Field::Period},
                                           MemoryCase{"FineVolumeUp", 0xE, 0xA3, 0xA0, Field::Volume},
                                           MemoryCase{"FineVolumeDown", 0xE, 0xB3, 0xB0, Field::Volume},
                                           MemoryCase{"ExtraFinePortaUp", FX_X, 0x13, 0x10, Field::Period},
                                           MemoryCase{"ExtraFinePortaDown", FX_X, 0x23, 0x20, Field::Period},
                                           MemoryCase{"PanningSlide", FX_P, 0x02, 0x00, Field::Panning},
                                           MemoryCase{"GlobalVolumeSlide", FX_H, 0x01, 0x00, Field::GlobalVolume}),
                         [](const ::testing::TestParamInfo<MemoryCase>& case_info) { return case_info.param.name; });

TEST(TickEffects, PanningSlideStopsAtBothEnds) {
    struct Case {
        int32_t start;
        uint8_t param;
        int32_t end;
    };
    // Both slides ask for 5 * 15 = 75 with only 5 units of room, so the results come from the
    // limits: 250 + 75 is held at 255 and 5 - 75 at 0.
    for (const Case& c : {Case{250, 0xF0, 255}, Case{5, 0x0F, 0}}) {
        TestSong t(1);
        const int ins = t.add_instrument(SampleDesc{.panning = c.start});
        t.put(0, 0, 0, C4, (uint8_t)ins, 0, FX_P, c.param);
        t.start();
        t.ticks(6);
        EXPECT_EQ(track(0).panning, c.end) << std::hex << (int)c.param;
    }
}

TEST(TickEffects, VolumeSlideMemoryIsSharedByAxyAnd5xyAnd6xy) {
    TestSong t(1);
    const int ins = t.add_instrument(SampleDesc{.volume = 40});
    t.put(0, 0, 0, C4, (uint8_t)ins, 0, 0xA, 0x02);
    // Effects 6 and 5 get a zero parameter and have had no value of their own, so the fall of 2 *
    // 5 = 10 on each of these rows can only come from the value that A02 stored.
    t.put(0, 1, 0, 0, 0, 0, 0x6, 0x00);
    t.put(0, 2, 0, 0, 0, 0, 0x5, 0x00);
    t.start();
    t.ticks(6);
    EXPECT_EQ(track(0).volume, 30);
    t.ticks(6);
    EXPECT_EQ(track(0).volume, 20);
    t.ticks(6);
    EXPECT_EQ(track(0).volume, 10);
}

TEST(TickEffects, FineVolumeSlidesShareOneMemory) {
    // At speed 1 a row is a single tick, which is enough because fine slides act on the row tick.
    TestSong t(1, true, 1);
    const int ins = t.add_instrument(SampleDesc{.volume = 32});
    t.put(0, 0, 0, C4, (uint8_t)ins, 0, 0xE, 0xA4);
    t.put(0, 1, 0, 0, 0, 0, 0xE, 0xB0);
    t.start();
    t.ticks(2);
    // EA4 raises 32 to 36 and EB0 takes the same 4 off again. With separate memories EB0 would
    // find nothing stored and the volume would stay at 36.
    EXPECT_EQ(track(0).volume, 32);
}

TEST(TickEffects, ArpeggioFollowsTheTickCountThroughAPatternDelay) {
    struct Case {
        bool linear;
        int32_t up3, up7;  // period offsets of +3 and +7 semitones from C-4
    };
    // In linear mode a semitone is 64 units and a positive offset raises the pitch: 3 * 64 = 192
    // and 7 * 64 = 448. In Amiga mode a higher note has a shorter period, so the offsets are
    // negative.
    for (const Case& c : {Case{true, 192, 448}, Case{false, -273, -570}}) {
        TestSong t(2, c.linear);
        const int ins = t.add_instrument();
        t.put(0, 0, 0, C4, (uint8_t)ins, 0, 0x0, 0x37);
        // The pattern delay sits on the second track because the first track's effect column is
        // taken by the arpeggio. It makes the row last 2 * 6 = 12 ticks.
        t.put(0, 0, 1, 0, 0, 0, 0xE, 0xE1);
        t.start();
        const std::vector<int32_t> offsets = t.collect(12, [] { return track(0).period_offset; });
        EXPECT_EQ(offsets, (std::vector<int32_t>{0, c.up3, c.up7, 0, c.up3, c.up7, 0, c.up3, c.up7, 0, c.up3, c.up7}))
            << (c.linear ? "linear" : "amiga");
        EXPECT_EQ(t.song.row, 0);
        // A new start would move the note to the partner voice, number 32 for this track, so
        // staying on voice 0 shows that the repeat did not trigger it.
        EXPECT_EQ(track(0).voice, &voice_pool[0]) << "the note is not started again during the delay";
    }
}

TEST(TickEffects, ArpeggioFrequencyFollowsTheOffset) {
    TestSong t(1);
    const int ins = t.add_instrument();
    t.put(0, 0, 0, C4, (uint8_t)ins, 0, 0x0, 0x37);
    t.start();
    std::vector<int32_t> frequencies;
    for (int i = 0; i < 3; ++i) {
        t.tick();
        frequencies.push_back(voice_pool[0].frequency);
    }
    // C-4 plays at 8363 Hz, and the others are 8363 * 2^(3/12) = 9945 and 8363 * 2^(7/12) = 12530,
    // both rounded down.
    EXPECT_EQ(frequencies, (std::vector<int32_t>{8363, 9945, 12530}));
}

struct VibratoCase {
    std::string name;
    uint8_t waveform;              // E4y parameter
    // The length of the list sets how many ticks are collected, so cases may be shorter than the
    // row.
    std::vector<int32_t> offsets;  // period_offset on the ticks of row 1, from its row tick
};

class Vibrato : public ::testing::TestWithParam<VibratoCase> {};

// Row 0: C-4 and E4y. Row 1: 44F (speed 4, depth 15) at speed 12.
TEST_P(Vibrato, UsesThePhaseOnTheRowTickAndAdvancesOnLaterTicks) {
    const VibratoCase& c = GetParam();
    TestSong t(1, true, 12);
    const int ins = t.add_instrument();
    t.put(0, 0, 0, C4, (uint8_t)ins, 0, 0xE, c.waveform);
    t.put(0, 1, 0, 0, 0, 0, 0x4, 0x4F);
    t.start();
    // Plays all of row 0, which selects the waveform, so that collection begins exactly on the row
    // tick of row 1.
    t.ticks(12);
    EXPECT_EQ(t.collect(c.offsets.size(), [] { return track(0).period_offset; }), c.offsets);
}

// The first two sine values are both 0 because the row tick uses phase 0 without advancing and the
// next tick uses it before advancing. Phase 4 then gives 97 * 15 >> 5 = 45, cleared to 44. The
// ramp at phase 4 is 32, so 32 * 15 >> 5 = 15, cleared to 12.
INSTANTIATE_TEST_SUITE_P(
    TickEffects, Vibrato,
    ::testing::Values(
        // sine 0, 0, 97, 181, 236: x15 >> 5, two low bits cleared, negative on positive phases
        VibratoCase{"Sine", 0x40, {0, 0, -44, -84, -108}}, VibratoCase{"Ramp", 0x41, {0, 0, -12, -28, -44}},
        // 255 x 15 >> 5 = 119, cleared to 116; the phase reaches -32 after nine ticks
        VibratoCase{"SquareDepth15", 0x42, {-116, -116, -116, -116, -116, -116, -116, -116, -116, 116, 116, 116}},
        VibratoCase{"Waveform3IsSquare", 0x43, {-116, -116, -116}}),
    [](const ::testing::TestParamInfo<VibratoCase>& case_info) { return case_info.param.name; });

TEST(TickEffects, InstrumentRestartResetsThePhaseOnlyForWaveformsBelow4) {
    struct Case {
        uint8_t waveform;
        int8_t phase_after_restart;
    };
    // Waveforms 0x40 and 0x44 differ only in the bit of value 4, which makes the phase survive a
    // new note with an instrument.
    for (const Case& c : {Case{0x40, 0}, Case{0x44, 20}}) {
        TestSong t(1);
        const int ins = t.add_instrument();
        t.put(0, 0, 0, C4, (uint8_t)ins, 0, 0xE, c.waveform);
        t.put(0, 1, 0, 0, 0, 0, 0x4, 0x4F);  // five advances of 4
        t.put(0, 2, 0, C4, (uint8_t)ins);
        t.start();
        t.ticks(12);
        // A fatal check, because the phase must have left 0 for the comparison after the restart
        // to tell a reset from a kept phase.
        ASSERT_EQ(track(0).vibrato_pos, 20);
        t.tick();
        EXPECT_EQ(track(0).vibrato_pos, c.phase_after_restart) << std::hex << (int)c.waveform;
    }
}

TEST(TickEffects, VibratoPhaseAdvanceWrapsAbove31) {
    struct Case {
        int8_t phase;
        uint8_t speed;
        int8_t next;
    };
    // The phase runs through 64 steps from -32 to 31. A sum above 31 has 64 taken off: 28 + 4 = 32
    // becomes -32, and 20 + 15 = 35 becomes -29. Speed 0 at phase 31 checks that the top value
    // itself does not wrap.
    for (const Case& c : {Case{28, 3, 31}, Case{28, 4, -32}, Case{31, 0, 31}, Case{31, 1, -32}, Case{-32, 15, -17},
                          Case{20, 15, -29}, Case{-1, 1, 0}}) {
        // vibrato_advance needs only the phase and speed of a channel, so a zeroed one serves
        // without a song.
        TrackChannel tc{};
        tc.vibrato_pos = c.phase;
        tc.vibrato_speed = c.speed;
        vibrato_advance(&tc);
        EXPECT_EQ(tc.vibrato_pos, c.next) << (int)c.phase << " + " << (int)c.speed;
    }
}

TEST(TickEffects, WaveformValuesOverOneCycle) {
    // The rising quarter of the sine, phases 0 to 16. The rest follows by symmetry: phase 20 uses
    // entry 32 - 20 = 12, which is 236, and phase -32 uses entry 0.
    const int32_t quarter[17] = {0, 25, 49, 74, 97, 120, 142, 162, 181, 197, 212, 225, 236, 244, 251, 254, 255};
    for (int p = -32; p <= 31; ++p) {
        // The sine has the same value for p and -p, as waveform_value returns magnitudes; the sign
        // is put on the offset where the waveform is applied.
        const int a = p < 0 ? -p : p;
        const int32_t sine = a <= 16 ? quarter[a] : quarter[32 - a];
        EXPECT_EQ(waveform_value(0, p), sine) << "sine at " << p;
        // On negative phases the ramp counts down: phase -16 gives 255 - (256 - 128) = 127.
        EXPECT_EQ(waveform_value(1, p), p >= 0 ? p * 8 : 255 - (256 + p * 8) % 256) << "ramp at " << p;
        EXPECT_EQ(waveform_value(2, p), 255) << "square at " << p;
    }
    // Two ramp values written out, so the ends of the negative half do not rest on the formula in
    // the loop.
    EXPECT_EQ(waveform_value(1, -32), 255);
    EXPECT_EQ(waveform_value(1, -1), 7);
}

// Offsets for one tremolo waveform. Unlike the vibrato cases, the list leaves out the row tick,
// which is checked separately.
struct TremoloCase {
    std::string name;
    uint8_t waveform;              // E7y parameter
    std::vector<int32_t> offsets;  // volume_offset on ticks 1..5 of row 1
};

class Tremolo : public ::testing::TestWithParam<TremoloCase> {};

// Row 0: C-4 at volume 32 and E7y. Row 1: 784 (speed 8, depth 4), speed 6: phases 0, 8, 16, 24, -32.
TEST_P(Tremolo, OffsetsFollowTheWaveformAndAdvanceOnLaterTicks) {
    const TremoloCase& c = GetParam();
    TestSong t(1);
    const int ins = t.add_instrument(SampleDesc{.volume = 32});
    t.put(0, 0, 0, C4, (uint8_t)ins, 0, 0xE, c.waveform);
    t.put(0, 1, 0, 0, 0, 0, 0x7, 0x84);
    t.start();
    // Six ticks of row 0 and the row tick of row 1.
    t.ticks(7);
    EXPECT_EQ(track(0).volume_offset, 0) << "no tremolo on the row tick";
    EXPECT_EQ(t.collect(5, [] { return track(0).volume_offset; }), c.offsets);
}

// The sign is positive on phases from 0 up and negative below: the ramp at 24 gives 192 * 4 >> 6 =
// 12, and at -32 it gives -(255 * 4 >> 6) = -15. Volume 32 leaves room for 15 either way, so no
// limit shows. Waveform 3 acts as the sine here, whereas for vibrato it acts as the square.
INSTANTIATE_TEST_SUITE_P(TickEffects, Tremolo,
                         // sine 0, 181, 255, 181, 0; ramp 0, 64, 128, 192, 255; square 255: x4 >> 6
                         ::testing::Values(TremoloCase{"Sine", 0x70, {0, 11, 15, 11, 0}},
                                           TremoloCase{"Ramp", 0x71, {0, 4, 8, 12, -15}},
                                           TremoloCase{"Square", 0x72, {15, 15, 15, 15, -15}},
                                           TremoloCase{"Waveform3IsSine", 0x73, {0, 11, 15, 11, 0}}),
                         [](const ::testing::TestParamInfo<TremoloCase>& case_info) { return case_info.param.name; });

TEST(TickEffects, SquareTremoloAtVolume60AndTheLevelItLeaves) {
    TestSong t(1);
    const int ins = t.add_instrument(SampleDesc{.volume = 60});
    t.put(0, 0, 0, C4, (uint8_t)ins, 0, 0xE, 0x72);
    t.put(0, 1, 0, 0, 0, 0, 0x7, 0x8F);
    t.put(0, 2, 0, 0, 0, 0, 0x0, 0x00);
    t.start();
    t.ticks(7);
    // Depth 15 gives 255 * 15 >> 6 = 59. Upwards the sum is limited to 64, leaving an offset of 64
    // - 60 = 4; downwards the full 59 fits, as 60 - 59 = 1.
    EXPECT_EQ(t.collect(5, [] { return track(0).volume_offset; }), (std::vector<int32_t>{4, 4, 4, 4, -59}));
    // A voice level is the track level times 255 / 128 in integer arithmetic, so 64 gives 127 and
    // 1 gives 1.
    EXPECT_EQ(voice_pool[0].volume, 1 * 255 / 128);
    t.tick();
    // The last tremolo level becomes the track volume when the next row begins: 60 - 59 = 1 with a
    // zero offset, not a return to 60.
    EXPECT_EQ(track(0).volume, 1);
    EXPECT_EQ(track(0).volume_offset, 0);
}

struct RetriggerCase {
    std::string name;
    uint8_t effect, param;
    // Voice numbers alternate between 0 and 32, so each change in the list marks one restart.
    std::vector<int32_t> voices;   // voice of track 0 on ticks 0..5
    std::vector<int32_t> volumes;  // track volume on ticks 0..5
};

class Retrigger : public ::testing::TestWithParam<RetriggerCase> {};

// Row 0: C-4 at volume 32 with the effect, speed 6. A retrigger moves the note to the partner voice.
TEST_P(Retrigger, StartsTheNoteAgainOnItsTicks) {
    const RetriggerCase& c = GetParam();
    TestSong t(1);
    const int ins = t.add_instrument(SampleDesc{.volume = 32});
    t.put(0, 0, 0, C4, (uint8_t)ins, 0, c.effect, c.param);
    t.start();
    std::vector<int32_t> voices, volumes;
    for (int i = 0; i < 6; ++i) {
        t.tick();
        voice_pool[track(0).voice->index].position = 999;  // the mixer moves on between ticks
        voices.push_back(track(0).voice->index);
        volumes.push_back(track(0).volume);
    }
    EXPECT_EQ(voices, c.voices);
    EXPECT_EQ(volumes, c.volumes);
}

// The low nibble is the interval in ticks: E92 acts on ticks 2 and 4. A zero interval does
// nothing, and R38 never gets to tick 8 in a row of six. In R32 the high nibble 3 takes 4 off at
// each restart: 32, 28, 24.
INSTANTIATE_TEST_SUITE_P(
    TickEffects, Retrigger,
    ::testing::Values(RetriggerCase{"E92", 0xE, 0x92, {0, 0, 32, 32, 0, 0}, {32, 32, 32, 32, 32, 32}},
                      RetriggerCase{"E90Never", 0xE, 0x90, {0, 0, 0, 0, 0, 0}, {32, 32, 32, 32, 32, 32}},
                      RetriggerCase{"R32", FX_R, 0x32, {0, 0, 32, 32, 0, 0}, {32, 32, 28, 28, 24, 24}},
                      RetriggerCase{"R38Never", FX_R, 0x38, {0, 0, 0, 0, 0, 0}, {32, 32, 32, 32, 32, 32}},
                      RetriggerCase{"R03KeepsVolume", FX_R, 0x03, {0, 0, 0, 32, 32, 32}, {32, 32, 32, 32, 32, 32}}),
    [](const ::testing::TestParamInfo<RetriggerCase>& case_info) { return case_info.param.name; });

TEST(TickEffects, RetriggerRestartsTheSampleFromItsStart) {
    TestSong t(1);
    const int ins = t.add_instrument();
    t.put(0, 0, 0, C4, (uint8_t)ins, 0, 0xE, 0x92);
    t.start();
    t.ticks(2);
    // A position other than 0 on the old voice makes the restart visible: the note must begin at 0
    // on the partner voice, not carry on from 999.
    voice_pool[0].position = 999;
    t.tick();
    EXPECT_EQ(voice_pool[32].position, 0u);
    EXPECT_EQ(voice_pool[32].sample, &t.sample(ins));
    // Both sides are set to 0 while the sample stays attached; dropping the sample at once would
    // leave nothing to fade.
    EXPECT_EQ(voice_pool[0].volume_left, 0);
    EXPECT_EQ(voice_pool[0].volume_right, 0);
    EXPECT_EQ(voice_pool[0].sample, &t.sample(ins)) << "the old voice ramps out while it keeps playing";
}

TEST(TickEffects, MultiRetriggerVolumeChangeByMode) {
    // From volume 40; mode 0 keeps it, the rest as listed, limited to 0..64.
    const int32_t expected[16] = {40, 39, 38, 36, 32, 24, 26, 20, 40, 41, 42, 44, 48, 56, 60, 64};
    for (int mode = 0; mode < 16; ++mode) {
        // Speed 2 leaves one tick after the row tick, so interval 1 restarts the note once and the
        // volume changes a single time.
        TestSong t(1, true, 2);
        const int ins = t.add_instrument(SampleDesc{.volume = 40});
        t.put(0, 0, 0, C4, (uint8_t)ins, 0, FX_R, (uint8_t)(mode << 4 | 1));
        t.start();
        t.ticks(2);
        EXPECT_EQ(track(0).volume, expected[mode]) << "mode " << mode;
        // Checked for every mode, as modes 0 and 8 must restart the note even though they keep the
        // volume.
        EXPECT_EQ(track(0).voice, &voice_pool[32]) << "mode " << mode;
    }
}

TEST(TickEffects, MultiRetriggerLimitsAVolumeAbove64) {
    TestSong t(1, true, 1);
    const int ins = t.add_instrument();
    // 0x50 asks for a volume of 80, above the usual top of 64.
    t.put(0, 0, 0, C4, (uint8_t)ins, 0, 0xC, 0x50);
    // Mode 8 has no volume change of its own, so a result of 64 must come from the limit applied
    // with the retrigger.
    t.put(0, 1, 0, 0, 0, 0, FX_R, 0x81);
    t.start();
    t.tick();
    // Row 0 needs only its one tick, but row 1 needs a second tick for the retrigger to act on.
    // The speed is raised before row 1 begins.
    t.song.speed = 2;
    t.ticks(2);
    EXPECT_EQ(track(0).volume, 64);
}

TEST(TickEffects, NoteCutSetsVolume0OnItsTickOnly) {
    struct Case {
        uint8_t param;
        std::vector<int32_t> volumes;
    };
    // EC3 cuts on tick 3 and the volume stays 0 for the rest of the row. EC0 does not cut, not
    // even on the row tick.
    for (const Case& c : {Case{0xC3, {32, 32, 32, 0, 0, 0}}, Case{0xC0, {32, 32, 32, 32, 32, 32}}}) {
        TestSong t(1);
        const int ins = t.add_instrument(SampleDesc{.volume = 32});
        t.put(0, 0, 0, C4, (uint8_t)ins, 0, 0xE, c.param);
        t.start();
        std::vector<int32_t> volumes;
        for (int i = 0; i < 6; ++i) {
            t.tick();
            volumes.push_back(track(0).volume);
        }
        EXPECT_EQ(volumes, c.volumes) << std::hex << (int)c.param;
        EXPECT_EQ(voice_pool[0].sample, &t.sample(ins)) << "the sample keeps playing silently";
        // The voice must follow the track: 0 after the cut, and 32 * 255 / 128 = 63 where no cut
        // took place.
        EXPECT_EQ(voice_pool[0].volume, c.volumes.back() * 255 / 128);
    }
}

struct DelayCase {
    std::string name;
    // A volume byte of 0 leaves the column empty, and 0x30 sets volume 32, counted from 0x10.
    uint8_t param, volume_byte;
    std::vector<int32_t> voices, volumes, periods;  // ticks 0..5 of row 1
};

class NoteDelay : public ::testing::TestWithParam<DelayCase> {};

// Row 0: C-4 of instrument 1 at volume 16. Row 1: D-4 (period 4480) of instrument 2 (volume 40,
// panning 30) with EDy. Until the note starts the voice keeps the old note's volume and panning.
TEST_P(NoteDelay, StartsTheNoteOnItsTickWithTheSamplesVolume) {
    const DelayCase& c = GetParam();
    TestSong t(1);
    const int first = t.add_instrument(SampleDesc{.volume = 48});
    const int second = t.add_instrument(SampleDesc{.volume = 40, .panning = 30});
    // A flat panning envelope at the far left: it moves a panning of 128 but not one of 30.
    t.instrument(second).pan_points[0] = {0, 0};
    t.instrument(second).pan_points[1] = {10, 0};
    t.instrument(second).pan_point_count = 2;
    t.instrument(second).pan_env_flags = 1;
    // Volume byte 0x20 sets 16, overriding the sample's 48, so the old note's level cannot be
    // mistaken for the sample volume of either instrument.
    t.put(0, 0, 0, C4, (uint8_t)first, 0x20);
    t.put(0, 1, 0, D4, (uint8_t)second, c.volume_byte, 0xE, c.param);
    t.start();
    t.ticks(6);
    std::vector<int32_t> voices, volumes, periods;
    for (int i = 0; i < 6; ++i) {
        t.tick();
        voices.push_back(track(0).voice->index);
        volumes.push_back(track(0).volume);
        periods.push_back(track(0).period);
        // Chooses the expectation by the voice in use rather than by tick number, so the cases
        // where the note never starts run through the same loop.
        if (track(0).voice == &voice_pool[0]) {
            EXPECT_EQ(voice_pool[0].volume, 16 * 255 / 128) << "tick " << i;
            EXPECT_EQ(voice_pool[0].panning, 128) << "tick " << i;
        } else {
            EXPECT_EQ(track(0).voice->panning, 30) << "tick " << i;
        }
    }
    EXPECT_EQ(voices, c.voices);
    EXPECT_EQ(volumes, c.volumes);
    EXPECT_EQ(periods, c.periods);
}

// With ED3 the voice, volume and period change together on tick 3, and the volume column takes
// precedence over the sample's 40. ED6 has no effect because the ticks of a row at speed 6 are
// numbered 0 to 5.
INSTANTIATE_TEST_SUITE_P(
    TickEffects, NoteDelay,
    ::testing::Values(
        DelayCase{
            "ED3", 0xD3, 0, {0, 0, 0, 32, 32, 32}, {16, 16, 16, 40, 40, 40}, {4608, 4608, 4608, 4480, 4480, 4480}},
        DelayCase{"ED3WithVolumeColumn",
                  0xD3,
                  0x30,
                  {0, 0, 0, 32, 32, 32},
                  {16, 16, 16, 32, 32, 32},
                  {4608, 4608, 4608, 4480, 4480, 4480}},
        DelayCase{
            "ED0Never", 0xD0, 0, {0, 0, 0, 0, 0, 0}, {16, 16, 16, 16, 16, 16}, {4608, 4608, 4608, 4608, 4608, 4608}},
        DelayCase{"ED6BeyondTheRowNever",
                  0xD6,
                  0,
                  {0, 0, 0, 0, 0, 0},
                  {16, 16, 16, 16, 16, 16},
                  {4608, 4608, 4608, 4608, 4608, 4608}}),
    [](const ::testing::TestParamInfo<DelayCase>& case_info) { return case_info.param.name; });

TEST(TickEffects, TremorMutesTheOffTicksOfEachCycle) {
    TestSong t(1, true, 10);
    const int ins = t.add_instrument(SampleDesc{.volume = 32});
    // Each nibble counts one tick more than its value: 0x12 gives two ticks of sound and three of
    // silence, a cycle of five that fits twice into the ten ticks.
    t.put(0, 0, 0, C4, (uint8_t)ins, 0, FX_T, 0x12);
    t.start();
    std::vector<int32_t> offsets, voice_volumes;
    for (int i = 0; i < 10; ++i) {
        t.tick();
        offsets.push_back(track(0).volume_offset);
        voice_volumes.push_back(voice_pool[0].volume);
    }
    // The mute is an offset of -32 that cancels the volume of 32, so sound returns simply when the
    // offset goes back to 0.
    EXPECT_EQ(offsets, (std::vector<int32_t>{0, 0, -32, -32, -32, 0, 0, -32, -32, -32}));
    EXPECT_EQ(voice_volumes, (std::vector<int32_t>{63, 63, 0, 0, 0, 63, 63, 0, 0, 0}));
}

TEST(TickEffects, GlobalVolumeSlideInTwoTracksActsTwice) {
    TestSong t(2);
    t.put(0, 0, 0, 0, 0, 0, FX_H, 0x02);
    // The zero parameter on the second track recalls the value the first track has just given, so
    // the memory for this slide belongs to the song and not to a track.
    t.put(0, 0, 1, 0, 0, 0, FX_H, 0x00);
    t.start();
    std::vector<int32_t> levels;
    for (int i = 0; i < 6; ++i) {
        t.tick();
        levels.push_back(t.song.global_volume);
    }
    // Both tracks take 2 off on each of the five later ticks, 4 in all: 64 - 5 * 4 = 44. The row
    // tick does not slide.
    EXPECT_EQ(levels, (std::vector<int32_t>{64, 60, 56, 52, 48, 44}));
}

TEST(TickEffects, GlobalVolumeReachesTheVoiceOnItsNextVolumeUpdate) {
    TestSong t(1, true, 2);
    const int ins = t.add_instrument();
    t.put(0, 0, 0, C4, (uint8_t)ins, 0, FX_G, 0x20);
    t.start();
    t.tick();
    // A note at volume 64 under global volume 32 comes to 64 * 32 / 64 = 32, and 32 * 255 / 128 =
    // 63. The level is already in the voice after the row tick that sets the global volume.
    EXPECT_EQ(voice_pool[0].volume, 63);
}

}  // namespace
