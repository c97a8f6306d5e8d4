// Byte streams (callback set, memory stream, handles) and the song operations: create, free, position queries.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "player/loader.h"
#include "player/output.h"
#include "player/player.h"
#include "player/song_internal.h"
#include "player/stream.h"

StreamCallbacks stream_callbacks;

Instrument empty_instrument;
Sample empty_sample;

const uint8_t* memory_base = nullptr;
int32_t memory_size = 0;

// ---------------------------------------------------------------------------
// Refusal reasons

namespace {
char last_error[192];
}

void set_player_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(last_error, sizeof last_error, format, args);
    va_end(args);
}

void clear_player_error() { last_error[0] = 0; }

const char* player_last_error() { return last_error; }

// ---------------------------------------------------------------------------
// Stream callbacks

void set_stream_callbacks(StreamOpenFn open, StreamCloseFn close, StreamReadFn read, StreamSeekFn seek,
                          StreamTellFn tell) {
    if (open && close && read && seek && tell)
        stream_callbacks = StreamCallbacks{open, close, read, seek, tell};
    else
        stream_callbacks = StreamCallbacks{};
}

// ---------------------------------------------------------------------------
// Memory stream over memory_base / memory_size. Positions stay within 0..length.

void* memory_open(const void*) {
    auto* stream = static_cast<MemoryStream*>(calloc(1, sizeof(MemoryStream)));
    if (!stream) return nullptr;
    stream->base = memory_base;
    stream->length = memory_base && memory_size > 0 ? memory_size : 0;
    stream->position = 0;
    return stream;
}

void memory_close(void* stream) { free(stream); }

int32_t memory_read(uint8_t* destination, int32_t count, void* stream) {
    auto* s = static_cast<MemoryStream*>(stream);
    if (!s || !destination || count <= 0) return 0;
    const int32_t remaining = s->length - s->position;
    if (count > remaining) count = remaining;
    if (count <= 0) return 0;
    memcpy(destination, s->base + s->position, static_cast<size_t>(count));
    s->position += count;
    return count;
}

void* memory_seek(void* stream, int32_t offset, uint8_t mode) {
    auto* s = static_cast<MemoryStream*>(stream);
    if (!s) return nullptr;
    int64_t position = s->position;  // 64-bit so that no offset can overflow
    switch (mode) {
        case 0: position = offset; break;
        case 1: position += offset; break;
        case 2: position = static_cast<int64_t>(s->length) + offset; break;
        default: return s;
    }
    if (position > s->length) position = s->length;
    if (position < 0) position = 0;
    s->position = static_cast<int32_t>(position);
    return s;
}

int32_t memory_tell(void* stream) {
    auto* s = static_cast<MemoryStream*>(stream);
    return s ? s->position : 0;
}

// ---------------------------------------------------------------------------
// Stream handles over the registered callbacks

StreamHandle* stream_open(const void* name, uint8_t mode, uint32_t value) {
    if (!stream_callbacks_registered()) return nullptr;
    auto* handle = static_cast<StreamHandle*>(calloc(1, sizeof(StreamHandle)));
    if (!handle) return nullptr;
    handle->mode = mode;
    handle->value = value;
    handle->stream = stream_callbacks.open(name);
    if (!handle->stream) {
        free(handle);
        return nullptr;
    }
    return handle;
}

void stream_close(StreamHandle* handle) {
    if (!handle) return;
    if (stream_callbacks_registered()) stream_callbacks.close(handle->stream);
    free(handle);
}

int32_t stream_read(uint8_t* destination, int32_t count, StreamHandle* handle) {
    if (!handle || !stream_callbacks_registered()) return 0;
    return stream_callbacks.read(destination, count, handle->stream);
}

void stream_seek(StreamHandle* handle, int32_t offset, uint8_t mode) {
    if (!handle || !stream_callbacks_registered()) return;
    stream_callbacks.seek(handle->stream, offset, mode);
}

int32_t stream_tell(StreamHandle* handle) {
    if (!handle || !stream_callbacks_registered()) return 0;
    return stream_callbacks.tell(handle->stream);
}

// ---------------------------------------------------------------------------
// Songs

Song* song_create(const void* name, SampleLoader sample_loader) {
    clear_player_error();
    if (!stream_callbacks_registered()) {
        set_player_error("no stream callbacks are registered");
        return nullptr;
    }
    auto* song = static_cast<Song*>(calloc(1, sizeof(Song)));
    if (!song) {
        set_player_error("out of memory");
        return nullptr;
    }
    StreamHandle* handle = stream_open(name, 0, 0);
    if (!handle) {
        free(song);
        set_player_error("the module could not be opened");
        return nullptr;
    }
    song->sample_loader = sample_loader;
    const bool loaded = load_song(song, handle);
    stream_close(handle);
    if (!loaded) {
        song_free(song);
        return nullptr;
    }
    return song;
}

bool song_free(Song* song) {
    if (!song) return false;
    while (mixer_busy.load()) {
    }
    song_stop(song);
    if (song->instruments) {
        for (int32_t i = 0; i < song->instrument_count; ++i) {
            Instrument& instrument = song->instruments[i];
            for (int32_t j = 0; j < instrument.sample_count && j < MAX_SAMPLES_PER_INSTRUMENT; ++j) {
                Sample* sample = instrument.samples[j];
                if (!sample || sample == &empty_sample) continue;
                free(sample->data);
                free(sample);
            }
        }
        free(song->instruments);
    }
    if (song->patterns) {
        for (int32_t p = 0; p < song->pattern_count; ++p) free(song->patterns[p].cells);
        free(song->patterns);
    }
    free(song);
    return true;
}

// The position and time of the block being heard; 0 before the first play and after a stop.
int32_t song_order(Song* song) {
    PositionRecord record;
    return song && heard_position_record(&record) ? record.order : 0;
}

int32_t song_row(Song* song) {
    PositionRecord record;
    return song && heard_position_record(&record) ? record.row : 0;
}

int32_t song_elapsed_ms(Song* song) {
    PositionRecord record;
    return song && heard_position_record(&record) ? record.elapsed_ms : 0;
}
