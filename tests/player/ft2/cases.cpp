// The cases: each a module of a few rows whose level per row, or whose row order, changes when one thing
// FastTracker 2 does is done differently.
// SPDX-License-Identifier: Zlib
//
// Levels are RMS over both output channels, so a pitch or a panning is made audible as a level: two channels
// play the same tone, one of them changed by the effect under test, and their sum is loud while they stay in
// phase and quieter as they drift apart or are panned apart.
#include "tests/player/ft2/cases.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "player/xm_format.h"

namespace ft2check {

namespace {

using namespace qxm;

// The file's key-off note (the loader maps it to NOTE_KEY_OFF).
constexpr uint8_t key_off = 97;
constexpr uint8_t C4 = 49;
constexpr uint8_t D4 = 51;
constexpr uint8_t C5 = 61;
constexpr uint8_t A7 = 94;
constexpr size_t ft2_name_length = 20;
constexpr uint16_t max_speed = 31;    // ticks per row that Fxx can set
constexpr uint8_t E_GLISSANDO = 0x3;  // E3x: tone portamento by semitones while x is 1

// Pattern cells: an E command with its value, a volume-column byte that sets a volume, a volume-column
// command with its value.
constexpr uint8_t ex(uint8_t command, uint8_t value) { return static_cast<uint8_t>(command << 4 | value); }
constexpr uint8_t vol(uint8_t volume) { return static_cast<uint8_t>(VOL_SET_BASE + volume); }
constexpr uint8_t volcmd(uint8_t command, uint8_t value) { return static_cast<uint8_t>(command << 4 | value); }

// One period of a sine of `frames` frames and peak `amplitude` (8-bit sample values).
std::vector<int16_t> sine(int frames, int amplitude) {
    std::vector<int16_t> v;
    for (int i = 0; i < frames; ++i)
        v.push_back(static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * i / frames))));
    return v;
}

// A steady tone: a 64-frame sine, looped, so every tick of a held note has the same level.
xm::Sample tone(int amplitude = 100) {
    xm::Sample s = xm::Sample::make8(sine(64, amplitude));
    s.loop = xm::Loop::forward;
    s.loop_length = 64;
    return s;
}

// A one-shot tone of `periods` sine periods: it ends after periods * 64 frames of the sample.
xm::Sample one_shot(int periods) {
    std::vector<int16_t> v;
    for (int p = 0; p < periods; ++p) {
        const std::vector<int16_t> one = sine(64, 100);
        v.insert(v.end(), one.begin(), one.end());
    }
    return xm::Sample::make8(v);
}

xm::Instrument instrument_of(xm::Sample sample) {
    xm::Instrument ins;
    ins.samples.push_back(std::move(sample));
    return ins;
}

// A module of `channels` channels, one pattern of `rows` rows played once, speed 6 at 125 BPM (a tick is
// 882 frames at 44100 Hz, a row 120 ms), and instrument 1 a steady tone.
xm::Module song(int channels = 1, int rows = 16) {
    xm::Module m;
    // FT2 pads the name with blanks; libopenmpt takes a name with a zero byte for another tracker's file and
    // then leaves FT2's mixing levels and pan law out.
    m.name = std::string(ft2_name_length, ' ');
    m.channels = static_cast<uint16_t>(channels);
    m.orders = {0};
    m.patterns.push_back(xm::Pattern(rows));
    m.instruments.push_back(instrument_of(tone()));
    return m;
}

xm::Cell& at(xm::Module& m, int row, int channel, int pattern = 0) {
    return m.patterns[static_cast<size_t>(pattern)].at(row, channel);
}

// An instrument whose volume envelope holds 64 at its sustain point and falls to 0 in 2 ticks on release.
xm::Instrument sustained() {
    xm::Instrument ins = instrument_of(tone());
    ins.volume_envelope.points = {{0, 64}, {2, 64}, {4, 0}};
    ins.volume_envelope.sustain = 1;
    ins.volume_envelope.flags = ENVELOPE_ON | ENVELOPE_SUSTAIN;
    return ins;
}

// An instrument whose volume envelope falls from 64 to 0 over `ticks` ticks, without sustain.
xm::Instrument decaying(uint16_t ticks) {
    xm::Instrument ins = instrument_of(tone());
    ins.volume_envelope.points = {{0, 64}, {ticks, 0}};
    ins.volume_envelope.flags = ENVELOPE_ON;
    return ins;
}

// ---- Kxx, key-off and fade-out

// Without a volume envelope a key-off silences the note: K03 on row 0 and K02 on row 6 keep 3 and 2 ticks.
xm::Module key_off_on_tick() {
    xm::Module m = song();
    at(m, 0, 0) = {C4, 1, 0, FX_K, 3};
    at(m, 4, 0) = {C4, 1, 0, 0, 0};
    at(m, 6, 0) = {0, 0, 0, FX_K, 2};
    return m;
}

// K06 at speed 6 and K20 never come, so the note sounds on; released on tick 0 it would be silent.
xm::Module key_off_past_speed() {
    xm::Module m = song();
    at(m, 0, 0) = {C4, 1, 0, FX_K, 6};
    at(m, 4, 0) = {0, 0, 0, FX_K, 0x20};
    return m;
}

// K00 releases row 0's note at once and D-4 (at volume 16) never starts.
xm::Module key_off_k00_with_note() {
    xm::Module m = song();
    m.instruments[0] = sustained();
    at(m, 0, 0) = {C4, 1, 0, 0, 0};
    at(m, 4, 0) = {D4, 1, vol(16), FX_K, 0};
    return m;
}

