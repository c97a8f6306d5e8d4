// The module interface over one global song (placeholder until the loader lands).
#include "player/player.h"

int32_t module_load(const void*, int32_t) { return 0; }
bool module_play() { return false; }
bool module_stop() { return false; }
bool module_free() { return false; }
int32_t module_order() { return 0; }
int32_t module_row() { return 0; }
int32_t module_elapsed_ms() { return 0; }
int32_t module_channel_count() { return 0; }
uint16_t module_cell(int32_t) { return 0; }
Song* module_song() { return nullptr; }
