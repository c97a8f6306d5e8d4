// Block mixing, the output ring and its settings, shared by live play and offline rendering.
#pragma once

#include <cstdint>

#include "player.h"

// Settings: nothing in the program changes them.
extern int32_t mix_rate;   // output frames per second
extern int32_t buffer_ms;  // the ring holds twice this

// Derived by song_play / song_render_begin.
extern int32_t block_frames;
extern int32_t ring_frames;
extern float seconds_per_frame;

// Mixes the block at write_block, advances the sequencer through it and writes 16-bit frames.
void mix_block();
// Converts 2 * frames floats to 16-bit, nearest with ties to even, clamped.
void clip_block(int16_t* destination, const float* source, int32_t frames);