// Row 8's instrument number alone brings the released note back to its sustain level.
xm::Module instrument_after_key_off() {
    xm::Module m = song();
    m.instruments[0] = sustained();
    at(m, 0, 0) = {C4, 1, 0, 0, 0};
    at(m, 4, 0) = {key_off, 0, 0, 0, 0};
    at(m, 8, 0) = {0, 1, 0, 0, 0};
    return m;
}

// Row 4's K00 with an instrument number releases the note (its envelope falls to 0 in 2 ticks) but does not
// restart the envelope as the number alone does (row 8 brings the note back). The note keeps its sample's
// volume: FT2 also resets the volume here, which libopenmpt does not.
xm::Module key_off_k00_with_instrument() {
    xm::Module m = song();
    m.instruments[0] = sustained();
    at(m, 0, 0) = {C4, 1, 0, 0, 0};
    at(m, 4, 0) = {0, 1, 0, FX_K, 0};
    at(m, 8, 0) = {0, 1, 0, 0, 0};
    return m;
}

// After the key-off on row 2 the envelope goes on falling while the fade-out (0x400 a tick) lowers it.
xm::Module fade_out() {
    xm::Module m = song();
    m.instruments[0] = sustained();
    m.instruments[0].volume_envelope.points = {{0, 64}, {2, 64}, {40, 32}};
    m.instruments[0].fadeout = 0x400;
    at(m, 0, 0) = {C4, 1, 0, 0, 0};
    at(m, 2, 0) = {key_off, 0, 0, 0, 0};
    return m;
}

// ---- EDx note delay

// Row 4's delayed C-4 without an instrument plays at row 0's volume 16, not the sample's 64.
xm::Module delay_keeps_volume() {
    xm::Module m = song();
    at(m, 0, 0) = {C4, 1, vol(16), 0, 0};
    at(m, 4, 0) = {C4, 0, 0, FX_EXTENDED, ex(E_NOTE_DELAY, 2)};
    return m;
}

// ED8 at speed 6 never fires, although EE1 makes the row 12 ticks long: the song stays silent.
xm::Module delay_past_speed_in_pattern_delay() {
    xm::Module m = song(2);
    at(m, 0, 0) = {C4, 1, 0, FX_EXTENDED, ex(E_NOTE_DELAY, 8)};
    at(m, 0, 1) = {0, 0, 0, FX_EXTENDED, ex(E_PATTERN_DELAY, 1)};
    return m;
}

// Each of EE3's four passes over row 0 starts the decaying note again on its tick 3.
xm::Module delay_repeats_in_pattern_delay() {
    xm::Module m = song(2);
    m.instruments[0] = decaying(8);
    at(m, 0, 0) = {C4, 1, 0, FX_EXTENDED, ex(E_NOTE_DELAY, 3)};
    at(m, 0, 1) = {0, 0, 0, FX_EXTENDED, ex(E_PATTERN_DELAY, 3)};
    return m;
}

// A key-off delayed by ED2 restarts the decaying envelope instead of releasing the note.
xm::Module delay_with_key_off() {
    xm::Module m = song();
    m.instruments[0] = decaying(30);
    at(m, 0, 0) = {C4, 1, 0, 0, 0};
    at(m, 4, 0) = {key_off, 0, 0, FX_EXTENDED, ex(E_NOTE_DELAY, 2)};
    return m;
}

// ED0 is no delay: each C-4 with ED0 sounds from its row's first tick.
xm::Module delay_zero() {
    xm::Module m = song();
    m.instruments[0] = decaying(18);
    at(m, 0, 0) = {C4, 1, 0, FX_EXTENDED, ex(E_NOTE_DELAY, 0)};
    at(m, 8, 0) = {C4, 1, 0, FX_EXTENDED, ex(E_NOTE_DELAY, 0)};
    return m;
}

// Row 4's fine volume slide down by 15 stands beside a delayed note and is skipped (the note keeps volume 32);
// on row 8, without a delay, it lowers the volume to 17.
xm::Module delay_skips_volume_column() {
    xm::Module m = song();
    at(m, 0, 0) = {C4, 1, vol(32), 0, 0};
    at(m, 4, 0) = {C4, 0, volcmd(VOL_FINE_DOWN, 15), FX_EXTENDED, ex(E_NOTE_DELAY, 2)};
    at(m, 8, 0) = {0, 0, volcmd(VOL_FINE_DOWN, 15), 0, 0};
    return m;
}

// ---- Envelopes

// The envelope holds 64 for two ticks and drops to 0 on the third: each note sounds 2 of its row's 6 ticks.
xm::Module envelope_advances_first() {
    xm::Module m = song();
    m.instruments[0].volume_envelope.points = {{0, 64}, {1, 64}, {2, 0}, {60, 0}};
    m.instruments[0].volume_envelope.flags = ENVELOPE_ON;
    at(m, 0, 0) = {C4, 1, 0, 0, 0};
    at(m, 4, 0) = {C4, 1, 0, 0, 0};
    return m;
}

// The envelope falls, rises and falls again over 36 ticks; L12 and L30 move its position.
xm::Module envelope_position_lxx() {
    xm::Module m = song();
    m.instruments[0].volume_envelope.points = {{0, 64}, {12, 0}, {24, 64}, {36, 0}};
    m.instruments[0].volume_envelope.flags = ENVELOPE_ON;
    at(m, 0, 0) = {C4, 1, 0, 0, 0};
    at(m, 4, 0) = {0, 0, 0, FX_L, 12};
    at(m, 8, 0) = {0, 0, 0, FX_L, 30};
    return m;
}

