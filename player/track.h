// Sequencer state of one pattern track and the operations that run on every tick.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

#include "player/song_records.h"
#include "player/voice.h"

namespace qxm {

enum { TRACK_COUNT = 32 };

// Update bits: what apply_to_voice transfers at the end of a tick.
enum : uint8_t {
    UPDATE_FREQUENCY = 1 << 0,
    UPDATE_VOLUME = 1 << 1,
    UPDATE_PANNING = 1 << 2,
    TRIGGER = 1 << 3,
    RESTART = 1 << 5,
};

// Music state of one track. Only the mixer thread touches these while a song plays.
struct TrackChannel {
    uint8_t note;  // 0-based
    uint8_t update;
    Voice* voice;  // voice c or its partner c + 32
    int32_t period;
    int32_t volume;
    int32_t panning;
    int32_t volume_offset;  // this tick only
    int32_t period_offset;  // this tick only
    int32_t vol_env_tick;
    int32_t vol_env_point;
    int32_t vol_env_fixed;  // 16.16
    int32_t vol_env_value;  // 0..64
    int32_t vol_env_step;   // 16.16 per tick
    uint8_t vol_env_done;
    int32_t pan_env_tick;
    int32_t pan_env_point;
    int32_t pan_env_fixed;
    int32_t pan_env_value;  // 0..64, 32 = centre
    int32_t pan_env_step;
    uint8_t pan_env_done;
    int32_t fadeout;      // 65536 = not faded
    int32_t autovib_pos;  // 0..255
    int32_t autovib_sweep;
    uint8_t key_off;
    uint8_t instrument;  // 0-based
    uint8_t real_note;   // modulo 256
    int32_t note_period;
    uint8_t last_effect;
    int32_t offset_memory;
    uint8_t porta_down_memory;
    uint8_t porta_up_memory;
    uint8_t xfine_down_memory;
    uint8_t xfine_up_memory;
    uint8_t volslide_memory;
    uint8_t panslide_memory;
    uint8_t retrig_mode;
    uint8_t retrig_interval;
    int32_t porta_target;
    uint8_t porta_speed;
    int8_t vibrato_pos;  // -32..31
    uint8_t vibrato_speed;
    uint8_t vibrato_depth;
    int8_t tremolo_pos;  // -32..31
    uint8_t tremolo_speed;
    uint8_t tremolo_depth;
    uint8_t tremor_count;
    uint8_t tremor_on;
    uint8_t tremor_off;
    int32_t loop_row;
    int32_t loop_count;
    uint8_t wave_control;  // bits 0..3 vibrato waveform, 4..7 tremolo waveform
    uint8_t fine_volslide_memory;
    uint8_t fine_porta_up_memory;
    uint8_t fine_porta_down_memory;
};

// The song's tick_handler: one tick of the whole song.
void sequencer_tick(Song* song);
// bpm sets samples_per_tick from the song's mix rate.
void set_tempo(Song* song, int32_t bpm);

// --- Row tick (sequencer.cpp) ---
// The first tick of a row for every track: notes, instruments, volume column, row-tick effects.
void process_row(Song* song);
// Restarts volume, panning, envelopes, fade-out and modulation phases from a sample.
void restart_instrument(TrackChannel* track, const Sample* sample);
// The row-tick part of one volume-column byte.
void apply_volume_column(TrackChannel* track, uint8_t volume_byte);

// The instrument and sample a track works with on this tick, from its instrument and note fields:
// the shared empty records when the instrument or the slot does not exist. Never null.
struct TrackSound {
    const Instrument* instrument;
    const Sample* sample;
};
TrackSound resolve_track_sound(const Song* song, const TrackChannel* track);

// --- Later ticks of a row (effects.cpp) ---
void process_tick(Song* song);
// Moves period toward porta_target by 4 * porta_speed.
void tone_porta_step(TrackChannel* track);
// Sets period_offset from the vibrato phase; the phase is not advanced.
void vibrato_offset(TrackChannel* track);
// vibrato_pos += vibrato_speed, kept within -32..31.
void vibrato_advance(TrackChannel* track);
// Sets volume_offset from the tremolo phase and advances the phase.
void tremolo_step(TrackChannel* track);
// Mutes the off part of the tremor cycle and counts the cycle.
void tremor_step(TrackChannel* track);
// One step of Axy / 5xy / 6xy with volslide_memory.
void volume_slide(TrackChannel* track);
// Vibrato and tremolo waveform magnitude 0..255 at phase -32..31: shape 0 sine, 1 ramp, 2 square.
int32_t waveform_value(int32_t shape, int32_t phase);

// --- Envelopes, auto-vibrato, periods and the voice (envelope.cpp, voice_update.cpp) ---
// The state of one envelope of a track; the fields live in TrackChannel.
struct EnvelopeState {
    int32_t* tick;
    int32_t* point;
    int32_t* fixed;  // 16.16
    int32_t* value;
    int32_t* step;  // 16.16 per tick
    uint8_t* done;
};
// The shape of one envelope of an instrument.
struct EnvelopeShape {
    const EnvelopePoint* points;
    int32_t count;
    int32_t sustain;
    int32_t loop_start;
    int32_t loop_end;
    uint8_t flags;  // bit 0 on, bit 1 sustain, bit 2 loop
};
EnvelopeShape volume_envelope(const Instrument* instrument);
EnvelopeShape panning_envelope(const Instrument* instrument);
EnvelopeState volume_envelope_state(TrackChannel* track);
EnvelopeState panning_envelope_state(TrackChannel* track);
// One tick of one envelope; update_bit is UPDATE_VOLUME or UPDATE_PANNING.
void step_envelope(TrackChannel* track, const EnvelopeShape& shape, const EnvelopeState& state, uint8_t update_bit);
// Lxx: moves the volume envelope to tick position (0..255).
void set_envelope_position(TrackChannel* track, const Instrument* instrument, int32_t position);
// One tick of fade-out after release.
void fade_out_step(TrackChannel* track, const Instrument* instrument);
// Auto-vibrato waveform value -64..64 for a type 0..3 at phase 0..255; 0 for other types.
int32_t auto_vibrato_value(int32_t type, int32_t position);
// One tick of the instrument's auto-vibrato; adds to period_offset.
void auto_vibrato_step(TrackChannel* track, const Instrument* instrument);
// Period of a 0-based note with a signed finetune: 64 units per semitone.
int32_t linear_period(int32_t note, int32_t finetune);
// Amiga period of a 0-based note with a signed finetune: note 48 is 1712.
int32_t amiga_period(int32_t note, int32_t finetune);
// Transfers the track's update bits to its voice; the last step of every track on every tick.
void apply_to_voice(TrackChannel* track, const Sample* sample, Song* song);

}  // namespace qxm
