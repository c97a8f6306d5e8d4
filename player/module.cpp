// The module interface: one global song loaded from a block of memory, and queries about what is heard.
// SPDX-License-Identifier: Zlib
#include "player/pass.h"
#include "player/song.h"
#include "player/song_internal.h"

using namespace qxm;

namespace {
// The song module_load created, or null.
Song* current_module() { return module_interface.current_module; }
}  // namespace

int32_t module_load(const void* data, int32_t size) {
    clear_player_error();
    if (!data) {
        set_player_error("no module data");
        return 0;
    }
    // A song still loaded would be lost with its memory: free it (stopping it if it plays) first.
    module_free();
    module_interface.memory_base = static_cast<const uint8_t*>(data);
    module_interface.memory_size = size;
    set_stream_callbacks(memory_open, memory_close, memory_read, memory_seek, memory_tell);
    module_interface.current_module = song_create(nullptr, nullptr);
    return module_interface.current_module ? 1 : 0;
}

bool module_play() { return current_module() && song_play(current_module()); }

bool module_stop() { return current_module() && song_stop(current_module()); }

bool module_free() {
    if (!module_interface.current_module) return false;
    song_free(module_interface.current_module);
    module_interface.current_module = nullptr;
    return true;
}

int32_t module_order() { return song_order(current_module()); }
int32_t module_row() { return song_row(current_module()); }
int32_t module_elapsed_ms() { return song_elapsed_ms(current_module()); }

int32_t module_channel_count() { return current_module() ? current_module()->channel_count : 0; }

// Note in the low byte, instrument in the high byte; 0 for a track, order or row outside the song.
uint16_t module_cell(int32_t track) {
    Song* song = current_module();
    if (!song || track < 0 || track >= song->channel_count) return 0;
    const int32_t order = module_order();
    const int32_t row = module_row();
    if (order < 0 || order >= 256) return 0;
    const int32_t pattern_index = song->orders[order];
    if (pattern_index >= song->pattern_count) return 0;
    const Pattern& pattern = song->patterns[pattern_index];
    if (!pattern.cells || row < 0 || row >= pattern.rows) return 0;
    const NoteCell& cell = pattern.cells[row * song->channel_count + track];
    return static_cast<uint16_t>(cell.note | cell.instrument << 8);
}

Song* module_song() { return current_module(); }

int64_t module_pass_frames(int32_t rate, int64_t max_frames) {
    return current_module() ? song_pass_frames(current_module(), rate, max_frames) : -1;
}