// An instrument held at volume 64 by a flat volume envelope (with the sustain flag when asked), whose panning
// envelope goes from hard left (tick 0) to hard right (tick 8), then back to hard left (tick 16).
xm::Instrument panning_sweep(bool volume_sustain) {
    xm::Instrument ins = instrument_of(tone());
    ins.volume_envelope.points = {{0, 64}, {100, 64}};
    ins.volume_envelope.flags = volume_sustain ? (ENVELOPE_ON | ENVELOPE_SUSTAIN) : ENVELOPE_ON;
    ins.panning_envelope.points = {{0, 0}, {8, 64}, {16, 0}};
    ins.panning_envelope.flags = ENVELOPE_ON;
    return ins;
}

// Track 0 is hard right; track 1's panning envelope reaches hard right at tick 8 and stops at its sustain
// point. FT2 keeps it there after the key-off on row 4 (released, it would go back to hard left).
xm::Module panning_sustain() {
    xm::Module m = song(2);
    m.instruments.push_back(panning_sweep(false));
    m.instruments[1].volume_envelope.sustain = 0;
    m.instruments[1].volume_envelope.flags = ENVELOPE_ON | ENVELOPE_SUSTAIN;
    m.instruments[1].panning_envelope.sustain = 1;
    m.instruments[1].panning_envelope.flags = ENVELOPE_ON | ENVELOPE_SUSTAIN;
    at(m, 0, 0) = {C4, 1, 0, FX_PANNING, 0xFF};
    at(m, 0, 1) = {C4, 2, 0, 0, 0};
    at(m, 4, 1) = {key_off, 0, 0, 0, 0};
    return m;
}

// Track 0 is hard right; L04 on row 2 would move track 1's panning envelope back to hard left, but the
// volume envelope of instrument 2 has no sustain flag (instrument 3's has, on its last point).
xm::Module envelope_position_panning() {
    xm::Module m = song(3);
    m.instruments.push_back(panning_sweep(false));
    m.instruments.push_back(panning_sweep(true));
    m.instruments[2].volume_envelope.sustain = 1;
    at(m, 0, 0) = {C4, 1, 0, FX_PANNING, 0xFF};
    at(m, 0, 1) = {C4, 2, 0, 0, 0};
    at(m, 2, 1) = {0, 0, 0, FX_L, 4};
    at(m, 8, 1) = {C4, 3, 0, 0, 0};
    at(m, 10, 1) = {0, 0, 0, FX_L, 4};
    return m;
}

// Row 4's tone portamento carries an instrument number: the decaying envelope starts again from 64 while the
// pitch slides on.
xm::Module envelope_porta_instrument() {
    xm::Module m = song();
    m.instruments[0] = decaying(24);
    at(m, 0, 0) = {C4, 1, 0, 0, 0};
    at(m, 4, 0) = {D4, 1, 0, FX_TONE_PORTA, 0x08};
    return m;
}

// Row 8's instrument 2 alone (a short one-shot tone at sample volume 16) after row 0's note of instrument 1
// (volume 64, set to 32 on row 4): FT2 resets the volume to the playing sample's 64 and keeps playing that
// sample; row 12's note without an instrument then switches to instrument 2's sample, which ends in row 14.
xm::Module lone_instrument_change() {
    xm::Module m = song();
    xm::Sample quiet = one_shot(40);
    quiet.volume = 16;
    m.instruments.push_back(instrument_of(quiet));
    at(m, 0, 0) = {C4, 1, 0, 0, 0};
    at(m, 4, 0) = {0, 0, vol(32), 0, 0};
    at(m, 8, 0) = {0, 2, 0, 0, 0};
    at(m, 12, 0) = {C4, 0, 0, 0, 0};
    return m;
}

// ---- Invalid instrument, note range

// Instrument 5 does not exist: beside a note (row 4) it silences the track; alone (row 12) it is ignored.
xm::Module invalid_instrument() {
    xm::Module m = song();
    at(m, 0, 0) = {C4, 1, 0, 0, 0};
    at(m, 4, 0) = {C4, 5, 0, 0, 0};
    at(m, 8, 0) = {C4, 1, 0, 0, 0};
    at(m, 12, 0) = {0, 5, 0, 0, 0};
    return m;
}

// Row 8's instrument 5 (there is none) alone after row 4's key-off: FT2 restarts the envelope of the
// instrument that plays and clears its release, as a valid number alone does, so the note sounds again.
xm::Module invalid_instrument_after_key_off() {
    xm::Module m = song();
    m.instruments[0] = sustained();
    at(m, 0, 0) = {C4, 1, 0, 0, 0};
    at(m, 4, 0) = {key_off, 0, 0, 0, 0};
    at(m, 8, 0) = {0, 5, 0, 0, 0};
    return m;
}

// Row 4's note with instrument 2 (relative note +36) is above B-7: it is dropped and row 0's tone goes on.
xm::Module note_out_of_range() {
    xm::Module m = song();
    m.instruments.push_back(instrument_of(one_shot(4)));
    m.instruments[1].samples[0].relative_note = 36;
    at(m, 0, 0) = {C4, 1, 0, 0, 0};
    at(m, 4, 0) = {C5 + 24, 2, 0, 0, 0};
    return m;
}

// ---- Tremor

xm::Module tremor() {
    // At 3 ticks a row, on 2 and off 2 ticks, the tremor's phase shows in every row's level.
    xm::Module m = song();
    m.default_speed = 3;
    at(m, 0, 0) = {C4, 1, 0, FX_T, 0x11};
    for (int row = 1; row < 8; ++row) at(m, row, 0) = {0, 0, 0, FX_T, 0};
    at(m, 8, 0) = {0, 0, vol(64), FX_T, 0x11};
    for (int row = 9; row < 16; ++row) at(m, row, 0) = {0, 0, 0, FX_T, 0};
    return m;
}

