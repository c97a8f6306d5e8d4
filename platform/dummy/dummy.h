// Controls of the dummy backend: whether a wave-out device exists, where it plays, and thread failures.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

// The device pulls (waveout_pulls, waveout_start_pull) instead of playing a looping buffer (default false).
void dummy_waveout_set_pulling(bool pulling);
// Asks the pulling device's fill function for frame_count frames into frames, as a pulling device does; -1
// when no pull is started.
int32_t dummy_waveout_pull(int16_t* frames, int32_t frame_count);
// A device can be opened (default true).
void dummy_waveout_set_available(bool available);
// The byte position the open device reports from now on (0 after every start).
void dummy_waveout_set_position(uint32_t bytes);
// Devices currently open, and buffers currently prepared (both 0 once everything is released).
int dummy_waveout_open_count();
int dummy_waveout_prepared_count();
// The buffer the open device plays, or null.
const void* dummy_waveout_buffer();
// The next platform_thread_create fails (once).
void dummy_thread_fail_next_create();
// Threads created and not yet joined.
int dummy_thread_live_count();
