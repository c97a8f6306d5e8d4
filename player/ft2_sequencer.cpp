// FT2 playback's sequencer: rows, effects, memories, envelopes, fade-out and auto-vibrato as FastTracker 2
// orders them, and the transfer of each channel's final volume, panning and period to its voice.
// SPDX-License-Identifier: Zlib
#include "player/ft2_sequencer.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "player/playback.h"
#include "player/sequencer_cells.h"
#include "player/track.h"
#include "player/voice.h"
#include "player/xm_format.h"

namespace qxm {

namespace {

using sequencer_detail::order_limit;
using sequencer_detail::pattern_at;
using sequencer_detail::pattern_rows;
using sequencer_detail::track_count;

// What a channel's voice takes over at the end of a tick.
// STATUS_QUICK_RAMP: the volume change of this tick ramps over 5 ms; other changes ramp over the tick.
enum : uint8_t {
    STATUS_VOLUME = 1 << 0,
    STATUS_PANNING = 1 << 1,
    STATUS_PERIOD = 1 << 2,
    STATUS_TRIGGER = 1 << 3,
    STATUS_QUICK_RAMP = 1 << 4,
};

// Notes as FT2 counts them: 1..96 in cells, up to 119 after the relative note; 10 octaves of 16 finetune
// steps per semitone in the period tables.
constexpr int32_t FT2_NOTES = 10 * 12;
constexpr int32_t PERIOD_TABLE_SIZE = FT2_NOTES * 16 + 16;  // 1936
constexpr int32_t MAX_PERIOD = 32000;                       // slides stop one below
constexpr uint8_t FT2_CENTRE_PAN = 128;
constexpr int32_t FADEOUT_FULL = 32768;
constexpr int32_t NOTE_OFF = 97;  // FT2's key-off note; the loader stores it as NOTE_KEY_OFF
// The row of a pattern break above 63 goes to row 0.
constexpr int32_t MAX_BREAK_ROW = 63;
// Linear periods: 768 per octave; C-4 (period 4608) plays 8363 Hz. Amiga periods: 1712 is C-4.
constexpr double C4_RATE = 8363.0;
constexpr int32_t LINEAR_C4_INVERSE_PERIOD = 4608;
constexpr int32_t LINEAR_TOP = 12 * 192 * 4;  // the period of the lowest note's octave's end
constexpr int32_t LINEAR_PERIODS_PER_OCTAVE = 12 * 16 * 4;
constexpr double AMIGA_C4_PERIOD = 1712.0;  // C-4 plays C4_RATE
// Output gain of a voice at full volume, hard to one side: the level libopenmpt gives files it takes for
// FastTracker 2's (its sample pre-amplification of 48/128), so both can be compared directly.
constexpr double FT2_OUTPUT_GAIN = 48.0 / 128.0;
// Volume changes ramp over 1/200 s.
constexpr int32_t FT2_RAMPS_PER_SECOND = 200;
// A change of the global volume ramps over 1/1000 s.
constexpr int32_t GLOBAL_RAMPS_PER_SECOND = 1000;

// Pi, spelled out: M_PI is not standard C++ (mingw-w64 leaves it out without GNU extensions).
constexpr double PI = 3.14159265358979323846;

// Vibrato and tremolo sine: 255 * sin(i * pi / 32), rounded down, for half a cycle.
constexpr uint8_t vibrato_table[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212, 224, 235, 244, 250, 253,
                                       255, 253, 250, 244, 235, 224, 212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

// Arpeggio phase by the tick counter (which counts down from the speed): 0 base note, 1 x, other values y.
// FT2's table holds 16 entries; at more ticks a row it reads on into the bytes behind it, given here.
constexpr uint8_t arpeggio_table[32] = {0,    1,    2,    0,    1,    2,    0,    1,    2,    0,    1,
                                        2,    0,    1,    2,    0,    0x00, 0x18, 0x31, 0x4A, 0x61, 0x78,
                                        0x8D, 0xA1, 0xB4, 0xC5, 0xD4, 0xE0, 0xEB, 0xF4, 0xFA, 0xFD};

// Amiga periods come from 8 finetune steps per semitone, one octave and a semitone of them from B (the
// step below C) to C of the octave up: 856 * 2^((8 - k) / 96), rounded, for k = 0..103 (856 is C's). Between
// two steps the period is interpolated in 16ths; each octave down doubles it.
constexpr int32_t AMIGA_STEPS = 104;
constexpr double AMIGA_STEP_C = 856.0;

// The Amiga period of a 0-based note (C-0 is 0) with a finetune of -128..127 (128ths of a semitone; FT2 takes
// it in steps of 8), as FT2 computes it: C-4 (note 48, finetune 0) is 1712.
uint16_t amiga_period(int32_t note, int32_t finetune) {
    if (note < 0) note = 0;
    const auto step = [](int32_t k) {
        k = k < 0 ? 0 : (k >= AMIGA_STEPS ? AMIGA_STEPS - 1 : k);
        return static_cast<int32_t>(std::lround(AMIGA_STEP_C * std::exp2((8.0 - k) / 96.0)));
    };
    const int32_t base = (note % 12) * 8;
    const int32_t octave = note / 12;
    int32_t fine_step = finetune / 16;
    const int32_t first = step(base + fine_step + 8);
    if (finetune < 0) {
        --fine_step;
        finetune = -finetune;
    } else {
        ++fine_step;
    }
    const int32_t second = step(base + fine_step + 8);
    const int32_t fraction = finetune & 0x0F;
    const int32_t period = ((first * (16 - fraction) + second * fraction) * 2) >> octave;
    return static_cast<uint16_t>(period > 0xFFFF ? 0xFFFF : period);
}

struct Tables {
    uint16_t linear[PERIOD_TABLE_SIZE];
    uint16_t amiga[PERIOD_TABLE_SIZE];
    int8_t auto_vibrato_sine[256];
    float sqrt_pan[257];  // sqrt(i / 256) at FT2's 16-bit precision
    Tables() {
        for (int32_t i = 0; i < PERIOD_TABLE_SIZE; ++i) {
            linear[i] = static_cast<uint16_t>((PERIOD_TABLE_SIZE - i) * 4);
            // Entry note * 16 + column: the column's finetune is (column - 16) * 8; from column 16 on it is
            // the next note's with a finetune of 0 and up.
            const int32_t pitch = i - 16;
            amiga[i] = pitch < 0 ? amiga_period(0, pitch * 8) : amiga_period(pitch / 16, (pitch % 16) * 8);
        }
        for (int32_t i = 0; i < 256; ++i)
            auto_vibrato_sine[i] = static_cast<int8_t>(std::lround(64.0 * std::sin(-i * 2.0 * PI / 256.0)));
        for (int32_t i = 0; i <= 256; ++i)
            sqrt_pan[i] = static_cast<float>(std::lround(65536.0 * std::sqrt(i / 256.0))) / 65536.0f;
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

}  // namespace

// One pattern track as FT2 keeps it. Periods are 16-bit and wrap as in FT2; volumes 0..64, panning 0..255.
struct Ft2Channel {
    Voice* voice;
    const Instrument* instrument;  // of the last note started (FT2's empty placeholder before any)
    const Sample* sample;
    bool key_off;
    uint8_t status;
    uint8_t instrument_number;  // the last instrument a cell named, 1..128 (0 none yet)
    uint8_t note;               // the last note started, 1..96
    int8_t relative_note;
    int8_t finetune;
    uint8_t volume_column;
    uint8_t effect;
    uint8_t param;
    uint8_t cell_note;  // the row's note and instrument, for a note delay
    uint8_t cell_instrument;
    uint8_t old_volume;  // the sample's volume and panning of the last note
    uint8_t old_pan;
    uint8_t real_volume;  // the channel volume
    uint8_t out_volume;   // with tremolo or tremor
    uint8_t out_pan;
    uint8_t final_pan;  // with the panning envelope
    uint16_t real_period;
    uint16_t out_period;    // with vibrato or arpeggio
    uint16_t final_period;  // with auto-vibrato
    uint16_t porta_target;
    uint16_t porta_speed;
    uint8_t porta_direction;  // 0 none, 1 up to a higher period or reached, 2 down
    bool semitone_porta;      // E3x
    uint8_t wave_control;     // bits 0..3 vibrato, 4..7 tremolo
    uint8_t vibrato_pos;
    uint8_t vibrato_speed;
    uint8_t vibrato_depth;
    uint8_t tremolo_pos;
    uint8_t tremolo_speed;
    uint8_t tremolo_depth;
    uint8_t retrig_counter;
    uint8_t retrig_speed;
    uint8_t retrig_volume;
    uint8_t tremor_param;
    uint8_t tremor_pos;  // bit 7: the on phase; bits 0..6 ticks left in the phase
    bool tremor_silent;  // the tremor's last tick was in its off phase
    uint8_t porta_up_memory;
    uint8_t porta_down_memory;
    uint8_t fine_porta_up_memory;
    uint8_t fine_porta_down_memory;
    uint8_t xfine_up_memory;
    uint8_t xfine_down_memory;
    uint8_t volslide_memory;
    uint8_t fine_volslide_up_memory;
    uint8_t fine_volslide_down_memory;
    uint8_t global_volslide_memory;
    uint8_t panslide_memory;
    uint8_t sample_offset_memory;
    uint32_t start_position;  // frames
    uint8_t loop_start_row;
    uint8_t loop_counter;
    uint16_t vol_env_tick;
    uint16_t pan_env_tick;
    uint8_t vol_env_pos;
    uint8_t pan_env_pos;
    int16_t vol_env_value;  // 8.8
    int16_t vol_env_delta;
    int16_t pan_env_value;
    int16_t pan_env_delta;
    uint16_t fadeout_speed;
    int32_t fadeout_volume;  // 0..32768
    uint16_t autovib_amp;    // 8.8
    uint16_t autovib_sweep;
    uint8_t autovib_pos;
    float final_volume;  // 0..1
};

struct Ft2Sequencer {
    Ft2Channel channels[TRACK_COUNT];
    int32_t tick;   // counts down from the speed; the row is read when it reaches 0
    int32_t order;  // the position the next row is read from
    int32_t row;
    int32_t pattern_delay;  // EEx of this row: rows to repeat + 1
    int32_t pattern_delay_left;
    int32_t break_row;
    bool break_flag;          // E6x: go to break_row within the pattern
    bool jump_flag;           // Bxx or Dxx: go on to the next order at break_row
    bool jump_overflow;       // Bxx beyond the song: order 0
    int32_t rows;             // of the pattern at order
    int32_t previous_global;  // the global volume the voices had
    bool linear;
};

namespace {

// The point of an envelope, or (0, 0) past the 12 an instrument holds.
EnvelopePoint point(const EnvelopePoint* points, int32_t i) {
    return i >= 0 && i < ENVELOPE_POINTS ? points[i] : EnvelopePoint{0, 0};
}

const Instrument* instrument_at(const Song* song, int32_t number) {
    if (song->instruments == nullptr || number < 1 || number > song->instrument_count) return &empty_instrument;
    return &song->instruments[number - 1];
}

const Sample* sample_for(const Instrument* instrument, int32_t note) {
    const uint8_t slot = instrument->note_map[note - 1];
    if (slot >= MAX_SAMPLES_PER_INSTRUMENT || instrument->samples[slot] == nullptr) return &empty_sample;
    return instrument->samples[slot];
}

uint16_t note_period(const Ft2Sequencer& s, int32_t index) {
    if (index < 0) index = 0;
    if (index >= PERIOD_TABLE_SIZE) index = PERIOD_TABLE_SIZE - 1;
    return s.linear ? tables().linear[index] : tables().amiga[index];
}

// Finetune -128..127 as the table's column 0..31.
int32_t finetune_column(int8_t finetune) { return (finetune >> 3) + 16; }

// The period a 0-based note (with the relative note added) starts at, with a finetune. Amiga periods are taken
// for the note and its finetune (in FT2's steps of 8) rather than through the table, whose entries of a
// negative finetune stand for the note below with a positive one: that is how libopenmpt computes them.
uint16_t start_period(const Ft2Sequencer& s, int32_t note, int8_t finetune) {
    const int32_t column = finetune_column(finetune);
    if (s.linear || note < 0 || note >= FT2_NOTES) return note_period(s, note * 16 + column);
    return amiga_period(note, (column - 16) * 8);
}

void reset_volumes(Ft2Channel& c) {
    c.real_volume = c.old_volume;
    c.out_volume = c.old_volume;
    c.out_pan = c.old_pan;
    c.status |= STATUS_VOLUME | STATUS_PANNING | STATUS_QUICK_RAMP;
}

// Restarts the envelopes, fade-out, auto-vibrato and modulation phases of the channel's instrument.
void trigger_instrument(Ft2Channel& c) {
    if (!(c.wave_control & 0x04)) c.vibrato_pos = 0;
    if (!(c.wave_control & 0x40)) c.tremolo_pos = 0;
    c.retrig_counter = 0;
    c.tremor_pos = 0;
    c.tremor_silent = false;
    c.key_off = false;
    const Instrument* ins = c.instrument;
    if (ins->vol_env_flags & ENVELOPE_ON) {
        c.vol_env_tick = 0xFFFF;  // the first envelope step moves it to 0
        c.vol_env_pos = 0;
    }
    if (ins->pan_env_flags & ENVELOPE_ON) {
        c.pan_env_tick = 0xFFFF;
        c.pan_env_pos = 0;
    }
    // The loader doubles the file's fade-out, as the intro's 0..65536 scale wants; FT2 counts 0..32768.
    c.fadeout_speed = static_cast<uint16_t>(ins->fadeout / 2);
    c.fadeout_volume = FADEOUT_FULL;
    if (ins->vibrato_depth > 0) {
        c.autovib_pos = 0;
        if (ins->vibrato_sweep > 0) {
            c.autovib_amp = 0;
            c.autovib_sweep = static_cast<uint16_t>((ins->vibrato_depth << 8) / ins->vibrato_sweep);
        } else {
            c.autovib_amp = static_cast<uint16_t>(ins->vibrato_depth << 8);
            c.autovib_sweep = 0;
        }
    }
}

void key_off(Ft2Channel& c) {
    c.key_off = true;
    const Instrument* ins = c.instrument;
    if (ins->vol_env_flags & ENVELOPE_ON) {
        const uint16_t x = point(ins->vol_points, c.vol_env_pos).x;
        if (c.vol_env_tick >= x) c.vol_env_tick = static_cast<uint16_t>(x - 1);
    } else {
        c.real_volume = 0;
        c.out_volume = 0;
        c.status |= STATUS_VOLUME | STATUS_QUICK_RAMP;
    }
    // FT2 tests the panning envelope's flag the wrong way round: its tick moves back only when it is off.
    if (!(ins->pan_env_flags & ENVELOPE_ON)) {
        const uint16_t x = point(ins->pan_points, c.pan_env_pos).x;
        if (c.pan_env_tick >= x) c.pan_env_tick = static_cast<uint16_t>(x - 1);
    }
}

// Starts note (1..96, NOTE_OFF, or 0 for the channel's last note) with the effect beside it.
void trigger_note(const Song* song, Ft2Sequencer& s, Ft2Channel& c, int32_t note, uint8_t effect, uint8_t param) {
    if (note == NOTE_OFF) {
        key_off(c);
        return;
    }
    if (note == 0) {
        note = c.note;
        if (note == 0) return;
    }
    c.note = static_cast<uint8_t>(note);
    c.instrument = instrument_at(song, c.instrument_number);
    if (note > NOTE_MAP_SIZE) note = NOTE_MAP_SIZE;
    c.sample = sample_for(c.instrument, note);
    c.relative_note = c.sample->relative_note;
    note += c.relative_note;
    // A note transposed outside FT2's range is dropped.
    if (note <= 0 || note >= FT2_NOTES) return;
    c.old_volume = c.sample->volume;
    c.old_pan = c.sample == &empty_sample ? FT2_CENTRE_PAN : static_cast<uint8_t>(c.sample->panning);
    if (effect == FX_EXTENDED && (param >> 4) == E_FINETUNE)
        c.finetune = static_cast<int8_t>((param & 0x0F) * 16 - 128);
    else
        c.finetune = c.sample->finetune;
    c.real_period = c.out_period = start_period(s, note - 1, c.finetune);
    c.status |= STATUS_PERIOD | STATUS_VOLUME | STATUS_PANNING | STATUS_TRIGGER | STATUS_QUICK_RAMP;
    if (effect == FX_SAMPLE_OFFSET) {
        if (param > 0) c.sample_offset_memory = param;
        c.start_position = static_cast<uint32_t>(c.sample_offset_memory) << 8;
    } else {
        c.start_position = 0;
    }
}

// ---- Row tick (tick 0 of a row) ----

void pattern_loop(Ft2Sequencer& s, Ft2Channel& c, const Song* song, uint8_t y) {
    if (y == 0) {
        c.loop_start_row = static_cast<uint8_t>(song->row);
    } else if (c.loop_counter == 0) {
        c.loop_counter = y;
        s.break_row = c.loop_start_row;
        s.break_flag = true;
    } else if (--c.loop_counter > 0) {
        s.break_row = c.loop_start_row;
        s.break_flag = true;
    }
}

// The period slides (1xx, 2xx, E1x, E2x, X1x, X2x): a parameter of 0 takes the effect's last nonzero one from
// memory, and the period moves by parameter x unit, up in pitch (period down) to no lower than 1, down in pitch
// to below MAX_PERIOD.
void slide_period(Ft2Channel& c, uint8_t& memory, uint8_t param, int32_t unit, bool up_in_pitch) {
    if (param == 0) param = memory;
    memory = param;
    if (up_in_pitch) {
        c.real_period = static_cast<uint16_t>(c.real_period - param * unit);
        if (static_cast<int16_t>(c.real_period) < 1) c.real_period = 1;
    } else {
        c.real_period = static_cast<uint16_t>(c.real_period + param * unit);
        if (static_cast<int16_t>(c.real_period) >= MAX_PERIOD) c.real_period = MAX_PERIOD - 1;
    }
    c.out_period = c.real_period;
    c.status |= STATUS_PERIOD;
}

void extended_row_effect(Ft2Sequencer& s, Ft2Channel& c, const Song* song, uint8_t param) {
    uint8_t y = param & 0x0F;
    switch (param >> 4) {
        case E_FINE_PORTA_UP: slide_period(c, c.fine_porta_up_memory, y, 4, true); break;
        case E_FINE_PORTA_DOWN: slide_period(c, c.fine_porta_down_memory, y, 4, false); break;
        case 0x3:  // E3x: portamento by semitones
            c.semitone_porta = y != 0;
            break;
        case E_VIBRATO_WAVEFORM: c.wave_control = static_cast<uint8_t>((c.wave_control & 0xF0) | y); break;
        case E_PATTERN_LOOP: pattern_loop(s, c, song, y); break;
        case E_TREMOLO_WAVEFORM: c.wave_control = static_cast<uint8_t>((y << 4) | (c.wave_control & 0x0F)); break;
        case E_FINE_VOLUME_UP:
            if (y == 0) y = c.fine_volslide_up_memory;
            c.fine_volslide_up_memory = y;
            c.real_volume = static_cast<uint8_t>(c.real_volume + y > 64 ? 64 : c.real_volume + y);
            c.out_volume = c.real_volume;
            c.status |= STATUS_VOLUME;
            break;
        case E_FINE_VOLUME_DOWN:
            if (y == 0) y = c.fine_volslide_down_memory;
            c.fine_volslide_down_memory = y;
            c.real_volume = static_cast<uint8_t>(c.real_volume < y ? 0 : c.real_volume - y);
            c.out_volume = c.real_volume;
            c.status |= STATUS_VOLUME;
            break;
        case E_NOTE_CUT:
            if (y == 0) {
                c.real_volume = c.out_volume = 0;
                c.status |= STATUS_VOLUME | STATUS_QUICK_RAMP;
            }
            break;
        case E_PATTERN_DELAY:
            if (s.pattern_delay_left == 0) s.pattern_delay = y + 1;
            break;
        default:  // E0x, E5x (with the note), E8x, E9x, EDx and EFx: nothing here
            break;
    }
}

// Lxx: moves one envelope to tick position.
void set_envelope_position(const EnvelopePoint* points, int32_t count, uint8_t position, uint16_t& env_tick,
                           uint8_t& env_pos, int16_t& value, int16_t& delta) {
    env_tick = static_cast<uint16_t>(position - 1);
    int32_t p = 0;
    bool update = true;
    int32_t tick = position;
    if (count > 1) {
        p = 1;
        for (int32_t i = 0; i < count - 1; ++i) {
            if (tick < point(points, p).x) {
                --p;
                tick -= point(points, p).x;
                if (tick == 0) {
                    update = false;
                    break;
                }
                const int16_t dx = static_cast<int16_t>(point(points, p + 1).x - point(points, p).x);
                if (dx <= 0) {
                    update = true;
                    break;
                }
                const int8_t dy = static_cast<int8_t>(point(points, p + 1).y - point(points, p).y);
                delta = static_cast<int16_t>((dy * 256) / dx);
                value = static_cast<int16_t>((static_cast<int8_t>(point(points, p).y) * 256) +
                                             static_cast<int16_t>(delta * (tick - 1)));
                ++p;
                update = false;
                break;
            }
            ++p;
        }
        if (update) --p;
    }
    if (update) {
        delta = 0;
        value = static_cast<int16_t>(static_cast<int8_t>(point(points, p).y) * 256);
    }
    if (p >= count) p = count - 1 < 0 ? 0 : count - 1;
    env_pos = static_cast<uint8_t>(p);
}

// The row-tick effects that run on every channel (FT2 runs them also on a muted one).
void more_row_effects(Song* song, Ft2Sequencer& s, Ft2Channel& c) {
    const uint8_t param = c.param;
    switch (c.effect) {
        case FX_POSITION_JUMP: {
            const int32_t position = static_cast<int32_t>(param) - 1;
            if (position < 0 || position >= order_limit(song))
                s.jump_overflow = true;
            else
                s.order = position;
            s.break_row = 0;
            s.jump_flag = true;
            break;
        }
        case FX_PATTERN_BREAK: {
            const int32_t row = (param >> 4) * 10 + (param & 0x0F);
            s.break_row = row <= MAX_BREAK_ROW ? row : 0;
            s.jump_flag = true;
            break;
        }
        case FX_EXTENDED: extended_row_effect(s, c, song, param); break;
        case FX_SPEED_TEMPO:
            if (param >= 32) {
                set_tempo(song, param);
            } else if (param > 0) {  // F00 is ignored
                song->speed = param;
                s.tick = param;
            }
            break;
        case FX_G: song->global_volume = param > 64 ? 64 : param; break;
        case FX_L: {
            const Instrument* ins = c.instrument;
            if (ins->vol_env_flags & ENVELOPE_ON)
                set_envelope_position(ins->vol_points, ins->vol_point_count, param, c.vol_env_tick, c.vol_env_pos,
                                      c.vol_env_value, c.vol_env_delta);
            // FT2 moves the panning envelope when the volume envelope's sustain flag is set.
            if (ins->vol_env_flags & ENVELOPE_SUSTAIN)
                set_envelope_position(ins->pan_points, ins->pan_point_count, param, c.pan_env_tick, c.pan_env_pos,
                                      c.pan_env_value, c.pan_env_delta);
            break;
        }
        default: break;
    }
}

void retrigger_step(const Song* song, Ft2Sequencer& s, Ft2Channel& c) {
    const uint8_t count = static_cast<uint8_t>(c.retrig_counter + 1);
    if (count < c.retrig_speed) {
        c.retrig_counter = count;
        return;
    }
    c.retrig_counter = 0;
    int32_t v = c.real_volume;
    switch (c.retrig_volume) {
        case 0x1: v -= 1; break;
        case 0x2: v -= 2; break;
        case 0x3: v -= 4; break;
        case 0x4: v -= 8; break;
        case 0x5: v -= 16; break;
        case 0x6: v = (v >> 1) + (v >> 3) + (v >> 4); break;
        case 0x7: v >>= 1; break;
        case 0x9: v += 1; break;
        case 0xA: v += 2; break;
        case 0xB: v += 4; break;
        case 0xC: v += 8; break;
        case 0xD: v += 16; break;
        case 0xE: v = (v >> 1) + v; break;
        case 0xF: v += v; break;
        default: break;  // 0 and 8 leave the volume
    }
    v = v < 0 ? 0 : (v > 64 ? 64 : v);
    c.real_volume = c.out_volume = static_cast<uint8_t>(v);
    if (c.volume_column >= 0x10 && c.volume_column <= 0x50) {
        c.real_volume = c.out_volume = static_cast<uint8_t>(c.volume_column - 0x10);
    } else if (c.volume_column >= 0xC0 && c.volume_column <= 0xCF) {
        c.out_pan = static_cast<uint8_t>((c.volume_column & 0x0F) << 4);
    }
    trigger_note(song, s, c, 0, 0, 0);
}

void row_effects(Song* song, Ft2Sequencer& s, Ft2Channel& c) {
    // The volume column; the byte as its command leaves it decides whether Rxy retriggers on this tick.
    uint8_t column = c.volume_column;
    const uint8_t y = column & 0x0F;
    switch (column >> 4) {
        case 0x1:
        case 0x2:
        case 0x3:
        case 0x4:
        case 0x5:
            column = static_cast<uint8_t>(column - 0x10);
            if (column > 64) column = 64;
            c.out_volume = c.real_volume = column;
            c.status |= STATUS_VOLUME | STATUS_QUICK_RAMP;
            break;
        case VOL_FINE_DOWN:
            column = static_cast<uint8_t>(c.real_volume - y);
            if (static_cast<int8_t>(column) < 0) column = 0;
            c.out_volume = c.real_volume = column;
            c.status |= STATUS_VOLUME;
            break;
        case VOL_FINE_UP:
            column = static_cast<uint8_t>(c.real_volume + y);
            if (column > 64) column = 64;
            c.out_volume = c.real_volume = column;
            c.status |= STATUS_VOLUME;
            break;
        case VOL_VIBRATO_SPEED:
            column = static_cast<uint8_t>(y * 4);
            if (column != 0) c.vibrato_speed = column;
            break;
        case VOL_PANNING:
            column = static_cast<uint8_t>(column << 4);
            c.out_pan = column;
            c.status |= STATUS_PANNING;
            break;
        default: break;
    }

    // A Txy row whose tremor is silent stays silent on its first tick, whatever volume the column sets (as
    // libopenmpt plays it; FT2 would sound that tick at the new volume).
    if (c.effect == FX_T && c.tremor_silent) c.out_volume = 0;

    const uint8_t param = c.param;
    if (c.effect == 0 && param == 0) return;
    if (c.effect == FX_PANNING) {
        c.out_pan = param;
        c.status |= STATUS_PANNING;
    } else if (c.effect == FX_SET_VOLUME) {
        c.out_volume = c.real_volume = param > 64 ? 64 : param;
        c.status |= STATUS_VOLUME | STATUS_QUICK_RAMP;
    } else if (c.effect == FX_R) {
        const uint8_t speed = param & 0x0F;
        c.retrig_speed = speed != 0 ? speed : c.retrig_speed;
        const uint8_t mode = param >> 4;
        c.retrig_volume = mode != 0 ? mode : c.retrig_volume;
        if (column == 0) retrigger_step(song, s, c);
    } else if (c.effect == FX_X) {
        const uint8_t kind = param >> 4;
        const uint8_t amount = param & 0x0F;
        if (kind == X_FINE_PORTA_UP) slide_period(c, c.xfine_up_memory, amount, 1, true);
        if (kind == X_FINE_PORTA_DOWN) slide_period(c, c.xfine_down_memory, amount, 1, false);
    }
    more_row_effects(song, s, c);
}

void prepare_portamento(const Song* song, Ft2Sequencer& s, Ft2Channel& c, const NoteCell& cell, uint8_t instrument) {
    if (cell.note != 0) {
        if (cell.note == NOTE_OFF) {
            key_off(c);
        } else {
            const int32_t note = (cell.note - 1) + c.relative_note;
            const int32_t index = note * 16 + finetune_column(c.finetune);
            if (index >= 0 && index < PERIOD_TABLE_SIZE) {
                c.porta_target = start_period(s, note, c.finetune);
                if (c.porta_target == c.real_period)
                    c.porta_direction = 0;
                else if (c.porta_target > c.real_period)
                    c.porta_direction = 1;
                else
                    c.porta_direction = 2;
            }
        }
    }
    if (instrument > 0) {
        reset_volumes(c);
        if (cell.note != NOTE_OFF) trigger_instrument(c);
    }
    (void)song;
}

void vibrato_period(Ft2Channel& c);
void new_row(Song* song, Ft2Sequencer& s, Ft2Channel& c, NoteCell cell) {
    c.volume_column = cell.volume;
    // An arpeggio or vibrato that ends puts the period back.
    if (c.effect == 0) {
        if (c.param > 0) {
            c.out_period = c.real_period;
            c.status |= STATUS_PERIOD;
        }
    } else if ((c.effect == FX_VIBRATO || c.effect == FX_VIBRATO_VOLUME_SLIDE) && cell.effect != FX_VIBRATO &&
               cell.effect != FX_VIBRATO_VOLUME_SLIDE) {
        c.out_period = c.real_period;
        c.status |= STATUS_PERIOD;
    }
    c.effect = cell.effect;
    c.param = cell.param;
    // A row of vibrato (4xx, 6xx or the column's) sounds it on its first tick at the position it has reached,
    // without moving it, as libopenmpt plays it (FT2 holds the pitch of the tick before).
    if (c.effect == FX_VIBRATO || c.effect == FX_VIBRATO_VOLUME_SLIDE || (cell.volume >> 4) == VOL_VIBRATO)
        vibrato_period(c);
    c.cell_note = cell.note;
    c.cell_instrument = cell.instrument;

    const uint8_t instrument = cell.instrument;
    if (instrument > 0) c.instrument_number = instrument;

    // ED1..EDF: the note waits for its tick.
    if (cell.effect == FX_EXTENDED && cell.param >= 0xD1 && cell.param <= 0xDF) return;

    // E90 retriggers the note now, with the row's note and instrument; everything else first sorts out
    // portamentos, K00 and lone instruments.
    if (!(cell.effect == FX_EXTENDED && cell.param == 0x90)) {
        if ((c.volume_column & 0xF0) == 0xF0) {
            const uint8_t speed = c.volume_column & 0x0F;
            if (speed > 0) c.porta_speed = static_cast<uint16_t>((speed << 4) * 4);
            prepare_portamento(song, s, c, cell, instrument);
            row_effects(song, s, c);
            return;
        }
        if (cell.effect == FX_TONE_PORTA || cell.effect == FX_TONE_PORTA_VOLUME_SLIDE) {
            if (cell.effect != FX_TONE_PORTA_VOLUME_SLIDE && cell.param != 0)
                c.porta_speed = static_cast<uint16_t>(cell.param * 4);
            prepare_portamento(song, s, c, cell, instrument);
            row_effects(song, s, c);
            return;
        }
        if (cell.effect == FX_K && cell.param == 0) {
            key_off(c);
            if (instrument > 0) reset_volumes(c);
            row_effects(song, s, c);
            return;
        }
        if (cell.note == 0) {
            if (instrument > 0) {
                reset_volumes(c);
                trigger_instrument(c);
            }
            row_effects(song, s, c);
            return;
        }
    }
    if (cell.note == NOTE_OFF)
        key_off(c);
    else
        trigger_note(song, s, c, cell.note, cell.effect, cell.param);
    if (instrument > 0) {
        reset_volumes(c);
        if (cell.note != NOTE_OFF) trigger_instrument(c);
    }
    row_effects(song, s, c);
}

// ---- Later ticks ----

// The period of the semitone nearest below period, offset semitones up (arpeggio, E3x portamento). FT2
// searches 8 octaves only.
uint16_t semitone_period(const Ft2Sequencer& s, const Ft2Channel& c, uint16_t period, int32_t offset) {
    const int32_t column = finetune_column(c.finetune);
    int32_t high = 8 * 12 * 16;
    int32_t low = 0;
    for (int32_t i = 0; i < 8; ++i) {
        const int32_t probe = (((low + high) >> 1) & ~15) + column;
        int32_t look = probe - 8;
        if (look < 0) look = 0;
        if (period >= note_period(s, look))
            high = (probe - column) & ~15;
        else
            low = (probe - column) & ~15;
    }
    int32_t index = low + column + (offset << 4);
    if (index >= 8 * 12 * 16 + 15 - 1) index = 8 * 12 * 16 + 16 - 1;
    return note_period(s, index);
}

// Sets the period the vibrato gives at its position.
void vibrato_period(Ft2Channel& c) {
    uint8_t v = (c.vibrato_pos >> 2) & 0x1F;
    switch (c.wave_control & 3) {
        case 0: v = vibrato_table[v]; break;
        case 1:
            v = static_cast<uint8_t>(v << 3);
            if (static_cast<int8_t>(c.vibrato_pos) < 0) v = static_cast<uint8_t>(~v);
            break;
        default: v = 255; break;
    }
    v = static_cast<uint8_t>((v * c.vibrato_depth) >> 5);
    c.out_period = static_cast<int8_t>(c.vibrato_pos) < 0 ? static_cast<uint16_t>(c.real_period - v)
                                                          : static_cast<uint16_t>(c.real_period + v);
    c.status |= STATUS_PERIOD;
}

// One tick of vibrato: the period at the position, then the position moves on.
void vibrato_step(Ft2Channel& c) {
    vibrato_period(c);
    c.vibrato_pos = static_cast<uint8_t>(c.vibrato_pos + c.vibrato_speed);
}

void portamento_step(const Ft2Sequencer& s, Ft2Channel& c) {
    if (c.porta_direction == 0) return;
    if (c.porta_direction > 1) {
        c.real_period = static_cast<uint16_t>(c.real_period - c.porta_speed);
        if (static_cast<int16_t>(c.real_period) <= static_cast<int16_t>(c.porta_target)) {
            c.porta_direction = 1;
            c.real_period = c.porta_target;
        }
    } else {
        c.real_period = static_cast<uint16_t>(c.real_period + c.porta_speed);
        if (c.real_period >= c.porta_target) {
            c.porta_direction = 1;
            c.real_period = c.porta_target;
        }
    }
    c.out_period = c.semitone_porta ? semitone_period(s, c, c.real_period, 0) : c.real_period;
    c.status |= STATUS_PERIOD;
}

void volume_slide_step(Ft2Channel& c, uint8_t param) {
    if (param == 0) param = c.volslide_memory;
    c.volslide_memory = param;
    uint8_t v = c.real_volume;
    if ((param & 0xF0) == 0) {
        v = static_cast<uint8_t>(v - param);
        if (static_cast<int8_t>(v) < 0) v = 0;
    } else {
        v = static_cast<uint8_t>(v + (param >> 4));
        if (v > 64) v = 64;
    }
    c.out_volume = c.real_volume = v;
    c.status |= STATUS_VOLUME;
}

void tremolo_step(Ft2Channel& c, uint8_t param) {
    if (param > 0) {
        if (param & 0x0F) c.tremolo_depth = param & 0x0F;
        if (param & 0xF0) c.tremolo_speed = static_cast<uint8_t>((param & 0xF0) >> 2);
    }
    uint8_t t = (c.tremolo_pos >> 2) & 0x1F;
    switch ((c.wave_control >> 4) & 3) {
        case 0: t = vibrato_table[t]; break;
        case 1:
            t = static_cast<uint8_t>(t << 3);
            // FT2 reads the vibrato's phase here for the ramp's direction.
            if (static_cast<int8_t>(c.vibrato_pos) < 0) t = static_cast<uint8_t>(~t);
            break;
        default: t = 255; break;
    }
    t = static_cast<uint8_t>((t * c.tremolo_depth) >> 6);
    int32_t v;
    if (static_cast<int8_t>(c.tremolo_pos) < 0) {
        v = c.real_volume - t;
        if (v < 0) v = 0;
    } else {
        v = c.real_volume + t;
        if (v > 64) v = 64;
    }
    c.out_volume = static_cast<uint8_t>(v);
    c.status |= STATUS_VOLUME;
    c.tremolo_pos = static_cast<uint8_t>(c.tremolo_pos + c.tremolo_speed);
}

// The tick number within the row, 0 .. speed - 1, from the counter that counts down.
int32_t tick_number(const Song* song, const Ft2Sequencer& s) { return song->speed - s.tick; }

void extended_tick_effect(const Song* song, Ft2Sequencer& s, Ft2Channel& c, uint8_t param) {
    const uint8_t y = param & 0x0F;
    const int32_t tick = tick_number(song, s);
    switch (param >> 4) {
        case E_RETRIGGER:
            if (y != 0 && tick % y == 0) {
                trigger_note(song, s, c, 0, 0, 0);
                trigger_instrument(c);
            }
            break;
        case E_NOTE_CUT:
            if (static_cast<uint8_t>(tick) == y) {
                c.out_volume = c.real_volume = 0;
                c.status |= STATUS_VOLUME | STATUS_QUICK_RAMP;
            }
            break;
        case E_NOTE_DELAY:
            if (static_cast<uint8_t>(tick) == y) {
                trigger_note(song, s, c, c.cell_note, 0, 0);
                if (c.cell_instrument > 0) reset_volumes(c);
                trigger_instrument(c);
                if (c.volume_column >= 0x10 && c.volume_column <= 0x50) {
                    c.out_volume = c.real_volume = static_cast<uint8_t>(c.volume_column - 0x10);
                } else if (c.volume_column >= 0xC0 && c.volume_column <= 0xCF) {
                    c.out_pan = static_cast<uint8_t>((c.volume_column & 0x0F) << 4);
                }
            }
            break;
        default: break;
    }
}

void tick_effects(Song* song, Ft2Sequencer& s, Ft2Channel& c) {
    // The volume column first.
    const uint8_t y = c.volume_column & 0x0F;
    switch (c.volume_column >> 4) {
        case VOL_SLIDE_DOWN: {
            uint8_t v = static_cast<uint8_t>(c.real_volume - y);
            if (static_cast<int8_t>(v) < 0) v = 0;
            c.out_volume = c.real_volume = v;
            c.status |= STATUS_VOLUME;
            break;
        }
        case VOL_SLIDE_UP: {
            uint8_t v = static_cast<uint8_t>(c.real_volume + y);
            if (v > 64) v = 64;
            c.out_volume = c.real_volume = v;
            c.status |= STATUS_VOLUME;
            break;
        }
        case VOL_VIBRATO:
            if (y > 0) c.vibrato_depth = y;
            vibrato_step(c);
            break;
        case VOL_PAN_SLIDE_LEFT: {
            // Sliding left by 0 ends at hard left, as in FT2.
            uint16_t p = static_cast<uint16_t>(c.out_pan + static_cast<uint8_t>(0 - y));
            if (p < 256) p = 0;
            c.out_pan = static_cast<uint8_t>(p);
            c.status |= STATUS_PANNING;
            break;
        }
        case VOL_PAN_SLIDE_RIGHT: {
            uint16_t p = static_cast<uint16_t>(c.out_pan + y);
            if (p > 255) p = 255;
            c.out_pan = static_cast<uint8_t>(p);
            c.status |= STATUS_PANNING;
            break;
        }
        case VOL_TONE_PORTA: portamento_step(s, c); break;
        default: break;
    }

    uint8_t param = c.param;
    if (c.effect == 0 && param == 0) return;
    const int32_t tick = tick_number(song, s);
    switch (c.effect) {
        case FX_ARPEGGIO: {
            const uint8_t phase = arpeggio_table[s.tick & 31];
            if (phase == 0)
                c.out_period = c.real_period;
            else
                c.out_period = semitone_period(s, c, c.real_period, phase == 1 ? param >> 4 : param & 0x0F);
            c.status |= STATUS_PERIOD;
            break;
        }
        case FX_PORTA_UP: slide_period(c, c.porta_up_memory, param, 4, true); break;
        case FX_PORTA_DOWN: slide_period(c, c.porta_down_memory, param, 4, false); break;
        case FX_TONE_PORTA: portamento_step(s, c); break;
        case FX_VIBRATO:
            if (param > 0) {
                if (param & 0x0F) c.vibrato_depth = param & 0x0F;
                if (param & 0xF0) c.vibrato_speed = static_cast<uint8_t>((param & 0xF0) >> 2);
            }
            vibrato_step(c);
            break;
        case FX_TONE_PORTA_VOLUME_SLIDE:
            portamento_step(s, c);
            volume_slide_step(c, param);
            break;
        case FX_VIBRATO_VOLUME_SLIDE:
            vibrato_step(c);
            volume_slide_step(c, param);
            break;
        case FX_TREMOLO: tremolo_step(c, param); break;
        case FX_VOLUME_SLIDE: volume_slide_step(c, param); break;
        case FX_EXTENDED: extended_tick_effect(song, s, c, param); break;
        case FX_H: {
            if (param == 0) param = c.global_volslide_memory;
            c.global_volslide_memory = param;
            int32_t v = song->global_volume;
            if ((param & 0xF0) == 0) {
                v -= param;
                if (v < 0) v = 0;
            } else {
                v += param >> 4;
                if (v > 64) v = 64;
            }
            song->global_volume = v;
            break;
        }
        case FX_K:
            if (static_cast<uint8_t>(tick) == (param & 31)) key_off(c);
            break;
        case FX_P: {
            if (param == 0) param = c.panslide_memory;
            c.panslide_memory = param;
            int32_t p = c.out_pan;
            if ((param & 0xF0) == 0) {
                p -= param;
                if (p < 0) p = 0;
            } else {
                p += param >> 4;
                if (p > 255) p = 255;
            }
            c.out_pan = static_cast<uint8_t>(p);
            c.status |= STATUS_PANNING;
            break;
        }
        case FX_R: retrigger_step(song, s, c); break;
        case FX_T: {
            if (param == 0) param = c.tremor_param;
            c.tremor_param = param;
            uint8_t sign = c.tremor_pos & 0x80;
            uint8_t left = c.tremor_pos & 0x7F;
            left = static_cast<uint8_t>(left - 1);
            if (static_cast<int8_t>(left) < 0) {
                if (sign == 0x80) {
                    sign = 0;
                    left = param & 0x0F;
                } else {
                    sign = 0x80;
                    left = param >> 4;
                }
            }
            c.tremor_pos = static_cast<uint8_t>(sign | left);
            c.tremor_silent = sign != 0x80;
            c.out_volume = sign == 0x80 ? c.real_volume : 0;
            c.status |= STATUS_VOLUME | STATUS_QUICK_RAMP;
            break;
        }
        default: break;
    }
}

// ---- Envelopes, fade-out, auto-vibrato: every tick, after the channel's effects ----

// One tick of an envelope; returns its value in 8.8 (0 .. 64 * 256).
int16_t envelope_step(const EnvelopePoint* points, int32_t count, uint8_t flags, int32_t sustain, int32_t loop_start,
                      int32_t loop_end, bool released, uint16_t& env_tick, uint8_t& env_pos, int16_t& value,
                      int16_t& delta) {
    bool interpolated = false;
    int16_t result = 0;
    uint8_t pos = env_pos;
    env_tick = static_cast<uint16_t>(env_tick + 1);
    if (env_tick == point(points, pos).x) {
        value = static_cast<int16_t>(static_cast<int8_t>(point(points, pos).y) * 256);
        ++pos;
        if (flags & ENVELOPE_LOOP) {
            --pos;
            if (pos == loop_end) {
                if (!(flags & ENVELOPE_SUSTAIN) || pos != sustain || !released) {
                    pos = static_cast<uint8_t>(loop_start);
                    env_tick = point(points, pos).x;
                    value = static_cast<int16_t>(static_cast<int8_t>(point(points, pos).y) * 256);
                }
            }
            ++pos;
        }
        if (pos < count) {
            bool interpolate = true;
            if ((flags & ENVELOPE_SUSTAIN) && !released && pos - 1 == sustain) {
                --pos;
                delta = 0;
                interpolate = false;
            }
            if (interpolate) {
                env_pos = pos;
                const int16_t dx = static_cast<int16_t>(point(points, pos).x - point(points, pos - 1).x);
                if (dx > 0) {
                    const int8_t dy = static_cast<int8_t>(point(points, pos).y - point(points, pos - 1).y);
                    delta = static_cast<int16_t>((dy * 256) / dx);
                    result = value;
                    interpolated = true;
                } else {
                    delta = 0;
                }
            }
        } else {
            delta = 0;
        }
    }
    if (!interpolated) {
        value = static_cast<int16_t>(value + delta);
        result = value;
        // FT2 tests the upper byte unsigned: above 64 and up to 160 is the top, beyond that (negative) 0.
        const uint8_t high = static_cast<uint8_t>(static_cast<uint16_t>(result) >> 8);
        if (high > 64) {
            result = high <= 160 ? 64 * 256 : 0;
            delta = 0;
        }
    }
    return result;
}

void update_volume_panning_vibrato(const Song* song, Ft2Channel& c) {
    const Instrument* ins = c.instrument;
    if (c.key_off) {
        if (c.fadeout_speed > c.fadeout_volume) {
            c.fadeout_volume = 0;
            c.fadeout_speed = 0;
        } else {
            c.fadeout_volume -= c.fadeout_speed;
        }
    }

    // The global volume joins in apply_to_voice, once every channel has run.
    const int32_t volume = c.out_volume * c.fadeout_volume;
    float gain = static_cast<float>(volume) * (1.0f / (64.0f * 32768.0f));
    if (ins->vol_env_flags & ENVELOPE_ON) {
        const int16_t env = envelope_step(ins->vol_points, ins->vol_point_count, ins->vol_env_flags, ins->vol_sustain,
                                          ins->vol_loop_start, ins->vol_loop_end, c.key_off, c.vol_env_tick,
                                          c.vol_env_pos, c.vol_env_value, c.vol_env_delta);
        float env_gain = static_cast<uint16_t>(env) * (1.0f / (64.0f * 256.0f));
        if (env_gain > 1.0f) env_gain = 1.0f;
        gain *= env_gain;
    }
    c.final_volume = gain > 1.0f ? 1.0f : gain;

    if (ins->pan_env_flags & ENVELOPE_ON) {
        int16_t env = envelope_step(ins->pan_points, ins->pan_point_count, ins->pan_env_flags, ins->pan_sustain,
                                    ins->pan_loop_start, ins->pan_loop_end, c.key_off, c.pan_env_tick, c.pan_env_pos,
                                    c.pan_env_value, c.pan_env_delta);
        int32_t room = c.out_pan - 128;
        if (room >= 0) room = -room;
        room = (room + 128) << 3;
        env = static_cast<int16_t>(env - 32 * 256);
        // FT2 keeps the sum in 8 bits, so a centred note with the envelope at its top wraps to hard left;
        // libopenmpt (and the ear) take it hard right: the sum is kept within 0..255.
        const int32_t pan = c.out_pan + ((env * room) >> 16);
        c.final_pan = static_cast<uint8_t>(pan < 0 ? 0 : (pan > 255 ? 255 : pan));
    } else {
        c.final_pan = c.out_pan;
    }

    if (ins->vibrato_depth > 0) {
        uint16_t amp;
        if (c.autovib_sweep > 0) {
            amp = c.autovib_sweep;
            if (!c.key_off) {
                amp = static_cast<uint16_t>(amp + c.autovib_amp);
                if ((amp >> 8) > ins->vibrato_depth) {
                    amp = static_cast<uint16_t>(ins->vibrato_depth << 8);
                    c.autovib_sweep = 0;
                }
                c.autovib_amp = amp;
            }
        } else {
            amp = c.autovib_amp;
        }
        c.autovib_pos = static_cast<uint8_t>(c.autovib_pos + ins->vibrato_rate);
        int32_t v;
        if (ins->vibrato_type == 1)
            v = c.autovib_pos > 127 ? 64 : -64;
        else if (ins->vibrato_type == 2)
            v = (((c.autovib_pos >> 1) + 64) & 127) - 64;
        else if (ins->vibrato_type == 3)
            v = ((-(c.autovib_pos >> 1) + 64) & 127) - 64;
        else
            v = tables().auto_vibrato_sine[c.autovib_pos];
        v = (v * static_cast<int16_t>(amp)) >> (6 + 8);
        uint16_t period = static_cast<uint16_t>(c.out_period + v);
        if (period >= MAX_PERIOD) period = 0;
        c.final_period = period;
    } else {
        c.final_period = c.out_period;
    }
}

// ---- The voice ----

double period_rate(const Ft2Sequencer& s, uint16_t period) {
    if (period == 0) return 0.0;
    if (s.linear) {
        // 768 periods an octave. The octave's shift is taken in 5 bits from an unsigned division that wraps
        // once the period passes the lowest octave (LINEAR_TOP, plus 767 for the rounding), so such a period
        // plays at a rate far from its note, mostly near 0. This is libopenmpt's form of FT2's wrap (FT2 wraps
        // the inverse period in 16 bits, which also moves the last 767 periods before the division wraps).
        const uint32_t octave_count =
            (static_cast<uint32_t>(LINEAR_TOP + LINEAR_PERIODS_PER_OCTAVE - 1) - period) / LINEAR_PERIODS_PER_OCTAVE;
        const int32_t shift = static_cast<int32_t>((14u - octave_count) & 31u) - 2;
        const int32_t within = period % LINEAR_PERIODS_PER_OCTAVE;
        // Within the octaves this is 2^((LINEAR_TOP - period - LINEAR_C4_INVERSE_PERIOD) / 768).
        const int32_t from_c4 = LINEAR_TOP - LINEAR_C4_INVERSE_PERIOD - within - shift * LINEAR_PERIODS_PER_OCTAVE;
        return C4_RATE * std::exp2(static_cast<double>(from_c4) / LINEAR_PERIODS_PER_OCTAVE);
    }
    return C4_RATE * AMIGA_C4_PERIOD / period;
}

void apply_to_voice(Song* song, const Ft2Sequencer& s, Ft2Channel& c) {
    Voice* voice = c.voice;
    Playback& p = song->playback;
    // The 5 ms ramp from the rate itself: a scan without mixing (whose playback has the intro's ramp) leaves
    // the voices as rendering does.
    const int32_t quick_ramp = p.mix_rate / FT2_RAMPS_PER_SECOND > 1 ? p.mix_rate / FT2_RAMPS_PER_SECOND : 1;
    const bool quick_change = (c.status & STATUS_QUICK_RAMP) != 0;
    const bool was_silent = voice->volume_left == 0 && voice->volume_right == 0;
    if (c.status & STATUS_TRIGGER) {
        // A sounding voice goes to its partner slot to ramp out; the note starts on the other.
        if (voice->sample != nullptr) {
            Voice* fresh = hand_to_partner(p.voices, voice);
            voice->ramp_length = quick_ramp;
            c.voice = fresh;
            voice = fresh;
        }
        const Sample* sample = c.sample;
        const uint32_t end = sample->loop_start + sample->loop_length;
        // A start at or beyond the sample's end cuts the note (9xx past the end).
        voice->sample = sample->data != nullptr && c.start_position < end ? sample : nullptr;
        start_voice_at(voice, c.start_position);
    }
    c.status = 0;

    // The global volume of this tick reaches every channel on the same tick, as libopenmpt plays it (FT2
    // itself gives a Gxx to the channels left of it a tick later).
    const float global = static_cast<float>(song->global_volume) * (1.0f / 64.0f);
    const float gain = c.final_volume * global * static_cast<float>(FT2_OUTPUT_GAIN * FT2_VOLUME_UNIT);
    const Tables& t = tables();
    voice->volume = static_cast<int32_t>(std::lround(c.final_volume * global * 255.0f));
    voice->applied_volume = voice->volume;
    voice->panning = c.final_pan;
    voice->applied_panning = c.final_pan;
    voice->volume_left = static_cast<int32_t>(std::lround(gain * t.sqrt_pan[256 - c.final_pan]));
    voice->volume_right = static_cast<int32_t>(std::lround(gain * t.sqrt_pan[c.final_pan]));
    // A change between two audible volumes (slides, tremolo, envelopes, the fade-out) ramps over the tick, as
    // FT2 and libopenmpt ramp it; notes, set volumes, cuts and key-offs, and every change from or to silence
    // ramp over 5 ms. A tick-long ramp lasts at least the 5 ms.
    const bool now_silent = voice->volume_left == 0 && voice->volume_right == 0;
    const bool quick = quick_change || was_silent || now_silent || song->samples_per_tick < quick_ramp;
    voice->ramp_length = quick ? quick_ramp : song->samples_per_tick;
    // A new global volume ramps over about 1 ms, as libopenmpt plays it (its own global volume ramp; FT2
    // ramps it over the tick).
    if (song->global_volume != s.previous_global) voice->ramp_length = p.mix_rate / GLOBAL_RAMPS_PER_SECOND;

    const double rate = period_rate(s, c.final_period);
    voice->frequency = static_cast<int32_t>(rate > 2147483647.0 ? 2147483647.0 : rate);
    double step = rate / p.mix_rate;
    // The mixer steps at most 2^16 frames per output frame.
    if (step > 65535.0) step = 65535.0;
    const uint64_t fixed = static_cast<uint64_t>(step * 4294967296.0);
    voice->step_int = static_cast<uint32_t>(fixed >> 32);
    voice->step_frac = static_cast<uint32_t>(fixed);
}

void start_afresh(Song* song, Ft2Sequencer& s) {
    std::memset(&s, 0, sizeof s);
    s.linear = (song->flags & FLAG_LINEAR_FREQUENCIES) != 0;
    s.tick = 1;  // the first tick reads the first row
    s.previous_global = song->global_volume;
    s.order = song->order_pos;
    s.row = song->row;
    s.rows = pattern_rows(song, s.order);
    if (s.row >= s.rows) s.row = 0;
    for (int32_t i = 0; i < TRACK_COUNT; ++i) {
        Ft2Channel& c = s.channels[i];
        c.voice = &song->playback.voices[i];
        c.instrument = &empty_instrument;
        c.sample = &empty_sample;
        c.old_pan = c.out_pan = c.final_pan = FT2_CENTRE_PAN;
    }
}

// FT2 moves to the next row on the last tick of a row.
void next_position(Song* song, Ft2Sequencer& s) {
    if (s.tick != 1) return;
    ++s.row;
    if (s.pattern_delay > 0) {
        s.pattern_delay_left = s.pattern_delay;
        s.pattern_delay = 0;
    }
    if (s.pattern_delay_left > 0) {
        --s.pattern_delay_left;
        if (s.pattern_delay_left > 0) --s.row;
    }
    if (s.break_flag) {
        s.break_flag = false;
        s.row = s.break_row;
    }
    if (s.row >= s.rows || s.jump_flag) {
        // The row a pattern loop left in break_row also starts the next pattern, as in FT2.
        s.row = s.break_row;
        s.break_row = 0;
        s.jump_flag = false;
        if (s.jump_overflow) {
            s.order = 0;
            s.jump_overflow = false;
        } else if (++s.order >= order_limit(song)) {
            const int32_t restart = song->restart_position;
            s.order = restart >= 0 && restart < order_limit(song) ? restart : 0;
        }
        s.rows = pattern_rows(song, s.order);
        if (s.row >= s.rows) s.row = 0;
    }
}

}  // namespace

Ft2Sequencer* ft2_create() { return static_cast<Ft2Sequencer*>(std::calloc(1, sizeof(Ft2Sequencer))); }

void ft2_release(Ft2Sequencer* sequencer) { std::free(sequencer); }

bool ft2_channel_view(const Song* song, int32_t channel, Ft2ChannelView* view) {
    if (song == nullptr || song->playback.sequencer_state == nullptr || channel < 0 || channel >= TRACK_COUNT)
        return false;
    const Ft2Sequencer& s = *static_cast<const Ft2Sequencer*>(song->playback.sequencer_state);
    const Ft2Channel& c = s.channels[channel];
    view->voice = c.voice;
    view->note = c.note;
    view->instrument = -1;
    // The channel's instrument is one of the song's or the shared empty one: found by address, without
    // comparing pointers into different objects.
    for (int32_t i = 0; song->instruments != nullptr && i < song->instrument_count; ++i) {
        if (c.instrument == &song->instruments[i]) {
            view->instrument = i;
            break;
        }
    }
    view->volume = c.real_volume;
    view->panning = c.out_pan;
    return true;
}

namespace {

// A saved state: the sequencer's own fields (all after its channels), then the song's channels, then the
// voice slot of each of those channels.
constexpr size_t sequencer_fields_offset = offsetof(Ft2Sequencer, tick);
constexpr size_t sequencer_fields_bytes = sizeof(Ft2Sequencer) - sequencer_fields_offset;

int32_t saved_channels(int32_t channels) {
    return channels < 0 ? 0 : (channels > TRACK_COUNT ? TRACK_COUNT : channels);
}

}  // namespace

size_t ft2_state_bytes(int32_t channels) {
    const auto n = static_cast<size_t>(saved_channels(channels));
    return sequencer_fields_bytes + n * (sizeof(Ft2Channel) + sizeof(int16_t));
}

void ft2_save(const Ft2Sequencer* sequencer, int32_t channels, const Playback& playback, void* out) {
    const int32_t n = saved_channels(channels);
    auto* bytes = static_cast<uint8_t*>(out);
    std::memcpy(bytes, reinterpret_cast<const uint8_t*>(sequencer) + sequencer_fields_offset, sequencer_fields_bytes);
    bytes += sequencer_fields_bytes;
    std::memcpy(bytes, sequencer->channels, static_cast<size_t>(n) * sizeof(Ft2Channel));
    bytes += static_cast<size_t>(n) * sizeof(Ft2Channel);
    for (int32_t i = 0; i < n; ++i) {
        const Voice* voice = sequencer->channels[i].voice;
        const int16_t slot = voice == nullptr ? int16_t{-1} : static_cast<int16_t>(voice - playback.voices);
        std::memcpy(bytes + static_cast<size_t>(i) * sizeof slot, &slot, sizeof slot);
    }
}

void ft2_restore(Ft2Sequencer* sequencer, int32_t channels, const void* in, Playback& playback) {
    const int32_t n = saved_channels(channels);
    const auto* bytes = static_cast<const uint8_t*>(in);
    std::memcpy(reinterpret_cast<uint8_t*>(sequencer) + sequencer_fields_offset, bytes, sequencer_fields_bytes);
    bytes += sequencer_fields_bytes;
    std::memcpy(sequencer->channels, bytes, static_cast<size_t>(n) * sizeof(Ft2Channel));
    bytes += static_cast<size_t>(n) * sizeof(Ft2Channel);
    for (int32_t i = 0; i < n; ++i) {
        int16_t slot;
        std::memcpy(&slot, bytes + static_cast<size_t>(i) * sizeof slot, sizeof slot);
        sequencer->channels[i].voice = slot >= 0 && slot < VOICE_COUNT ? &playback.voices[slot] : nullptr;
    }
}

void ft2_set_ramp(Playback& playback) {
    playback.ramp_frames = playback.mix_rate / FT2_RAMPS_PER_SECOND;  // as apply_to_voice's quick ramp
    if (playback.ramp_frames < 1) playback.ramp_frames = 1;
    playback.ramp_step = static_cast<float>(1.0 / playback.ramp_frames);
}

void ft2_tick(Song* song) {
    if (song == nullptr || song->playback.sequencer_state == nullptr) return;
    Ft2Sequencer& s = *static_cast<Ft2Sequencer*>(song->playback.sequencer_state);
    if (song->next_order < 0) start_afresh(song, s);
    const int32_t tracks = track_count(song);

    bool row_tick = false;
    if (--s.tick <= 0) {
        s.tick = song->speed;
        row_tick = true;
    }
    if (row_tick && s.pattern_delay_left == 0) {
        song->order_pos = s.order;
        song->row = s.row;
        const Pattern* pattern = pattern_at(song, s.order);
        for (int32_t i = 0; i < tracks; ++i) {
            NoteCell cell = {0, 0, 0, 0, 0};
            if (pattern != nullptr && s.row < pattern->rows) cell = pattern->cells[s.row * song->channel_count + i];
            if (cell.note == NOTE_KEY_OFF)
                cell.note = NOTE_OFF;
            else if (cell.note > NOTE_MAP_SIZE)
                cell.note = 0;
            new_row(song, s, s.channels[i], cell);
            update_volume_panning_vibrato(song, s.channels[i]);
        }
        if (song->row_trace) song->row_trace(song->row_trace_user, song->frame_position, song->order_pos, song->row);
    } else {
        for (int32_t i = 0; i < tracks; ++i) {
            tick_effects(song, s, s.channels[i]);
            update_volume_panning_vibrato(song, s.channels[i]);
        }
    }
    // Voices take the channels' values once every channel has run.
    for (int32_t i = 0; i < tracks; ++i) apply_to_voice(song, s, s.channels[i]);
    // Muted tracks: both voices of the track get target volume 0 (the mixer ramps them down and moves them on
    // silently). Every tick gives every voice its volume, so a track unmuted comes back on the next one.
    Playback& p = song->playback;
    if (p.muted_tracks != 0) {
        for (int32_t i = 0; i < tracks; ++i) {
            if (!(p.muted_tracks & (1u << i))) continue;
            for (Voice* v : {&p.voices[i], &p.voices[i + PARTNER_OFFSET]}) {
                v->volume_left = 0;
                v->volume_right = 0;
            }
        }
    }
    p.restored_tracks = 0;
    s.previous_global = song->global_volume;
    // song->tick names the tick that runs next, counted from its row's first (as the intro's sequencer
    // leaves it): 0 when the next tick reads a row.
    song->tick = s.tick <= 1 ? 0 : song->speed - s.tick + 1;
    next_position(song, s);
    song->next_order = s.order;
    song->next_row = s.row;
}

}  // namespace qxm
