// The sequencer (placeholder).
#include "player/track.h"

TrackChannel track_channels[TRACK_COUNT];

void sequencer_tick(Song*) {}
void set_tempo(Song* song, int32_t bpm) { song->bpm = bpm; }
