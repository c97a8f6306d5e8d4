// Player internals shared by the stream layer and the module interface.
// SPDX-License-Identifier: Zlib
#pragma once

#include <atomic>
#include <cstdint>

#include "player/loader.h"
#include "player/player.h"

// The state of the module interface (player.h), whose calls take no song or context: the current module, the
// song playing live, the registered stream callbacks, the memory the memory stream reads and the last refusal.
// One record for the process, because that interface is one per process; the qxm.h interface keeps all of
// this per context instead. Caller's thread only, except where a field says otherwise.
struct ModuleInterface {
    Song* current_module = nullptr;  // the song module_load created, until module_free
    Song* playing_song = nullptr;    // the song song_play started last while it plays live; null once it stops
    // All five set, or all five null. A stream handle copies the set when it opens, so changing the set later
    // (or on another thread) does not affect a load that is running.
    StreamCallbacks stream_callbacks = {};
    // The memory source that memory_open copies into each new MemoryStream; set by module_load.
    const uint8_t* memory_base = nullptr;
    int32_t memory_size = 0;
    qxm::LoadError last_error = {};         // why song_create or module_load refused, for player_last_error
    std::atomic<int32_t> mixer_threads{0};  // created and not yet joined, over all songs; any thread
};
extern ModuleInterface module_interface;

namespace qxm {

// Records why a load was refused (printf-style); player_last_error() returns it. Caller's thread only.
void set_player_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void clear_player_error();

}  // namespace qxm
