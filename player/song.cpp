// Streams, songs and their queries (placeholder).
#include "player/player.h"
#include "player/stream.h"

StreamCallbacks stream_callbacks;

Instrument empty_instrument;
Sample empty_sample;

const char* player_last_error() { return ""; }
Song* song_create(const void*, SampleLoader) { return nullptr; }
bool song_free(Song*) { return false; }
int32_t song_order(Song*) { return 0; }
int32_t song_row(Song*) { return 0; }
int32_t song_elapsed_ms(Song*) { return 0; }