// At 3 ticks a row, on 2 and off 2 ticks; row 5's instrument number alone restores the volume and restarts the
// tremor's count.
xm::Module tremor_instrument() {
    xm::Module m = song();
    m.default_speed = 3;
    at(m, 0, 0) = {C4, 1, 0, FX_T, 0x11};
    for (int row = 1; row < 12; ++row) at(m, row, 0) = {0, static_cast<uint8_t>(row == 5 ? 1 : 0), 0, FX_T, 0};
    return m;
}

// ---- Retrigger

// Row 8's E90 restarts the one-shot note that ended on row 5.
xm::Module retrigger_e90() {
    xm::Module m = song();
    m.instruments[0] = instrument_of(one_shot(80));
    at(m, 0, 0) = {C4, 1, 0, 0, 0};
    at(m, 8, 0) = {0, 0, 0, FX_EXTENDED, ex(E_RETRIGGER, 0)};
    return m;
}

// A short one-shot sample retriggered every 3, then 4 ticks, with a volume beside the first R03.
xm::Module retrigger_rxy() {
    xm::Module m = song();
    m.instruments[0] = instrument_of(one_shot(5));
    at(m, 0, 0) = {C4, 1, vol(48), FX_R, 0x03};
    for (int row = 1; row < 4; ++row) at(m, row, 0) = {0, 0, 0, FX_R, 0x03};
    at(m, 4, 0) = {C4, 1, 0, FX_R, 0x04};
    for (int row = 5; row < 8; ++row) at(m, row, 0) = {0, 0, 0, FX_R, 0x04};
    return m;
}

// R42 on every row, from a note with its instrument: a retrigger every 2 ticks, each 8 quieter than the last,
// so which ticks retrigger shows in every row's level.
xm::Module retrigger_rxy_run() {
    xm::Module m = song();
    m.instruments[0] = instrument_of(one_shot(5));
    at(m, 0, 0) = {C4, 1, 0, FX_R, 0x42};
    for (int row = 1; row < 8; ++row) at(m, row, 0) = {0, 0, 0, FX_R, 0x42};
    return m;
}

// ---- Vibrato, tremolo

// Track 0 vibrates with the sine, track 1 with the ramp down, both 448 (speed 4, depth 8); their sum shows
// which way the ramp goes.
xm::Module vibrato_ramp_down() {
    xm::Module m = song(2);
    at(m, 0, 0) = {C4, 1, 0, FX_VIBRATO, 0x48};
    at(m, 0, 1) = {C4, 1, 0, FX_EXTENDED, ex(E_VIBRATO_WAVEFORM, 1)};
    for (int row = 1; row < 16; ++row) {
        at(m, row, 0) = {0, 0, 0, FX_VIBRATO, 0x48};
        at(m, row, 1) = {0, 0, 0, FX_VIBRATO, 0x48};
    }
    return m;
}

// Track 0 vibrates with the sine, track 1 with the square (E42), both 448; their sum shows the square's depth
// and phase.
xm::Module vibrato_square() {
    xm::Module m = song(2);
    at(m, 0, 0) = {C4, 1, 0, FX_VIBRATO, 0x48};
    at(m, 0, 1) = {C4, 1, 0, FX_EXTENDED, ex(E_VIBRATO_WAVEFORM, 2)};
    for (int row = 1; row < 16; ++row) {
        at(m, row, 0) = {0, 0, 0, FX_VIBRATO, 0x48};
        at(m, row, 1) = {0, 0, 0, FX_VIBRATO, 0x48};
    }
    return m;
}

// Track 1 has the volume column's vibrato beside 4xx, track 0 4xx alone.
xm::Module vibrato_both_columns() {
    xm::Module m = song(2);
    at(m, 0, 0) = {C4, 1, 0, 0, 0};
    at(m, 0, 1) = {C4, 1, 0, 0, 0};
    for (int row = 1; row < 16; ++row) {
        at(m, row, 0) = {0, 0, 0, FX_VIBRATO, 0x44};
        at(m, row, 1) = {0, 0, volcmd(VOL_VIBRATO, 4), FX_VIBRATO, 0x44};
    }
    return m;
}

// E71 selects the ramp-down tremolo, run by 7xx on rows 1 to 15.
xm::Module tremolo_ramp_down() {
    xm::Module m = song();
    at(m, 0, 0) = {C4, 1, 0, FX_EXTENDED, ex(E_TREMOLO_WAVEFORM, 1)};
    for (int row = 1; row < 16; ++row) at(m, row, 0) = {0, 0, 0, FX_TREMOLO, 0x4F};
    return m;
}

// ---- Arpeggio

xm::Module arpeggio_long_rows() {
    // A one-shot tone under 0xC0 arpeggio at 31 ticks a row: FT2 plays ticks 1 to 15 at the base note (its
    // table is read past its 16 entries), so the sample lasts into row 1; played as tick % 3 from tick 1 on,
    // twice as many ticks go an octave up and the sample ends 5 ticks earlier.
    xm::Module m = song(1, 4);
    m.default_speed = max_speed;
    m.instruments[0] = instrument_of(one_shot(110));
    at(m, 0, 0) = {C4, 1, 0, FX_ARPEGGIO, 0xC0};
    return m;
}

