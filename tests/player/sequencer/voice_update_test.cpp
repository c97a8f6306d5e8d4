// Period scales and the voice update: frequency and step, volume and stereo gains, panning, partner voices.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "player/output.h"
#include "tests/support/test_song.h"

namespace {

// Checks the arithmetic that turns a track's state into what a voice plays: note to period, period
// to frequency and mixer step, volume factors to gains, and panning. Some tests write pattern
// cells into a TestSong and advance it tick by tick; others fill a track by hand, set its update
// field and call apply_to_voice. Results are read back from the global voice_pool, so a case must
// reset or rebuild the voices before it runs. The expected steps hold only at a mix rate of 44100.
TEST(Periods, AmigaPeriodsOfNotesWithFinetune) {
    struct Case {
        int32_t note, finetune, period;
    };
    // Finetune interpolates toward the neighbouring note in 128ths, and the correction is
    // truncated. Notes 48 and 49 are 1712 and 1615, 97 apart, so finetune 64 takes off 48.5 cut to
    // 48, giving 1664, and 127 takes off 96, giving 1616. Negative values move toward the longer
    // period of the note below, even from note 0.
    for (const Case& c :
         {Case{48, 0, 1712}, Case{48, 127, 1616}, Case{48, 64, 1664}, Case{48, -64, 1762}, Case{48, -128, 1813},
          Case{49, 0, 1615}, Case{0, 0, 27392}, Case{95, 0, 113}, Case{0, -128, 28930}}) {
        EXPECT_EQ(amiga_period(c.note, c.finetune), c.period) << "note " << c.note << " finetune " << c.finetune;
    }
}

TEST(Periods, LinearPeriodsOfNotesWithFinetune) {
    struct Case {
        int32_t note, finetune, period;
    };
    // The linear scale is 7680 - 64 * note - finetune / 2, so note 48 gives 7680 - 3072 = 4608.
    // The division truncates toward zero, which is why finetune 1 and -1 both leave 4608 unchanged
    // and 127 takes off only 63.
    for (const Case& c : {Case{48, 0, 4608}, Case{0, 0, 7680}, Case{0, -128, 7744}, Case{0, 127, 7617},
                          Case{48, -1, 4608}, Case{48, 1, 4608}, Case{95, 0, 1600}}) {
        EXPECT_EQ(linear_period(c.note, c.finetune), c.period) << "note " << c.note << " finetune " << c.finetune;
    }
}

TEST(Periods, AmigaPeriodsOfNotesBeyondTheTableStayFinite) {
    // Arpeggio adds up to 15 to a real note of up to 255, with no 8-bit wrap.
    for (int note = 0; note <= 270; ++note) {
        // The two finetune extremes lean toward the note above and the note below, so both ends of
        // the range are tried past their last neighbour.
        EXPECT_GE(amiga_period(note, 127), 0) << note;
        EXPECT_GE(amiga_period(note, -128), 0) << note;
    }
}

struct FrequencyCase {
    std::string name;
    bool linear;
    uint8_t note;
    int32_t frequency;
    // The step is sample frames per output frame: a whole part and a fraction in units of 1/2^32.
    uint32_t step_int, step_frac;
};

class NoteFrequency : public ::testing::TestWithParam<FrequencyCase> {};

TEST_P(NoteFrequency, FrequencyAndStepAt44100) {
    const FrequencyCase& c = GetParam();
    // The expected steps are frequency / 44100, so another rate would make every case fail for a
    // reason unrelated to the conversion.
    ASSERT_EQ(mix_rate, 44100);
    TestSong t(1, c.linear);
    const int ins = t.add_instrument();
    t.put(0, 0, 0, c.note, (uint8_t)ins);
    t.start();
    t.tick();
    EXPECT_EQ(voice_pool[0].frequency, c.frequency);
    EXPECT_EQ(voice_pool[0].step_int, c.step_int);
    EXPECT_EQ(voice_pool[0].step_frac, c.step_frac);
}

// The step comes from the frequency after it is truncated to an integer. Linear C3 is half of
// 8363, cut to 4181, and 4181 / 44100 * 2^32 gives 407194064. Amiga C4 is 14317056 / 1712 =
// 8362.77, cut to 8362, so it differs slightly from the linear 8363.
INSTANTIATE_TEST_SUITE_P(Voice, NoteFrequency,
                         ::testing::Values(FrequencyCase{"LinearC3", true, C3, 4181, 0, 407194064},
                                           FrequencyCase{"LinearC4", true, C4, 8363, 0, 814485521},
                                           FrequencyCase{"LinearC5", true, C5, 16726, 0, 1628971042},
                                           FrequencyCase{"AmigaC4", false, C4, 8362, 0, 814388129}),
                         [](const ::testing::TestParamInfo<FrequencyCase>& case_info) { return case_info.param.name; });

// A track driving voice 0 directly, for the cases a pattern cannot reach.
struct DirectVoice {
    Song song{};
    TrackChannel track{};
    DirectVoice(bool linear) {
        drive_song(song);
        // The pool is global, so clearing it here keeps the results of an earlier case from
        // satisfying the checks of the next one.
        std::memset(voice_pool, 0, sizeof(Voice) * VOICE_COUNT);
        // Clearing also wiped each voice's index, which must equal its place in the pool.
        for (int i = 0; i < VOICE_COUNT; ++i) voice_pool[i].index = i;
        song.flags = linear ? 1 : 0;
        song.global_volume = 64;
        track.voice = &voice_pool[0];
        // Neutral factors: envelope 64, fadeout 65536 and global volume 64 are full scale, and
        // panning envelope 32 is the middle value that moves nothing. A test then changes only the
        // factor it studies.
        track.vol_env_value = 64;
        track.pan_env_value = 32;
        track.fadeout = 65536;
    }
};

TEST(Voice, FrequencyLimits) {
    struct Case {
        std::string name;
        bool linear;
        int32_t period, offset;
        int32_t frequency;
        uint32_t step_int, step_frac;
    };
    // The voice keeps the computed frequency, while the step has a floor of 100 Hz: 14317056 /
    // 200000 is stored as 71 but steps at 100 / 44100 * 2^32 = 9739154. An offset works in
    // opposite directions: Amiga adds it to the period (1712 + 1712 halves the frequency), while
    // linear takes it off, so 5376 with 768 sounds like 4608, one octave higher.
    const std::vector<Case> cases = {
        {"AmigaBelow100HzStepsAt100Hz", false, 200000, 0, 71, 0, 9739154},
        {"AmigaNegativePeriodStepsAt100Hz", false, -1712, 0, -8362, 0, 9739154},
        {"AmigaOffsetAdds", false, 1712, 1712, 4181, 0, 407194064},
        // 14317056 / 44100 = 324 rem 28656: steps of 256 frames and more reach the mixer unchanged.
        {"AmigaAbove255FramesPerFrameIsNotLimited", false, 1, 0, 14317056, 324, 2790852218u},
        {"LinearFarAboveStepsAtTheLargestFrequency", true, -100000, 0, INT32_MAX, 48695, 3325629212u},
        {"LinearOffsetRaises", true, 4608 + 768, 768, 8363, 0, 814485521},
        {"LinearFarBelowStepsAt100Hz", true, 100000, 0, 0, 0, 9739154},
    };
    for (const Case& c : cases) {
        DirectVoice d(c.linear);
        d.track.period = c.period;
        d.track.period_offset = c.offset;
        d.track.update = UPDATE_FREQUENCY;
        apply_to_voice(&d.track, &empty_sample, &d.song);
        EXPECT_EQ(voice_pool[0].frequency, c.frequency) << c.name;
        EXPECT_EQ(voice_pool[0].step_int, c.step_int) << c.name;
        EXPECT_EQ(voice_pool[0].step_frac, c.step_frac) << c.name;
    }
}

TEST(Voice, ZeroPeriodLeavesTheFrequencyAlone) {
    for (bool linear : {false, true}) {
        DirectVoice d(linear);
        // Recognisable values that the update could not compute by chance, so finding them
        // afterwards shows that nothing was written.
        voice_pool[0].frequency = 1234;
        voice_pool[0].step_int = 3;
        // Period and offset cancel to 0, which would be a divisor on the Amiga scale. The update
        // must skip the frequency in both scales.
        d.track.period = 100;
        d.track.period_offset = -100;
        d.track.update = UPDATE_FREQUENCY;
        apply_to_voice(&d.track, &empty_sample, &d.song);
        EXPECT_EQ(voice_pool[0].frequency, 1234);
        EXPECT_EQ(voice_pool[0].step_int, 3u);
    }
}

TEST(Voice, VolumeProductAndItsRange) {
    struct Case {
        int32_t volume, volume_offset, env, fadeout, global, expected;
    };
    // Full scale gives 127, and halving any single factor gives 63. A volume of 80 goes past full
    // scale to 159, the result is capped at 255, and a negative envelope value yields 0 instead of
    // a negative volume.
    for (const Case& c :
         {Case{64, 0, 64, 65536, 64, 127}, Case{32, 0, 64, 65536, 64, 63}, Case{64, -32, 64, 65536, 64, 63},
          Case{64, 0, 32, 65536, 64, 63}, Case{64, 0, 64, 32768, 64, 63}, Case{64, 0, 64, 65536, 32, 63},
          Case{80, 0, 64, 65536, 64, 159}, Case{255, 0, 64, 65536, 64, 255}, Case{64, 0, -5, 65536, 64, 0},
          Case{0, 0, 64, 65536, 64, 0}}) {
        DirectVoice d(true);
        d.track.volume = c.volume;
        d.track.volume_offset = c.volume_offset;
        d.track.vol_env_value = c.env;
        d.track.fadeout = c.fadeout;
        d.song.global_volume = c.global;
        d.track.update = UPDATE_VOLUME;
        apply_to_voice(&d.track, &empty_sample, &d.song);
        EXPECT_EQ(voice_pool[0].volume, c.expected) << c.volume << " " << c.env << " " << c.fadeout << " " << c.global;
        EXPECT_EQ(voice_pool[0].applied_volume, c.expected);
    }
}

struct StereoCase {
    std::string name;
    int32_t panning;
    // Each side is truncated separately, so the two can add up to less than 127. At panning 64 the
    // right gets 127 * 64 / 255 = 31.9, cut to 31, and the left 127 * 191 / 255 = 95.1, cut to 95.
    int32_t left, right;  // at voice volume 127
};

class Stereo : public ::testing::TestWithParam<StereoCase> {};

// Panning 0 is full left and 255 full right. The note's start sets panning and volume together;
// a later row changes only the volume (C40 again), so both ways of computing the gains are seen.
TEST_P(Stereo, PanningSharesTheVolumeBetweenLeftAndRight) {
    const StereoCase& c = GetParam();
    TestSong t(1, true, 1);
    const int ins = t.add_instrument(SampleDesc{.panning = c.panning});
    t.put(0, 0, 0, C4, (uint8_t)ins);
    t.put(0, 1, 0, 0, 0, 0, 0xC, 0x40);
    t.start();
    t.tick();
    EXPECT_EQ(voice_pool[0].panning, c.panning);
    EXPECT_EQ(voice_pool[0].volume, 127);
    EXPECT_EQ(voice_pool[0].volume_left, c.left) << "from the panning update";
    EXPECT_EQ(voice_pool[0].volume_right, c.right) << "from the panning update";
    // No gain can be -1, so the checks after the second tick pass only if the volume update wrote
    // both sides again.
    voice_pool[0].volume_left = voice_pool[0].volume_right = -1;
    t.tick();
    EXPECT_EQ(voice_pool[0].volume_left, c.left) << "from the volume update";
    EXPECT_EQ(voice_pool[0].volume_right, c.right) << "from the volume update";
}

INSTANTIATE_TEST_SUITE_P(Voice, Stereo,
                         ::testing::Values(StereoCase{"HardLeft", 0, 127, 0}, StereoCase{"HardRight", 255, 0, 127},
                                           StereoCase{"Centre", 128, 63, 63}, StereoCase{"LeftOfCentre", 64, 95, 31}),
                         [](const ::testing::TestParamInfo<StereoCase>& case_info) { return case_info.param.name; });

TEST(Voice, PanningEnvelopeMovesLessTowardTheSides) {
    struct Case {
        int32_t panning, envelope, voice_panning;
    };
    // 4 per envelope unit at 128, 3 up to 32 away, 2 up to 64, 1 up to 96, none beyond.
    for (const Case& c : {Case{128, 40, 160}, Case{160, 40, 184}, Case{161, 40, 177}, Case{96, 40, 120},
                          Case{95, 40, 111}, Case{200, 40, 208}, Case{230, 40, 230}, Case{128, 64, 255},
                          Case{128, 0, 0}, Case{20, 0, 20}, Case{300, 32, 255}, Case{-40, 32, 0}}) {
        // The factor equals (128 - distance from 128) / 32, truncated. Panning 161 is 33 away: 95
        // / 32 = 2, and envelope 40 is 8 above the middle, so the voice lands on 161 + 16 = 177.
        // The sum is then clamped to 0..255, as 128 + 4 * 32 = 256 shows.
        DirectVoice d(true);
        d.track.panning = c.panning;
        d.track.pan_env_value = c.envelope;
        d.track.update = UPDATE_PANNING;
        apply_to_voice(&d.track, &empty_sample, &d.song);
        EXPECT_EQ(voice_pool[0].panning, c.voice_panning) << c.panning << " with envelope " << c.envelope;
        EXPECT_EQ(voice_pool[0].applied_panning, c.voice_panning);
    }
}

TEST(Voice, NotesWhileTheVoiceSoundsAlternateWithThePartner) {
    TestSong t(2, true, 1);
    const int ins = t.add_instrument();
    for (int row = 0; row < 3; ++row) {
        t.put(0, row, 0, C4, (uint8_t)ins);
        t.put(0, row, 1, E4, (uint8_t)ins);
    }
    t.start();
    // A track's two voices are 32 apart in the pool, and each new note on a sounding voice moves
    // to the other one. The first note finds no sample playing and stays where it is.
    const int32_t expected0[3] = {0, 32, 0};
    const int32_t expected1[3] = {1, 33, 1};
    for (int row = 0; row < 3; ++row) {
        // Marks the voice in use before the tick: the old note must keep 500, while the new one
        // must start at 0.
        voice_pool[track(0).voice->index].position = 500;
        t.tick();
        EXPECT_EQ(track(0).voice->index, expected0[row]) << "row " << row;
        EXPECT_EQ(track(0).voice, &voice_pool[expected0[row]]) << "row " << row;
        EXPECT_EQ(track(1).voice, &voice_pool[expected1[row]]) << "row " << row;
        EXPECT_EQ(track(0).voice->position, 0u) << "row " << row;
        EXPECT_EQ(track(0).voice->volume, 127) << "row " << row;
        if (row > 0) {
            const Voice& old = voice_pool[expected0[row - 1]];
            EXPECT_EQ(old.index, expected0[row - 1]);
            EXPECT_EQ(old.sample, &t.sample(ins)) << "the old note keeps playing while it ramps out";
            EXPECT_EQ(old.position, 500u);
            EXPECT_EQ(old.volume, 0);
            EXPECT_EQ(old.applied_volume, 0);
            EXPECT_EQ(old.volume_left, 0);
            EXPECT_EQ(old.volume_right, 0);
        }
    }
}

TEST(Voice, ANoteOnASilentVoiceStaysOnIt) {
    TestSong t(1, true, 1);
    const int ins = t.add_instrument();
    t.put(0, 0, 0, C4, (uint8_t)ins);
    t.put(0, 1, 0, C4, (uint8_t)ins);
    t.start();
    t.tick();
    // With no sample there is nothing to ramp out, so the next note reuses this voice and the
    // partner stays unused.
    voice_pool[0].sample = nullptr;  // the mixer ended the sample
    t.tick();
    EXPECT_EQ(track(0).voice, &voice_pool[0]);
    EXPECT_EQ(voice_pool[32].sample, nullptr);
}

TEST(Voice, TriggerStartsFromSilenceAtTheWaitingOffset) {
    DirectVoice d(true);
    Sample s{};
    s.length = 1000;
    s.loop_start = 100;
    s.loop_length = 400;
    struct Case {
        uint32_t offset, position;
    };
    // The loop ends at 100 + 400 = 500, and that is the limit here, not the length of 1000. Offset
    // 499 is the last one accepted; 500 and the huge unsigned value start at 0.
    for (const Case& c : {Case{499, 499}, Case{500, 0}, Case{0xFFFFFF00u, 0}}) {
        // Clearing the voice removes the sample left by the previous case, which would otherwise
        // make the trigger switch to the partner. The stale ramp, gain and direction set below
        // must all be reset.
        voice_pool[0] = Voice{};
        voice_pool[0].start_offset = c.offset;
        voice_pool[0].current_left = 5000;
        voice_pool[0].ramp_frames_left = 7;
        voice_pool[0].direction = 2;
        d.track.voice = &voice_pool[0];
        d.track.update = TRIGGER;
        apply_to_voice(&d.track, &s, &d.song);
        EXPECT_EQ(voice_pool[0].sample, &s);
        EXPECT_EQ(voice_pool[0].position, c.position) << c.offset;
        EXPECT_EQ(voice_pool[0].start_offset, 0u);
        EXPECT_EQ(voice_pool[0].direction, 1);
        EXPECT_EQ(voice_pool[0].current_left, 0u);
        EXPECT_EQ(voice_pool[0].ramp_frames_left, 0);
    }
}

}  // namespace
