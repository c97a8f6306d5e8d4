// The XM loader: loading without registered state, and reading a file through a StreamHandle into a Song.
// SPDX-License-Identifier: Zlib
#pragma once

#include "player/player.h"
#include "player/song.h"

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

namespace qxm {

// Fills song from handle.
// On refusal false, with the reason and its status in error (which may be null); warnings about damage
// the load got past are added to error as well.
bool load_song(Song* song, StreamHandle* handle, LoadError* error, const LoadOptions& options = LoadOptions{});

}  // namespace qxm