// A one-shot tone at A-7 under 0C0 arpeggio: the octave up is B-7 at most, so the sample lasts about as long as
// under 020 (the note a tone up; 0.2 dB apart on row 1); an octave up it would end earlier (4 dB on row 1).
xm::Module arpeggio_clamp() {
    xm::Module m = song(1, 8);
    m.instruments[0] = instrument_of(one_shot(400));
    at(m, 0, 0) = {A7, 1, 0, FX_ARPEGGIO, 0xC0};
    for (int row = 1; row < 8; ++row) at(m, row, 0) = {0, 0, 0, FX_ARPEGGIO, 0xC0};
    return m;
}

// Track 1's E14 leaves C-4 a quarter of a semitone higher; its arpeggio 070 then plays the fifth and the base
// note from the semitone nearest (C-4), as track 0's does, so on those ticks the two play the same pitch. Counted
// from the slid pitch, or from the semitone above (C#4), those ticks would be off and the tracks would beat.
xm::Module arpeggio_rounded_base() {
    xm::Module m = song(2);
    at(m, 0, 0) = {C4, 1, 0, 0, 0};
    at(m, 0, 1) = {C4, 1, 0, 0, 0};
    at(m, 1, 1) = {0, 0, 0, FX_EXTENDED, ex(E_FINE_PORTA_UP, 4)};
    for (int row = 2; row < 16; ++row) {
        at(m, row, 0) = {0, 0, 0, FX_ARPEGGIO, 0x70};
        at(m, row, 1) = {0, 0, 0, FX_ARPEGGIO, 0x70};
    }
    return m;
}

// ---- Portamento

xm::Module offset_beside_porta() {
    xm::Module m = song();
    // Applied, the offset would leave 1024 frames of a sample that otherwise lasts the whole song.
    m.instruments[0] = instrument_of(one_shot(400));
    at(m, 0, 0) = {C4, 1, 0, 0, 0};
    at(m, 4, 0) = {D4, 0, volcmd(VOL_TONE_PORTA, 8), FX_SAMPLE_OFFSET, 0x60};
    return m;
}

// Track 1 has the volume column's tone portamento beside 3xx, track 0 3xx alone: track 1 reaches C-5 first.
xm::Module porta_both_columns() {
    xm::Module m = song(2);
    at(m, 0, 0) = {C4, 1, 0, 0, 0};
    at(m, 0, 1) = {C4, 1, 0, 0, 0};
    at(m, 1, 0) = {C5, 0, 0, FX_TONE_PORTA, 0x04};
    at(m, 1, 1) = {C5, 0, volcmd(VOL_TONE_PORTA, 1), FX_TONE_PORTA, 0x04};
    for (int row = 2; row < 16; ++row) {
        at(m, row, 0) = {0, 0, 0, FX_TONE_PORTA, 0};
        at(m, row, 1) = {0, 0, volcmd(VOL_TONE_PORTA, 1), FX_TONE_PORTA, 0};
    }
    return m;
}

// Row 4's note delayed by ED3 stands beside 3xx: track 1 slides with the parameter of row 2's 305, not
// with row 4's 3FF; track 0 plays the same slide without the delay.
xm::Module delay_with_porta() {
    xm::Module m = song(2);
    at(m, 0, 0) = {C4, 1, 0, 0, 0};
    at(m, 0, 1) = {C4, 1, 0, 0, 0};
    at(m, 2, 0) = {C4 + 2, 0, 0, FX_TONE_PORTA, 0x05};
    at(m, 2, 1) = {C4 + 2, 0, 0, FX_TONE_PORTA, 0x05};
    at(m, 4, 0) = {C4 + 7, 0, 0, FX_TONE_PORTA, 0};
    at(m, 4, 1) = {C4 + 7, 0, volcmd(VOL_TONE_PORTA, 0), FX_EXTENDED, ex(E_NOTE_DELAY, 3)};
    for (int row = 5; row < 12; ++row) {
        at(m, row, 0) = {0, 0, 0, FX_TONE_PORTA, 0};
        at(m, row, 1) = {0, 0, 0, FX_TONE_PORTA, 0};
    }
    return m;
}

// Row 1's fast portamento reaches C-5 on its first tick, which leaves its stored direction at "to a higher
// period". Row 2's 230 takes the pitch 15 semitones below C-5; row 3's 301 then goes on the stored way, past
// the target, and is back at C-5 at once, where the one-shot tone ends in row 10. Sliding back towards C-5 by 4
// a tick instead, it would stay low (and the tone sound on) for the rest of the song.
xm::Module porta_direction_stored() {
    xm::Module m = song();
    m.instruments[0] = instrument_of(one_shot(300));
    at(m, 0, 0) = {C4, 1, 0, 0, 0};
    at(m, 1, 0) = {C5, 0, 0, FX_TONE_PORTA, 0xFF};
    at(m, 2, 0) = {0, 0, 0, FX_PORTA_DOWN, 0x30};
    at(m, 3, 0) = {0, 0, 0, FX_TONE_PORTA, 0x01};
    for (int row = 4; row < 16; ++row) at(m, row, 0) = {0, 0, 0, FX_TONE_PORTA, 0};
    return m;
}

// Track 1 slides from C-4 towards C-5 by 301 with E31 (glissando): its pitch moves in whole semitones, so
// it holds C-4, in phase with track 0, for the first ticks of the slide; slid smoothly, the two drift apart
// at once.
xm::Module glissando() {
    xm::Module m = song(2);
    at(m, 0, 0) = {C4, 1, 0, 0, 0};
    at(m, 0, 1) = {C4, 1, 0, FX_EXTENDED, ex(E_GLISSANDO, 1)};
    at(m, 1, 1) = {C5, 0, 0, FX_TONE_PORTA, 0x01};
    for (int row = 2; row < 8; ++row) at(m, row, 1) = {0, 0, 0, FX_TONE_PORTA, 0};
    return m;
}

