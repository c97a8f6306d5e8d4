// The song record: a loaded module and its sequencer state, with the playback it owns. Internal to the core.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

#include "player/playback.h"
#include "player/player.h"
#include "player/song_records.h"

typedef void (*TickHandler)(Song* song);
// Observes every row tick: the output frame (counted from play or render start) at which the row starts.
typedef void (*RowTraceFn)(void* user, int64_t frame, int32_t order, int32_t row);

struct Song {
    char name[21];     // module name as stored in the file (20 bytes), then a 0
    char tracker[21];  // name of the program that wrote the file, likewise
    Pattern* patterns;
    Instrument* instruments;
    int32_t samples_left;  // output frames still to mix before the next tick
    int32_t samples_per_tick;
    int16_t song_length;
    int16_t restart_position;
    int16_t channel_count;
    int32_t referenced_patterns;
    int32_t pattern_count;
    int16_t instrument_count;
    uint16_t flags;  // FLAG_LINEAR_FREQUENCIES (player/xm_format.h)
    int16_t default_speed;
    int16_t default_bpm;
    uint8_t orders[256];
    uint8_t initial_global_volume;
    int32_t global_volume;  // 0..64
    uint8_t global_volslide_memory;
    int32_t tick;
    int32_t speed;
    int32_t bpm;
    int32_t row;
    int32_t order_pos;
    int32_t pattern_delay;
    int32_t next_row;    // -1 = none
    int32_t next_order;  // -1 = none
    int32_t elapsed_ms;
    TickHandler tick_handler;
    SampleLoader sample_loader;

    // Additions for observers; the player's own behaviour does not depend on them.
    int64_t frame_position;  // output frames mixed since play or render start, when the current tick began
    RowTraceFn row_trace;    // null: no trace
    void* row_trace_user;

    // Voices, tracks, mix settings and the output ring of this song's play or render.
    qxm::Playback playback;
};


// Shared fallbacks for missing instruments and samples: all zero, read-only, never released.
extern const Instrument empty_instrument;
extern const Sample empty_sample;
