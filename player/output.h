// Block mixing, the output ring and its settings, shared by live play and offline rendering.
#pragma once

#include <atomic>
#include <cstdint>

#include "player.h"

// Settings: nothing in the program changes them. song_play and song_render_begin refuse values outside
// 1000..384000 frames per second and 20..10000 ms.
extern int32_t mix_rate;   // output frames per second
extern int32_t buffer_ms;  // the ring holds twice this

// Derived by song_play / song_render_begin (derive_output_settings).
extern int32_t block_frames;  // frames per output block: mix_rate / 50, plus 3, rounded down to a multiple of 4
extern int32_t ring_frames;   // (buffer_ms / 20) * block_frames * 2
extern int32_t block_count;   // ring_frames / block_frames
extern float seconds_per_frame;

// Computes the derived values above and the mixer's ramp_frames / ramp_step from mix_rate and buffer_ms.
// False (and nothing changed) when the settings are out of range.
bool derive_output_settings();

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
// Owned by whichever thread runs mix_block (the caller during the prefill, the mixer thread afterwards).
extern int32_t write_block;
// Written only by the caller's thread, while no mixer thread runs.
extern Song* playing_song;

// Output frames mixed since play or render start (the start of block write_block). Mixing thread only.
extern int64_t mixed_frames;

// Mixes the block at write_block, advances the sequencer through it and writes 16-bit frames.
void mix_block();
// Converts 2 * frames floats to 16-bit, nearest with ties to even, clamped.
void clip_block(int16_t* destination, const float* source, int32_t frames);
// The mixer thread: polls the device every 5 ms and re-mixes the blocks it has finished; returns 0.
int mixer_thread_main(void* unused);