// 2FF on rows 1 to 3 raises the linear period by 1020 a tick, past the lowest octave (9216), where the octave
// of the period-to-rate conversion wraps: the one-shot tone all but stops. Without the wrap it would go on at
// a low pitch.
xm::Module period_wrap() {
    xm::Module m = song();
    m.instruments[0] = instrument_of(one_shot(400));
    at(m, 0, 0) = {C4, 1, 0, 0, 0};
    for (int row = 1; row < 4; ++row) at(m, row, 0) = {0, 0, 0, FX_PORTA_DOWN, 0xFF};
    return m;
}

// ---- Pattern loop and jumps

// Rows 2 and 3 of pattern 0 loop once; pattern 1 then starts at row 2, its rows louder and louder.
xm::Module loop_sets_next_pattern_row() {
    xm::Module m = song(1, 8);
    m.orders = {0, 1};
    m.patterns.push_back(xm::Pattern(8));
    at(m, 0, 0) = {C4, 1, 0, 0, 0};
    at(m, 2, 0) = {0, 0, 0, FX_EXTENDED, ex(E_PATTERN_LOOP, 0)};
    at(m, 3, 0) = {0, 0, 0, FX_EXTENDED, ex(E_PATTERN_LOOP, 1)};
    for (int row = 0; row < 8; ++row) at(m, row, 0, 1) = {0, 0, vol(static_cast<uint8_t>(8 * row + 8)), 0, 0};
    return m;
}

// EE3 on track 0 and EE1 on track 1: row 0 lasts 2 rows; row 1 turns the volume down.
xm::Module pattern_delay_rightmost() {
    xm::Module m = song(2);
    at(m, 0, 0) = {C4, 1, 0, FX_EXTENDED, ex(E_PATTERN_DELAY, 3)};
    at(m, 0, 1) = {0, 0, 0, FX_EXTENDED, ex(E_PATTERN_DELAY, 1)};
    at(m, 1, 0) = {0, 0, vol(32), 0, 0};
    return m;
}

// ---- Sample offset

// 9020 on row 0 plays the second half of a 16384-frame sample; 9050 on row 8 (20480) is past its end.
xm::Module offset_past_end() {
    xm::Module m = song();
    m.instruments[0] = instrument_of(one_shot(256));
    at(m, 0, 0) = {C4, 1, 0, FX_SAMPLE_OFFSET, 0x20};
    at(m, 8, 0) = {C4, 1, 0, FX_SAMPLE_OFFSET, 0x50};
    return m;
}

xm::Module offset_memory() {
    xm::Module m = song();
    m.instruments[0] = instrument_of(one_shot(256));
    // Row 4's 9xx stands beside a portamento, is not applied and leaves the memory at row 0's 0x20: row 8 plays
    // from there (about 8 rows), not from 0x50 (past the end: cut) nor from the start.
    at(m, 0, 0) = {C4, 1, 0, FX_SAMPLE_OFFSET, 0x20};
    at(m, 4, 0) = {C4, 0, volcmd(VOL_TONE_PORTA, 8), FX_SAMPLE_OFFSET, 0x50};
    at(m, 8, 0) = {C4, 1, 0, FX_SAMPLE_OFFSET, 0};
    return m;
}

// ---- Panning

// Hard left, centre, then 0x40: with FT2's square-root pan law one track's level is the same at every panning.
xm::Module pan_law() {
    xm::Module m = song();
    at(m, 0, 0) = {C4, 1, 0, FX_PANNING, 0x00};
    at(m, 4, 0) = {0, 0, 0, FX_PANNING, 0x80};
    at(m, 8, 0) = {0, 0, 0, FX_PANNING, 0x40};
    return m;
}

// Track 0 is hard right, track 1 centre; row 4's volume-column pan slide left by 0 moves track 1 hard left.
xm::Module pan_slide_left_by_zero() {
    xm::Module m = song(2);
    at(m, 0, 0) = {C4, 1, 0, FX_PANNING, 0xFF};
    at(m, 0, 1) = {C4, 1, 0, FX_PANNING, 0x80};
    at(m, 4, 1) = {0, 0, volcmd(VOL_PAN_SLIDE_LEFT, 0), 0, 0};
    return m;
}

// ---- Memories

// From volume 32: EBF (down 15), then EA0 and EB0 repeat each their own last value (0 and 15).
xm::Module fine_volume_memories() {
    xm::Module m = song();
    at(m, 0, 0) = {C4, 1, vol(32), 0, 0};
    at(m, 2, 0) = {0, 0, 0, FX_EXTENDED, ex(E_FINE_VOLUME_DOWN, 15)};
    at(m, 4, 0) = {0, 0, 0, FX_EXTENDED, ex(E_FINE_VOLUME_UP, 0)};
    at(m, 6, 0) = {0, 0, 0, FX_EXTENDED, ex(E_FINE_VOLUME_DOWN, 0)};
    return m;
}

// ---- Global volume

// At speed 2, G04 on track 1 and G40 on row 8 reach track 0 (left of them): in FT2 a tick later, in libopenmpt on
// their own tick, within about 1 ms.
xm::Module global_volume_next_tick() {
    xm::Module m = song(2);
    m.default_speed = 2;
    at(m, 0, 0) = {C4, 1, 0, 0, 0};
    at(m, 4, 1) = {0, 0, 0, FX_G, 4};
    at(m, 8, 1) = {0, 0, 0, FX_G, 64};
    return m;
}

