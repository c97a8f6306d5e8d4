// The intro's interface to the XM module player: byte streams, songs by pointer, playback, offline rendering.
// SPDX-License-Identifier: Zlib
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

// What the stream handle layer hands to the loader; owns its stream object, which it reads through the
// callback set it was opened with.
struct StreamHandle {
    uint8_t mode;
    void* stream;
    uint32_t value;
    StreamCallbacks callbacks;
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

// A loaded song with its sequencer and playback state. Its record is the core's own (player/song.h): callers
// hold it by pointer and reach it through the calls below.
struct Song;

// Supplies plain (not delta-coded) sample data instead of the stream.
typedef void (*SampleLoader)(void* destination, int32_t byte_count, int32_t bits, int32_t instrument_index,
                             int32_t sample_index);

// Why the last song_create / module_load refused its input ("" when it did not). Caller's thread only.
const char* player_last_error();

// Loads through the registered callbacks (qxm::song_load), reason in player_last_error().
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
// Output frames in one pass of the loaded song at rate: where it first comes back to a row it has played,
// found by its sequencer alone (nothing is mixed, the finetunes E5y changes on the way are put back), at
// most max_frames. The song is left stopped. -1 without a song, for a rate out of range or without memory.
int64_t module_pass_frames(int32_t rate, int64_t max_frames);
