// Sequencer state of one pattern track and the operations that run on every tick.
#pragma once

#include <cstdint>

#include "player.h"
#include "voice.h"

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
    uint8_t note;         // 0-based
    uint8_t update;
    Voice* voice;         // voice c or its partner c + 32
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
    int32_t fadeout;        // 65536 = not faded
    int32_t autovib_pos;    // 0..255
    int32_t autovib_sweep;
    uint8_t key_off;
    uint8_t instrument;     // 0-based
    uint8_t real_note;      // modulo 256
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
    int8_t vibrato_pos;     // -32..31
    uint8_t vibrato_speed;
    uint8_t vibrato_depth;
    int8_t tremolo_pos;     // -32..31
    uint8_t tremolo_speed;
    uint8_t tremolo_depth;
    uint8_t tremor_count;
    uint8_t tremor_on;
    uint8_t tremor_off;
    int32_t loop_row;
    int32_t loop_count;
    uint8_t wave_control;   // bits 0..3 vibrato waveform, 4..7 tremolo waveform
    uint8_t fine_volslide_memory;
    uint8_t fine_porta_up_memory;
    uint8_t fine_porta_down_memory;
};

extern TrackChannel track_channels[TRACK_COUNT];

// The song's tick_handler: one tick of the whole song.
void sequencer_tick(Song* song);
// bpm sets samples_per_tick from mix_rate.
void set_tempo(Song* song, int32_t bpm);
