// The row tick: notes, instrument-only rows, key-off, porta rows, sample offsets, volume column, invalid cells.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_song.h"

namespace {

// Voice volume of a track volume with full envelope, no fade-out and global volume 64.
int32_t voice_volume_of(int32_t volume) { return volume * 255 / 128; }

// C-4 is note 48, and its linear period is 7680 - 64 * 48 = 4608, which plays at 8363 Hz. Sample
// volume 48 reaches the voice as 48 * 255 / 128 = 95.
TEST(RowTick, NoteWithInstrumentStartsTheSampleAtTheNotesPeriod) {
    TestSong t(1);
    const int ins = t.add_instrument(SampleDesc{.volume = 48, .panning = 128});
    t.put(0, 0, 0, C4, (uint8_t)ins);
    t.start();
    t.tick();
    EXPECT_EQ(track(0).note, 48);
    EXPECT_EQ(track(0).real_note, 48);
    EXPECT_EQ(track(0).period, 4608);
    EXPECT_EQ(track(0).note_period, 4608);
    EXPECT_EQ(track(0).volume, 48);
    EXPECT_EQ(track(0).panning, 128);
    const Voice& v = voice_pool[0];
    EXPECT_EQ(v.sample, &t.sample(ins));
    EXPECT_EQ(v.position, 0u);
    EXPECT_EQ(v.direction, 1);
    EXPECT_EQ(v.frequency, 8363);
    EXPECT_EQ(v.volume, voice_volume_of(48));
}

TEST(RowTick, RelativeNoteAndFinetuneOfTheSampleSetThePeriod) {
    struct Case {
        bool linear;
        int8_t relative_note, finetune;
        uint8_t real_note;
        int32_t period;
    };
    // Linear: note 47 with finetune 64 is 7680 - 64 * 47 - 64 / 2 = 4640. Amiga: finetune 127
    // stops just short of the next semitone, 1616 against 1615 for note 49.
    for (const Case& c : {Case{true, 12, 0, 60, 3840}, Case{true, -1, 64, 47, 4640}, Case{false, 0, 127, 48, 1616},
                          Case{false, 1, 0, 49, 1615}}) {
        TestSong t(1, c.linear);
        const int ins = t.add_instrument(SampleDesc{.finetune = c.finetune, .relative_note = c.relative_note});
        t.put(0, 0, 0, C4, (uint8_t)ins);
        t.start();
        t.tick();
        EXPECT_EQ(track(0).real_note, c.real_note) << (int)c.relative_note;
        EXPECT_EQ(track(0).period, c.period) << (int)c.relative_note << " " << (int)c.finetune;
    }
}

TEST(RowTick, InstrumentOnlyRowRestoresVolumeAndEnvelopesWithoutRestartingTheSample) {
    TestSong t(1, true, 2);
    const int ins = t.add_instrument(SampleDesc{.volume = 50, .panning = 40});
    // Gives the key-off row a fade-out that can be seen, so that the later instrument row has
    // something to restore.
    t.instrument(ins).fadeout = 0x100;
    t.put(0, 0, 0, C4, (uint8_t)ins, 0x20, 0x8, 0xF0);  // volume 16, panning 240
    t.put(0, 1, 0, KEY_OFF);
    t.put(0, 2, 0, 0, (uint8_t)ins);
    t.start();
    // At speed 2 the third tick is the row tick of row 1, where the key-off sits.
    t.ticks(3);
    // No mixer runs in this test. The made-up position serves as a marker: a restarted sample
    // would put it back to 0.
    voice_pool[0].position = 777;  // where the mixer would have got to
    EXPECT_EQ(track(0).key_off, 1);
    EXPECT_EQ(track(0).vol_env_value, 0);
    EXPECT_LT(track(0).fadeout, 65536);
    // One more tick of row 1, then the row tick of row 2 with its lone instrument number.
    t.ticks(2);
    EXPECT_EQ(track(0).key_off, 0);
    EXPECT_EQ(track(0).fadeout, 65536);
    EXPECT_EQ(track(0).vol_env_value, 64);
    // The sample's own volume and panning come back, not the 16 and 240 that row 0 had set.
    EXPECT_EQ(track(0).volume, 50);
    EXPECT_EQ(track(0).panning, 40);
    EXPECT_EQ(track(0).voice, &voice_pool[0]);
    EXPECT_EQ(voice_pool[0].position, 777u);
    EXPECT_EQ(voice_pool[0].volume, voice_volume_of(50));
    EXPECT_EQ(voice_pool[0].panning, 40);
}

TEST(RowTick, NoteWithoutInstrumentAfterReleaseStaysReleased) {
    TestSong t(1, true, 2);
    const int ins = t.add_instrument();
    t.put(0, 0, 0, C4, (uint8_t)ins);
    t.put(0, 1, 0, KEY_OFF);
    t.put(0, 2, 0, D4);
    t.start();
    t.ticks(5);
    EXPECT_EQ(track(0).note, 50);
    // The new note does start, on the other voice of the pair. Without an instrument number the
    // release is not undone, so that voice stays at volume 0.
    EXPECT_EQ(track(0).voice, &voice_pool[32]);
    EXPECT_EQ(track(0).key_off, 1);
    EXPECT_EQ(voice_pool[32].volume, 0);
}

// The two ways to release a note, the key-off note and the K effect, are expected to give the same
// numbers. What differs is whether the instrument has a volume envelope.
struct KeyOffCase {
    std::string name;
    uint8_t note, effect;
    bool envelope;
    int32_t env_value_at_release;
    int32_t voice_volume_at_release;
    int32_t env_value_next_tick;
};

class KeyOff : public ::testing::TestWithParam<KeyOffCase> {};

// Envelope (0,64) (10,64) (20,0) holding on point 1; fade-out 0x100 per tick. Release on row 2 (tick 24).
TEST_P(KeyOff, ReleaseSilencesWithoutEnvelopeAndLeavesTheSustainWithOne) {
    const KeyOffCase& c = GetParam();
    TestSong t(1, true, 12);
    const int ins = t.add_instrument();
    Instrument& in = t.instrument(ins);
    in.fadeout = 0x100;
    if (c.envelope) {
        in.vol_points[0] = {0, 64};
        in.vol_points[1] = {10, 64};
        in.vol_points[2] = {20, 0};
        in.vol_point_count = 3;
        in.vol_sustain = 1;
        in.vol_env_flags = 1 | 2;
    }
    t.put(0, 0, 0, C4, (uint8_t)ins);
    // The K effect gets the non-zero parameter 5, yet the release is expected on the row tick
    // itself, just as for the key-off note.
    t.put(0, 2, 0, c.note, 0, 0, c.effect, 0x05);
    t.start();
    // Two rows of 12 ticks. The envelope passed point 1 long ago and is held there at 64, so the
    // next tick alone shows the release.
    t.ticks(24);
    EXPECT_EQ(track(0).key_off, 0);
    EXPECT_EQ(track(0).vol_env_value, 64);
    t.tick();
    EXPECT_EQ(track(0).key_off, 1);
    EXPECT_EQ(track(0).vol_env_value, c.env_value_at_release);
    // The fade-out takes its first step on the tick of the release, with or without an envelope.
    EXPECT_EQ(track(0).fadeout, 65536 - 0x100);
    EXPECT_EQ(voice_pool[0].volume, c.voice_volume_at_release);
    t.tick();
    // From point 1 the envelope falls from 64 to 0 in 10 ticks, 6.4 per tick; 57.6 is cut to 57.
    // Without an envelope the value was set to 0 at the release and stays there.
    EXPECT_EQ(track(0).vol_env_value, c.env_value_next_tick);
    EXPECT_EQ(track(0).fadeout, 65536 - 0x200);
}

INSTANTIATE_TEST_SUITE_P(RowTick, KeyOff,
                         ::testing::Values(KeyOffCase{"Note97WithoutEnvelope", KEY_OFF, 0, false, 0, 0, 0},
                                           KeyOffCase{"KxxWithoutEnvelope", 0, FX_K, false, 0, 0, 0},
                                           // 64 * 64 * 65280 * 64 * 255 / 2^35 = 127.0
                                           KeyOffCase{"Note97WithEnvelope", KEY_OFF, 0, true, 64, 127, 57},
                                           KeyOffCase{"KxxWithEnvelope", 0, FX_K, true, 64, 127, 57}),
                         [](const ::testing::TestParamInfo<KeyOffCase>& case_info) { return case_info.param.name; });

// Three ways to ask for the same slide, each ending with porta_speed 16: 3xx with 0x10, 5xy with
// the speed already stored, and F1 in the volume column as 1 * 16.
struct PortaCase {
    std::string name;
    uint8_t volume_byte, effect, param;
    uint8_t preset_speed;  // porta_speed before the row, for 5xy which keeps it
};

class PortaRow : public ::testing::TestWithParam<PortaCase> {};

// Row 0: C-4 of instrument 1 (sample volume 48), volume set to 16. Row 1: E-4 with instrument 2
// (sample volume 20) on a porta row. Speed 6, linear periods: C-4 4608, E-4 4352.
TEST_P(PortaRow, SlidesFromTheOldPeriodWithoutStartingTheNote) {
    const PortaCase& c = GetParam();
    TestSong t(1);
    const int first = t.add_instrument(SampleDesc{.volume = 48});
    const int second = t.add_instrument(SampleDesc{.volume = 20});
    t.put(0, 0, 0, C4, (uint8_t)first, 0x20);
    t.put(0, 1, 0, E4, (uint8_t)second, c.volume_byte, c.effect, c.param);
    t.start();
    t.ticks(6);
    ASSERT_EQ(track(0).volume, 16);
    // Written after row 0 and before the porta row. The cases that set their own speed start from
    // 0, so a 16 found later must come from their command.
    track(0).porta_speed = c.preset_speed;
    t.tick();
    // On a porta row the track keeps its note and instrument; the new note changes just
    // note_period and the target. The instrument field counts from 0, hence first - 1.
    EXPECT_EQ(track(0).note, 48);
    EXPECT_EQ(track(0).instrument, first - 1);
    EXPECT_EQ(track(0).note_period, 4352);
    EXPECT_EQ(track(0).porta_target, 4352);
    EXPECT_EQ(track(0).porta_speed, 16);
    // The row tick sets the slide up but does not move the period yet.
    EXPECT_EQ(track(0).period, 4608);
    EXPECT_EQ(track(0).volume, 48) << "the instrument number restores the volume from the track's own sample";
    EXPECT_EQ(track(0).voice, &voice_pool[0]);
    // Speed 16 moves the period by 16 * 4 = 64 per tick. The fourth step lands on the target, and
    // the fifth tick shows that the slide stops there.
    const std::vector<int32_t> expected = {4544, 4480, 4416, 4352, 4352};
    for (size_t i = 0; i < expected.size(); ++i) {
        t.tick();
        EXPECT_EQ(track(0).period, expected[i]) << "tick " << i + 1;
        EXPECT_EQ(track(0).voice, &voice_pool[0]);
    }
    EXPECT_EQ(voice_pool[0].frequency, 10536);  // 8363 * 2^(256 / 768)
}

INSTANTIATE_TEST_SUITE_P(RowTick, PortaRow,
                         ::testing::Values(PortaCase{"Effect3", 0, 0x3, 0x10, 0},
                                           PortaCase{"Effect5", 0, 0x5, 0x00, 16},
                                           PortaCase{"VolumeColumnF1", 0xF1, 0, 0, 0}),
                         [](const ::testing::TestParamInfo<PortaCase>& case_info) { return case_info.param.name; });

TEST(RowTick, TonePortamentoSpeedIsRememberedForTheNextSlide) {
    TestSong t(1);
    const int ins = t.add_instrument();
    t.put(0, 0, 0, C4, (uint8_t)ins);
    t.put(0, 1, 0, E4, 0, 0, 0x3, 0x50);  // 320 per tick: passes 4352 on tick 1 and stops there
    t.put(0, 2, 0, C4, 0, 0, 0x3, 0x00);  // back toward 4608 with the remembered speed
    t.start();
    // Six ticks of row 0, then the row tick and first slide tick of row 1: 4608 - 320 would be
    // 4288, so the period is held at the target 4352.
    t.ticks(8);
    EXPECT_EQ(track(0).period, 4352);
    // Ends on the row tick of row 2, where the new target is set but nothing slides. The tick
    // after it would reach 4672 and is held at 4608.
    t.ticks(5);
    EXPECT_EQ(track(0).period, 4352);
    t.tick();
    EXPECT_EQ(track(0).period, 4608);
    EXPECT_EQ(track(0).voice, &voice_pool[0]);
}

TEST(RowTick, SampleOffsetWaitsInTheVoiceForTheNextNote) {
    struct Case {
        std::string name;
        uint32_t next_length;
        uint32_t start;
    };
    // Offset 0x10 means 0x10 * 256 = 4096 sample frames. That lies inside the sample of 20000 but
    // past the loop end of the one of 1000, which therefore starts at 0.
    for (const Case& c : {Case{"BelowLoopEnd", 20000, 0x1000}, Case{"BeyondNextSampleLoopEnd", 1000, 0}}) {
        TestSong t(1, true, 1);
        const int first = t.add_instrument();
        const int next = t.add_instrument(SampleDesc{.length = c.next_length, .loop_length = c.next_length});
        t.put(0, 0, 0, C4, (uint8_t)first);
        t.put(0, 1, 0, 0, 0, 0, 0x9, 0x10);
        t.put(0, 2, 0, D4, (uint8_t)next);
        t.start();
        t.ticks(2);
        // Row 1 has no note, so the sounding voice plays on and just stores the offset.
        EXPECT_EQ(voice_pool[0].start_offset, 0x1000u) << c.name;
        EXPECT_EQ(track(0).voice, &voice_pool[0]) << c.name;
        t.tick();
        // The next note takes the other voice of the pair, so the offset has to be handed over
        // from voice 0; the new voice ends up with none pending, and the note after it would start
        // normally.
        EXPECT_EQ(track(0).voice, &voice_pool[32]) << c.name;
        EXPECT_EQ(voice_pool[32].position, c.start) << c.name;
        EXPECT_EQ(voice_pool[32].start_offset, 0u) << c.name;
    }
}

TEST(RowTick, SampleOffsetBeyondTheNotesLoopEndRestartsTheSoundingVoice) {
    TestSong t(1, true, 1);
    const int first = t.add_instrument();
    const int short_one = t.add_instrument(SampleDesc{.length = 1000, .loop_length = 1000});
    t.put(0, 0, 0, C4, (uint8_t)first);
    t.put(0, 1, 0, D4, (uint8_t)short_one, 0, 0x9, 0x10);  // 4096 >= 1000
    t.put(0, 2, 0, 0, 0, 0, 0x9, 0x00);                    // memory 0x10 against the short sample again
    t.start();
    t.tick();
    // Puts the voice in the middle of a backward pass, so that a reset of position, fraction and
    // direction can each be seen.
    voice_pool[0].position = 5000;
    voice_pool[0].position_frac = 12345;
    voice_pool[0].direction = 2;  // turned backward by a ping-pong loop
    t.tick();
    EXPECT_EQ(voice_pool[0].direction, 1);
    EXPECT_EQ(track(0).voice, &voice_pool[0]);
    // The note of the short sample does not start: its offset lies past its loop end, and the
    // voice that is sounding goes back to the beginning of its own sample instead.
    EXPECT_EQ(voice_pool[0].sample, &t.sample(first));
    EXPECT_EQ(voice_pool[0].position, 0u);
    EXPECT_EQ(voice_pool[0].position_frac, 0u);
    EXPECT_EQ(voice_pool[32].sample, nullptr);
    EXPECT_EQ(track(0).offset_memory, 0x10);
    // Moved away from 0 again, so the next check can tell whether 900, which reuses the stored
    // 0x10, rewinds the voice a second time.
    voice_pool[0].position = 300;
    t.tick();
    EXPECT_EQ(voice_pool[0].position, 0u);
}

TEST(RowTick, SetVolumeIsNotLimitedTo64) {
    TestSong t(1);
    const int ins = t.add_instrument();
    t.put(0, 0, 0, C4, (uint8_t)ins, 0, 0xC, 0x50);
    t.start();
    t.tick();
    // 0x50 is 80 and is kept as it is; the voice gets 80 * 255 / 128 = 159, still within its 0 to
    // 255.
    EXPECT_EQ(track(0).volume, 80);
    EXPECT_EQ(voice_pool[0].volume, 159);
}

TEST(RowTick, NotesOutsideTheXmRangeAreNoNotes) {
    // None of these may disturb the sounding note. That includes the raw value 97: it does not
    // release the key here, while the KEY_OFF constant does.
    for (uint8_t note : {97, 98, 120, 254}) {
        TestSong t(1, true, 1);
        const int ins = t.add_instrument();
        t.put(0, 0, 0, C4, (uint8_t)ins);
        t.put(0, 1, 0, note, 0);
        t.start();
        t.ticks(2);
        EXPECT_EQ(track(0).note, 48) << (int)note;
        EXPECT_EQ(track(0).period, 4608) << (int)note;
        EXPECT_EQ(track(0).voice, &voice_pool[0]) << (int)note;
        EXPECT_EQ(track(0).key_off, 0) << (int)note;
    }
}

TEST(RowTick, MissingInstrumentsAndSlotsFallBackToTheEmptyRecords) {
    struct Case {
        std::string name;
        uint8_t instrument;
        uint8_t slot;
    };
    for (const Case& c : {Case{"InstrumentBeyondCount", 9, 0}, Case{"SlotAbove15", 1, 16}, Case{"UnusedSlot", 1, 5}}) {
        TestSong t(1);
        const int ins = t.add_instrument();
        // Maps all notes to the slot under test. The case with instrument 9 does not depend on it,
        // since that instrument is not found at all.
        for (uint8_t& s : t.instrument(ins).note_map) s = c.slot;
        t.put(0, 0, 0, C4, c.instrument);
        t.start();
        t.tick();
        // The voice gets the shared empty sample instead of a null pointer, and its volume of 0
        // keeps the track silent.
        EXPECT_EQ(voice_pool[0].sample, &empty_sample) << c.name;
        EXPECT_EQ(track(0).volume, 0) << c.name;
    }
}

// E5y gives the note beside it the finetune (y - 8) * 16 (linear period: 7680 - 64 * note - finetune / 2);
// the sample keeps its own finetune (20 here), which the next note without E5y plays with again.
TEST(RowTick, SetFinetuneAppliesToTheNoteBesideItOnly) {
    struct Case {
        uint8_t param;
        int32_t period;
    };
    // Worked through for 0x53: (3 - 8) * 16 = -80, and half of that subtracted makes the period 40
    // larger. 0x58 is the neutral value and hides the sample's own 20.
    for (const Case& c : {Case{0x58, 4608}, Case{0x50, 4608 + 64}, Case{0x53, 4608 + 40}, Case{0x5F, 4608 - 56}}) {
        SampleDesc desc;
        desc.finetune = 20;
        TestSong t(1, true, 1);
        const int ins = t.add_instrument(desc);
        t.put(0, 0, 0, C4, (uint8_t)ins, 0, 0xE, c.param);
        t.put(0, 1, 0, 0, 0, 0, 0xE, c.param);  // without a note: nothing changes
        t.put(0, 2, 0, C4, 0);
        t.put(0, 3, 0, C4, 40, 0, 0xE, c.param);  // instrument 40 does not exist
        t.start();
        t.tick();
        EXPECT_EQ(track(0).period, c.period) << std::hex << (int)c.param;
        t.tick();
        EXPECT_EQ(track(0).period, c.period) << std::hex << (int)c.param;
        t.tick();
        // The plain note is back at the sample's finetune: 4608 - 20 / 2 = 4598.
        EXPECT_EQ(track(0).period, 4598) << std::hex << (int)c.param;
        t.tick();
        EXPECT_EQ(t.sample(ins).finetune, 20) << std::hex << (int)c.param;
        // The empty record is shared by all missing instruments, so a finetune written into it
        // would leak into other notes and tests.
        EXPECT_EQ(empty_sample.finetune, 0) << std::hex << (int)c.param;
    }
}

// Two readings per byte, after the row tick and after the whole row, tell commands that act once
// from those that go on sliding.
struct VolumeColumnCase {
    uint8_t byte;
    int32_t volume_after_row_tick, volume_after_row;
    int32_t panning_after_row_tick, panning_after_row;
    int32_t voice_panning_after_row;
};

// Sample volume 32 and panning 128 (or 10 and 250 for the limit cases); the byte sits on row 1, speed 6.
TEST(RowTick, VolumeColumnOnTheRowTickAndTheLaterTicks) {
    // 0x65 slides on all six ticks: 32 - 5 = 27 after the row tick, 27 - 25 = 2 at the end of the
    // row. 0x85 acts once and stays at 27. 0x6F and 0x7F run into the limits 0 and 64. 0x51 to
    // 0x5F would be volumes above 64 and do nothing. 0xC4 sets panning 4 * 16 = 64.
    const std::vector<VolumeColumnCase> cases = {
        {0x00, 32, 32, 128, 128, 128}, {0x0F, 32, 32, 128, 128, 128}, {0x10, 0, 0, 128, 128, 128},
        {0x30, 32, 32, 128, 128, 128}, {0x50, 64, 64, 128, 128, 128}, {0x51, 32, 32, 128, 128, 128},
        {0x5F, 32, 32, 128, 128, 128}, {0x65, 27, 2, 128, 128, 128},  {0x6F, 17, 0, 128, 128, 128},
        {0x75, 37, 62, 128, 128, 128}, {0x7F, 47, 64, 128, 128, 128}, {0x85, 27, 27, 128, 128, 128},
        {0x95, 37, 37, 128, 128, 128}, {0x9F, 47, 47, 128, 128, 128}, {0xC4, 32, 32, 64, 64, 64},
        {0xCF, 32, 32, 240, 240, 240}, {0xD4, 32, 32, 124, 104, 104}, {0xE4, 32, 32, 132, 152, 152},
    };
    for (const VolumeColumnCase& c : cases) {
        TestSong t(1);
        const int ins = t.add_instrument(SampleDesc{.volume = 32, .panning = 128});
        t.put(0, 0, 0, C4, (uint8_t)ins);
        t.put(0, 1, 0, 0, 0, c.byte);
        t.start();
        // Row 0 and the row tick of row 1; the five ticks further down complete that row.
        t.ticks(7);
        EXPECT_EQ(track(0).volume, c.volume_after_row_tick) << std::hex << (int)c.byte;
        EXPECT_EQ(track(0).panning, c.panning_after_row_tick) << std::hex << (int)c.byte;
        EXPECT_EQ(voice_pool[0].volume, voice_volume_of(c.volume_after_row_tick)) << std::hex << (int)c.byte;
        t.ticks(5);
        EXPECT_EQ(track(0).volume, c.volume_after_row) << std::hex << (int)c.byte;
        EXPECT_EQ(track(0).panning, c.panning_after_row) << std::hex << (int)c.byte;
        EXPECT_EQ(voice_pool[0].panning, c.voice_panning_after_row) << std::hex << (int)c.byte;
    }
}

TEST(RowTick, VolumeColumnPanningSlidesLeaveTheRangeWhileTheVoiceStaysInIt) {
    struct Case {
        int32_t start;
        uint8_t byte;
        int32_t track_panning, voice_panning;
    };
    // Six ticks of 15 take the track from 10 to -80, and six of 4 from 250 to 274. The track keeps
    // the value as it is, and the limit is applied when it is passed to the voice.
    for (const Case& c : {Case{10, 0xDF, 10 - 90, 0}, Case{250, 0xE4, 250 + 24, 255}}) {
        TestSong t(1);
        const int ins = t.add_instrument(SampleDesc{.panning = c.start});
        t.put(0, 0, 0, C4, (uint8_t)ins, c.byte);
        t.start();
        t.ticks(6);
        EXPECT_EQ(track(0).panning, c.track_panning) << std::hex << (int)c.byte;
        EXPECT_EQ(voice_pool[0].panning, c.voice_panning) << std::hex << (int)c.byte;
    }
}

TEST(RowTick, VolumeColumnVibratoSetsSpeedAndDepthAndTheDepthVibratesOnLaterTicks) {
    TestSong t(1);
    const int ins = t.add_instrument();
    t.put(0, 0, 0, C4, (uint8_t)ins, 0xA8);
    t.put(0, 1, 0, 0, 0, 0xBF);
    t.put(0, 2, 0, 0, 0, 0xA0);
    t.start();
    t.tick();
    EXPECT_EQ(track(0).vibrato_speed, 8);
    t.ticks(6);
    EXPECT_EQ(track(0).vibrato_depth, 15);
    EXPECT_EQ(track(0).period_offset, 0) << "no vibrato on the row tick from the volume column";
    t.tick();
    // sine at phase 0 is 0; the phase then advances by 8: sine(8) = 181, 181 * 15 >> 5 = 84
    EXPECT_EQ(track(0).period_offset, 0);
    t.tick();
    // The offset is subtracted, so a positive sine makes the period smaller and the pitch higher.
    EXPECT_EQ(track(0).period_offset, -84);
    // The last three ticks of row 1 and the row tick of row 2, where A0 sets the speed to 0. A
    // zero here is a real value and does not mean that the old speed is kept.
    t.ticks(4);
    t.tick();
    EXPECT_EQ(track(0).vibrato_speed, 0);
}

}  // namespace
