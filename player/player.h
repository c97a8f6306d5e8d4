// Public interface of the XM module player: byte streams, the song model, playback, offline rendering.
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

// The song record and its playback state live in the core's own header.
#include "player/song.h"

// Shared fallbacks for missing instruments and samples; never released.
extern Instrument empty_instrument;
extern Sample empty_sample;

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

// ---------------------------------------------------------------------------
// Loading without registered state: any thread, any number of songs at once.

namespace qxm {

// A block of module data for memory_source_open; the block is not owned and must outlive the load.
struct MemorySource {
    const uint8_t* data;
    int32_t size;
};

// Opens a MemoryStream over the MemorySource that name points at (no registered state involved).
void* memory_source_open(const void* name);

// Streams over a file; name is a path. Return values as for the memory stream.
void* file_open(const void* name);
void file_close(void* stream);
int32_t file_read(uint8_t* destination, int32_t count, void* stream);
void* file_seek(void* stream, int32_t offset, uint8_t mode);
int32_t file_tell(void* stream);

// stream_open with the given callback set instead of the registered one.
StreamHandle* stream_open_with(const StreamCallbacks& callbacks, const void* name, uint8_t mode, uint32_t value);

// What kind of refusal a load ended with; LoadStatus::ok when it loaded.
enum class LoadStatus : int32_t { ok = 0, refused, memory, unopened, no_callbacks };

enum { MAX_LOAD_WARNINGS = 8, LOAD_TEXT_BYTES = 192 };

// Why a load was refused, for the caller that asked (text empty when it was not), and the damage found in
// a module that loaded anyway (at most MAX_LOAD_WARNINGS sentences; the rest are dropped).
struct LoadError {
    char text[LOAD_TEXT_BYTES];
    LoadStatus status;
    int32_t warning_count;
    char warnings[MAX_LOAD_WARNINGS][LOAD_TEXT_BYTES];
};

// Loading options beyond the stream: probe reads headers and patterns but steps over sample data
// without allocating it (the song then has no sample frames and is only good for being freed).
struct LoadOptions {
    bool probe;
};

// Loads a module through the given callback set; safe on any thread, touches no shared state. Null, with
// the reason in error (when given), when the module cannot be opened or is refused.
Song* song_load(const StreamCallbacks& callbacks, const void* name, SampleLoader sample_loader, LoadError* error,
                const LoadOptions& options = LoadOptions{});

}  // namespace qxm