// ---- Mixer

xm::Module ping_pong_length() {
    // Track 0 plays the ping-pong loop of the rising half of a sine (its lowest to its highest value, 33
    // frames); track 1 plays the same sound as a forward loop of that half followed by its mirror image, both
    // ends played twice (66 frames), as the ping-pong loop turns. The two stay in phase only if the ping-pong
    // loop is exactly that long.
    xm::Module m = song(2);
    const std::vector<int16_t> whole = sine(64, 100);
    std::vector<int16_t> half(whole.begin() + 48, whole.end());
    half.insert(half.end(), whole.begin(), whole.begin() + 17);
    std::vector<int16_t> unrolled(half);
    unrolled.insert(unrolled.end(), half.rbegin(), half.rend());
    xm::Sample pingpong = xm::Sample::make8(half);
    pingpong.loop = xm::Loop::ping_pong;
    pingpong.loop_length = static_cast<uint32_t>(half.size());
    xm::Sample forward = xm::Sample::make8(unrolled);
    forward.loop = xm::Loop::forward;
    forward.loop_length = static_cast<uint32_t>(unrolled.size());
    m.instruments[0] = instrument_of(pingpong);
    m.instruments.push_back(instrument_of(forward));
    at(m, 0, 0) = {C4, 1, 0, 0, 0};
    at(m, 0, 1) = {C4, 2, 0, 0, 0};
    return m;
}

// ---- Quiet notes: FT2's final volume keeps more precision than 0..127 per side

// Notes at volume 64, 4, 3, 2 and 1, three rows each.
xm::Module quiet_volumes() {
    xm::Module m = song();
    const uint8_t volumes[] = {64, 4, 3, 2, 1};
    for (int i = 0; i < 5; ++i) at(m, 3 * i, 0) = {C4, 1, vol(volumes[i]), 0, 0};
    return m;
}

// An envelope held at 5 under volumes 64, 0x1C and 10.
xm::Module quiet_echo() {
    xm::Module m = song();
    m.instruments[0].volume_envelope.points = {{0, 5}, {10, 5}};
    m.instruments[0].volume_envelope.flags = ENVELOPE_ON;
    at(m, 0, 0) = {C4, 1, vol(64), 0, 0};
    at(m, 4, 0) = {C4, 1, vol(0x1C), 0, 0};
    at(m, 8, 0) = {C4, 1, vol(10), 0, 0};
    return m;
}

// From volume 0, A10 and the volume column's slide up by 1 raise the volume a step a tick.
xm::Module fade_in_from_zero() {
    xm::Module m = song();
    at(m, 0, 0) = {C4, 1, vol(0), FX_VOLUME_SLIDE, 0x10};
    for (int row = 1; row < 4; ++row) at(m, row, 0) = {0, 0, 0, FX_VOLUME_SLIDE, 0x10};
    at(m, 4, 0) = {0, 0, volcmd(VOL_SLIDE_UP, 1), 0, 0};
    at(m, 5, 0) = {0, 0, volcmd(VOL_SLIDE_UP, 1), 0, 0};
    return m;
}

// ---- E5x finetune

xm::Module finetune_e5x() {
    // Tracks 0 and 1 play the same tone from two instruments with the same sample; track 1's E5x detunes it
    // for its note only, so the two beat while it sounds and are in phase again from the next note.
    xm::Module m = song(2);
    m.instruments.push_back(instrument_of(tone()));
    at(m, 0, 0) = {C4, 1, 0, 0, 0};
    at(m, 0, 1) = {C4, 2, 0, FX_EXTENDED, ex(E_FINETUNE, 0)};
    at(m, 4, 1) = {0, 0, 0, FX_EXTENDED, ex(E_FINETUNE, 15)};
    at(m, 8, 0) = {C4, 1, 0, 0, 0};
    at(m, 8, 1) = {C4, 2, 0, 0, 0};
    return m;
}

