// Block mixing, the output ring and its settings, shared by live play and offline rendering.
#pragma once

#include <atomic>
#include <cstdint>

#include "player.h"

// Settings: nothing in the program changes them.
extern int32_t mix_rate;   // output frames per second
extern int32_t buffer_ms;  // the ring holds twice this

// Derived by song_play / song_render_begin.
extern int32_t block_frames;
extern int32_t ring_frames;
extern float seconds_per_frame;

// Song position reached at the end of each output block.
#pragma pack(push, 1)
struct PositionRecord {
    uint8_t order;
    uint8_t row;
    int32_t elapsed_ms;
};
#pragma pack(pop)

// The record of the block the device is playing now (play_block), read without a lock while the mixer
// thread writes others. False when no records exist (never played, or stopped). Caller's thread only.
bool heard_position_record(PositionRecord* record);

// Hand-over between the caller's thread and the mixer thread (sequentially consistent).
extern std::atomic<uint8_t> stop_request;
extern std::atomic<uint8_t> mixer_busy;
extern std::atomic<uint8_t> mixer_finished;
extern std::atomic<int32_t> play_block;
extern int32_t write_block;
extern Song* playing_song;

// Mixes the block at write_block, advances the sequencer through it and writes 16-bit frames.
void mix_block();
// Converts 2 * frames floats to 16-bit, nearest with ties to even, clamped.
void clip_block(int16_t* destination, const float* source, int32_t frames);
