// The records a loaded module is made of: cells, patterns, envelope points, samples, instruments.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

// The song model. Every record is allocated zero-filled; the Song owns all of it.

struct Song;

// One pattern cell, as stored in the file after unpacking.
struct NoteCell {
    uint8_t note;        // 0 none, 1..96 notes, 255 key-off
    uint8_t instrument;  // 0 none, 1..128
    uint8_t volume;      // volume-column byte as stored
    uint8_t effect;
    uint8_t param;
};

struct Pattern {
    int32_t rows;
    NoteCell* cells;  // rows * channel_count cells, row-major: row r, track t at r * channel_count + t
};

struct EnvelopePoint {
    uint16_t x;  // tick
    uint16_t y;  // value 0..64
};

struct Sample {
    int16_t* data;         // length frames, then 16 zero bytes (loop guard frame, interpolation past the end)
    uint32_t length;       // frames
    uint32_t loop_start;   // frames
    uint32_t loop_length;  // frames; without a loop: start 0 and length = length
    uint8_t volume;        // 0..64
    int8_t finetune;
    int32_t panning;    // 0..255
    uint8_t bits;       // 16 once loaded
    uint8_t loop_mode;  // LOOP_NONE, LOOP_FORWARD or LOOP_PING_PONG (player/xm_format.h)
    int8_t relative_note;
    char name[23];  // as stored in the file (22 bytes), then a 0
};

// ENVELOPE_POINTS: the most points an XM envelope describes; the loader reads no more.
enum { MAX_SAMPLES_PER_INSTRUMENT = 32, ENVELOPE_POINTS = 12, NOTE_MAP_SIZE = 96 };

struct Instrument {
    int32_t sample_count;                         // 0..32
    Sample* samples[MAX_SAMPLES_PER_INSTRUMENT];  // slots >= sample_count point at empty_sample
    uint8_t note_map[NOTE_MAP_SIZE];
    EnvelopePoint vol_points[ENVELOPE_POINTS];
    EnvelopePoint pan_points[ENVELOPE_POINTS];
    uint8_t vol_point_count;
    uint8_t pan_point_count;
    uint8_t vol_sustain;
    uint8_t vol_loop_start;
    uint8_t vol_loop_end;
    uint8_t pan_sustain;
    uint8_t pan_loop_start;
    uint8_t pan_loop_end;
    uint8_t vol_env_flags;  // ENVELOPE_ON, ENVELOPE_SUSTAIN, ENVELOPE_LOOP (player/xm_format.h)
    uint8_t pan_env_flags;
    uint8_t vibrato_type;
    uint8_t vibrato_sweep;
    uint8_t vibrato_depth;
    uint8_t vibrato_rate;
    uint16_t fadeout;  // twice the file value
    char name[23];     // as stored in the file (22 bytes), then a 0
};
