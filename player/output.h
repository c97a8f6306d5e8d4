// Settings of song_play and song_render_begin (rate and buffer length), and the live layer's mixer thread.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

#include "player/playback.h"
#include "player/player.h"

// Settings that song_play and song_render_begin give a song: nothing in the program changes them. They
// refuse values outside 1000..384000 frames per second and 20..10000 ms. Caller's thread only.
extern int32_t mix_rate;   // output frames per second
extern int32_t buffer_ms;  // the ring holds twice this

// The mixer thread of a live song: polls the device every 5 ms and re-mixes the blocks it has finished;
// returns 0. song is the Song being played.
int mixer_thread_main(void* song);

// Mixer threads of live songs that have not ended yet.
int32_t live_mixer_threads();
