// The song operations: load, create, free, position queries.
// SPDX-License-Identifier: Zlib
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "player/loader.h"
#include "player/playback.h"
#include "player/player.h"
#include "player/song_internal.h"
#include "player/stream.h"


// The module interface's state: one per process.
ModuleInterface module_interface;

// ---------------------------------------------------------------------------
// Refusal reasons of the global interface's calls (song_create, module_load), read by player_last_error()

namespace qxm {

// Text too long for the buffer is cut short and still terminated. There is one buffer per process,
// so each call replaces the previous reason.
void set_player_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(module_interface.last_error.text, sizeof module_interface.last_error.text, format, args);
    va_end(args);
}

void clear_player_error() { module_interface.last_error.text[0] = 0; }

}  // namespace qxm

using namespace qxm;

// Returns the shared buffer itself: the caller must not free it, and should copy the text if it
// has to outlast the next call that sets or clears it.
const char* player_last_error() { return module_interface.last_error.text; }

// ---------------------------------------------------------------------------
// Songs

namespace qxm {

namespace {

// Returns null after recording reason (shorter than LoadError::text) in error.
__attribute__((noinline)) Song* refuse(LoadError* error, LoadStatus status, const char* reason) {
    memcpy(error->text, reason, strlen(reason) + 1);
    error->status = status;
    return nullptr;
}

}  // namespace

// Not inlined: song_create is only a call to it.
__attribute__((noinline)) Song* song_load(const StreamCallbacks& callbacks, const void* name,
                                          SampleLoader sample_loader, LoadError* error, const LoadOptions& options) {
    LoadError ignored;
    // Callers may pass no error record; the local one then takes the writes, so the code below
    // need not test for null.
    if (!error) error = &ignored;
    error->text[0] = 0;
    error->status = LoadStatus::ok;
    error->warning_count = 0;
    if (!callbacks.open || !callbacks.close || !callbacks.read || !callbacks.seek || !callbacks.tell)
        return refuse(error, LoadStatus::no_callbacks, "no stream callbacks are registered");
    // Zeroed memory matters: song_free relies on null pointers to tell what a load that stopped
    // early never allocated.
    auto* song = static_cast<Song*>(calloc(1, sizeof(Song)));
    if (!song) return refuse(error, LoadStatus::memory, "out of memory");
    song->playback.sync.mixer_finished = 1;
    StreamHandle* handle = stream_open_with(callbacks, name, 0, 0);
    if (!handle) {
        // Nothing hangs off the song yet, so a plain free is enough. After load_song has run,
        // song_free is needed to release whatever it attached.
        free(song);
        return refuse(error, LoadStatus::unopened, "the module could not be opened");
    }
    song->sample_loader = sample_loader;
    const bool loaded = load_song(song, handle, error, options);
    // Closed before the result is looked at, so success and failure both release the stream. On
    // failure the error stays as load_song left it.
    stream_close(handle);
    if (!loaded) {
        song_free(song);
        return nullptr;
    }
    return song;
}

}  // namespace qxm

Song* song_create(const void* name, SampleLoader sample_loader) {
    // Writes into the process-wide error record, which is how player_last_error can explain a null
    // result.
    return song_load(module_interface.stream_callbacks, name, sample_loader, &module_interface.last_error);
}

bool song_free(Song* song) {
    if (!song) return false;
    // Comes first because voices refer to samples, which are freed below.
    playback_release(song);
    if (song->instruments) {
        for (int32_t i = 0; i < song->instrument_count; ++i) {
            Instrument& instrument = song->instruments[i];
            for (int32_t j = 0; j < instrument.sample_count && j < MAX_SAMPLES_PER_INSTRUMENT; ++j) {
                Sample* sample = instrument.samples[j];
                // Slots may be null or point to the shared empty_sample, which does not belong to
                // the song and must not be freed.
                if (!sample || sample == &empty_sample) continue;
                free(sample->data);
                free(sample);
            }
        }
        free(song->instruments);
    }
    if (song->patterns) {
        // Patterns without cells are fine here, since free accepts null.
        for (int32_t p = 0; p < song->pattern_count; ++p) free(song->patterns[p].cells);
        free(song->patterns);
    }
    free(song);
    return true;
}

// The position and time of the block being heard; 0 before the first play and after a stop.
int32_t song_order(Song* song) {
    PositionRecord record;
    // The record is read only when the call reports success. Each query fetches its own, so an
    // order and a row from two calls may belong to different blocks.
    return heard_position_record(song, &record) ? record.order : 0;
}

int32_t song_row(Song* song) {
    PositionRecord record;
    return heard_position_record(song, &record) ? record.row : 0;
}

int32_t song_elapsed_ms(Song* song) {
    PositionRecord record;
    return heard_position_record(song, &record) ? record.elapsed_ms : 0;
}
