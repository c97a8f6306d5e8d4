// Public interface of the XM module player: byte streams, the song model, playback, offline rendering.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Stream callbacks: the loader reads every byte through one registered set.

typedef void* (*StreamOpenFn)(const void* name);
typedef void (*StreamCloseFn)(void* stream);
typedef int32_t (*StreamReadFn)(uint8_t* destination, int32_t count, void* stream);
typedef void* (*StreamSeekFn)(void* stream, int32_t offset, uint8_t mode);  // mode 0 start, 1 current, 2 end
typedef int32_t (*StreamTellFn)(void* stream);

// Either all five are set or all five are null.
struct StreamCallbacks {
    StreamOpenFn open;
    StreamCloseFn close;
    StreamReadFn read;
    StreamSeekFn seek;
    StreamTellFn tell;
};

// The memory stream's object; it reads a block it does not own.
struct MemoryStream {
    int32_t length;
    int32_t position;  // 0 <= position <= length after every seek
    const uint8_t* base;
};

// What the stream handle layer hands to the loader; owns its stream object.
struct StreamHandle {
    uint8_t mode;
    void* stream;
    uint32_t value;
};

void set_stream_callbacks(StreamOpenFn open, StreamCloseFn close, StreamReadFn read, StreamSeekFn seek,
                          StreamTellFn tell);

void* memory_open(const void* name);
void memory_close(void* stream);
int32_t memory_read(uint8_t* destination, int32_t count, void* stream);
void* memory_seek(void* stream, int32_t offset, uint8_t mode);
int32_t memory_tell(void* stream);

StreamHandle* stream_open(const void* name, uint8_t mode, uint32_t value);
void stream_close(StreamHandle* handle);
int32_t stream_read(uint8_t* destination, int32_t count, StreamHandle* handle);
void stream_seek(StreamHandle* handle, int32_t offset, uint8_t mode);
int32_t stream_tell(StreamHandle* handle);

// ---------------------------------------------------------------------------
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
    int32_t panning;       // 0..255
    uint8_t bits;          // 16 once loaded
    uint8_t loop_mode;     // 1 none, 2 forward, 4 ping-pong
    int8_t relative_note;
};

enum { MAX_SAMPLES_PER_INSTRUMENT = 32, ENVELOPE_POINTS = 20, NOTE_MAP_SIZE = 96 };

struct Instrument {
    int32_t sample_count;                         // 0..32
    Sample* samples[MAX_SAMPLES_PER_INSTRUMENT];  // slots >= sample_count point at empty_sample
    uint8_t note_map[NOTE_MAP_SIZE];
    EnvelopePoint vol_points[ENVELOPE_POINTS];    // the file fills the first 12
    EnvelopePoint pan_points[ENVELOPE_POINTS];
    uint8_t vol_point_count;
    uint8_t pan_point_count;
    uint8_t vol_sustain;
    uint8_t vol_loop_start;
    uint8_t vol_loop_end;
    uint8_t pan_sustain;
    uint8_t pan_loop_start;
    uint8_t pan_loop_end;
    uint8_t vol_env_flags;  // bit 0 on, bit 1 sustain, bit 2 loop
    uint8_t pan_env_flags;
    uint8_t vibrato_type;
    uint8_t vibrato_sweep;
    uint8_t vibrato_depth;
    uint8_t vibrato_rate;
    uint16_t fadeout;  // twice the file value
};

typedef void (*TickHandler)(Song* song);
// Supplies plain (not delta-coded) sample data instead of the stream.
typedef void (*SampleLoader)(void* destination, int32_t byte_count, int32_t bits, int32_t instrument_index,
                             int32_t sample_index);
// Observes every row tick: the output frame (counted from play or render start) at which the row starts.
typedef void (*RowTraceFn)(void* user, int64_t frame, int32_t order, int32_t row);

struct Song {
    Pattern* patterns;
    Instrument* instruments;
    int32_t samples_left;      // output frames still to mix before the next tick
    int32_t samples_per_tick;
    int16_t song_length;
    int16_t restart_position;
    int16_t channel_count;
    int32_t referenced_patterns;
    int32_t pattern_count;
    int16_t instrument_count;
    uint16_t flags;  // bit 0: linear frequency table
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
};

// Shared fallbacks for missing instruments and samples; never released.
extern Instrument empty_instrument;
extern Sample empty_sample;

// Why the last song_create / module_load refused its input ("" when it did not).
const char* player_last_error();

Song* song_create(const void* name, SampleLoader sample_loader);
bool song_free(Song* song);
bool song_play(Song* song);
bool song_stop(Song* song);
int32_t song_order(Song* song);
int32_t song_row(Song* song);
int32_t song_elapsed_ms(Song* song);

// Offline rendering through the same block mixer as live play; no device, no thread.
bool song_render_begin(Song* song);
int32_t song_render(Song* song, int16_t* frames, int32_t frame_count);  // interleaved stereo; returns frames written
void song_render_end(Song* song);

// The module interface: one global song loaded from memory.
int32_t module_load(const void* data, int32_t size);
bool module_play();
bool module_stop();
bool module_free();
int32_t module_order();
int32_t module_row();
int32_t module_elapsed_ms();
int32_t module_channel_count();
uint16_t module_cell(int32_t track);
Song* module_song();  // the loaded song, or null