// Why the cases FT2 playback does not match yet differ.
const char* const square_vibrato_differs =
    "rows come out up to 3.3 dB apart (3.6 dB against a track without vibrato); FT2 playback gives the square "
    "FT2's 255 * depth / 32 with the sine's sign and phase, libopenmpt +-127 * 4 * depth / 64 with the same "
    "halves, and the cause is not found yet";

}  // namespace

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"k_on_tick", "keyoff", "Kxx releases on tick xx", nullptr, key_off_on_tick},
        {"k_past_speed", "keyoff", "Kxx with xx >= speed is ignored", nullptr, key_off_past_speed},
        {"k00_with_note", "keyoff", "K00 beside a note ignores the note", nullptr, key_off_k00_with_note},
        {"k00_with_instrument", "keyoff", "K00 beside an instrument number releases without restarting the envelope",
         nullptr, key_off_k00_with_instrument},
        {"instrument_after_key_off", "keyoff", "an instrument alone after a key-off clears the release", nullptr,
         instrument_after_key_off},
        {"fade_out", "keyoff", "fade-out after a key-off, beside the envelope", nullptr, fade_out},
        {"delay_keeps_volume", "delay", "a delayed note without an instrument keeps its volume", nullptr,
         delay_keeps_volume},
        {"delay_past_speed", "delay", "EDx past the speed never fires, however long EEx makes the row", nullptr,
         delay_past_speed_in_pattern_delay},
        {"delay_repeats", "delay", "EDx fires again on every EEx repeat", nullptr, delay_repeats_in_pattern_delay},
        {"delay_zero", "delay", "ED0 is ignored: the note sounds on tick 0", nullptr, delay_zero},
        {"delay_skips_volume_column", "delay", "the volume column beside a delayed note is skipped on tick 0", nullptr,
         delay_skips_volume_column},
        {"delay_key_off", "delay", "a delayed key-off retriggers the envelopes only", nullptr, delay_with_key_off},
        {"envelope_advance", "envelope", "envelope points fall on their ticks (position advanced before it is read)",
         nullptr, envelope_advances_first},
        {"envelope_lxx", "envelope", "Lxx sets the envelope position", nullptr, envelope_position_lxx},
        {"panning_sustain", "envelope", "a panning sustain reached before the key-off is never released", nullptr,
         panning_sustain},
        {"envelope_lxx_panning", "envelope", "Lxx sets the panning envelope only with the volume sustain flag", nullptr,
         envelope_position_panning},
        {"envelope_porta_instrument", "envelope", "an instrument number beside a portamento restarts the envelope",
         nullptr, envelope_porta_instrument},
        {"invalid_instrument", "instrument", "an invalid instrument sets volume 0 and cuts", nullptr,
         invalid_instrument},
        {"lone_instrument_change", "instrument",
         "an instrument number alone keeps the playing sample; the next note switches to the new one", nullptr,
         lone_instrument_change},
        {"invalid_instrument_after_key_off", "instrument",
         "an invalid instrument number alone restarts the playing instrument's envelope", nullptr,
         invalid_instrument_after_key_off},
        {"note_out_of_range", "instrument", "a note transposed out of range is dropped", nullptr, note_out_of_range},
        {"tremor", "tremor", "the tremor counter counts down from tick 1; a volume command resets it", nullptr, tremor},
        {"tremor_instrument", "tremor", "an instrument number restores the volume and restarts the tremor", nullptr,
         tremor_instrument},
        {"retrigger_e90", "retrigger", "E90 retriggers on tick 0", nullptr, retrigger_e90},
        {"retrigger_rxy", "retrigger", "Rxy's count restarts on a note; a volume command beside it", nullptr,
         retrigger_rxy},
        {"retrigger_rxy_run", "retrigger", "a plain Rxy run retriggers on FT2's ticks", nullptr, retrigger_rxy_run},
        {"vibrato_ramp_down", "vibrato", "the vibrato ramp-down table is inverted", nullptr, vibrato_ramp_down},
        {"vibrato_square", "vibrato", "the square vibrato", square_vibrato_differs, vibrato_square},
        {"vibrato_both_columns", "vibrato", "volume-column vibrato with 4xx advances twice", nullptr,
         vibrato_both_columns},
        {"tremolo_ramp_down", "vibrato", "the tremolo ramp-down follows the vibrato position", nullptr,
         tremolo_ramp_down},
        {"arpeggio_long_rows", "arpeggio", "the arpeggio table overflows above 16 ticks a row", nullptr,
         arpeggio_long_rows},
        {"arpeggio_rounded_base", "arpeggio", "the arpeggio counts from the semitone nearest a slid pitch", nullptr,
         arpeggio_rounded_base},
        {"arpeggio_clamp", "arpeggio", "arpeggio notes stop at B-7", nullptr, arpeggio_clamp},
        {"offset_beside_porta", "porta", "9xx beside a tone portamento is ignored", nullptr, offset_beside_porta},
        {"porta_both_columns", "porta", "Mx with 3xx advances twice", nullptr, porta_both_columns},
        {"porta_direction_stored", "porta", "a tone portamento keeps its stored direction after reaching its note",
         nullptr, porta_direction_stored},
        {"glissando", "porta", "E31 rounds the sliding pitch to semitones", nullptr, glissando},
        {"period_wrap", "porta", "a linear period past the lowest octave wraps to a rate near 0", nullptr, period_wrap},
        {"delay_with_porta", "delay", "a delayed note beside a portamento slides with the old parameter", nullptr,
         delay_with_porta},
        {"loop_next_pattern_row", "loop", "after E6x the next pattern starts at the loop's row", nullptr,
         loop_sets_next_pattern_row},
        {"pattern_delay_rightmost", "loop", "only the rightmost EEx counts", nullptr, pattern_delay_rightmost},
        {"offset_past_end", "offset", "9xx beyond the sample's end cuts the note", nullptr, offset_past_end},
        {"offset_memory", "offset", "9xx beside a portamento leaves the offset memory alone", nullptr, offset_memory},
        {"pan_law", "panning", "square-root pan law", nullptr, pan_law},
        {"pan_slide_left_zero", "panning", "a volume-column pan slide left by 0 sets hard left", nullptr,
         pan_slide_left_by_zero},
        {"fine_volume_memories", "memory", "EAx and EBx remember apart", nullptr, fine_volume_memories},
        {"global_volume_next_tick", "global",
         "a Gxx reaches every track on its tick (as libopenmpt plays it), within about 1 ms", nullptr,
         global_volume_next_tick},
        {"ping_pong_length", "mixer", "a ping-pong loop turns at its exact ends", nullptr, ping_pong_length},
        {"quiet_volumes", "quiet", "volumes 1 to 4 at FT2's precision", nullptr, quiet_volumes},
        {"quiet_echo", "quiet", "an echo note (envelope 5, volume 0x1C)", nullptr, quiet_echo},
        {"fade_in_from_zero", "quiet", "a fade-in from volume 0", nullptr, fade_in_from_zero},
        {"finetune_e5x", "finetune", "E5x gives (x - 8) * 16 to the note beside it; the sample keeps its own", nullptr,
         finetune_e5x},
    };
    return table;
}

}  // namespace ft2check
