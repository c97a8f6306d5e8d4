// Wave-out: 16-bit stereo PCM on the default device, from one buffer played in a loop, or, where the device
// pulls (a web page, which has no thread for a mixer), from a fill function it calls when it wants samples.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

typedef struct PlatformWaveOut* WaveOutHandle;

// Opens the default device for 16-bit signed stereo at rate frames per second; null when there is none.
WaveOutHandle waveout_open(int32_t rate);
// Registers buffer (bytes long, owned by the caller until waveout_unprepare) to be played in an endless loop.
bool waveout_prepare_loop(WaveOutHandle device, void* buffer, uint32_t bytes);
// Starts playing the prepared buffer from its first byte.
bool waveout_start(WaveOutHandle device);
// Bytes played since start (not wrapped at the buffer length); false when the position is unknown.
bool waveout_position_bytes(WaveOutHandle device, uint32_t* bytes);
// Stops playing; the buffer is no longer read after this returns.
void waveout_reset(WaveOutHandle device);
void waveout_unprepare(WaveOutHandle device);
void waveout_close(WaveOutHandle device);

// Writes frame_count interleaved stereo frames into frames (owned by the device) and returns how many it
// wrote; the device makes the rest silent. Called on the thread that started the pull.
typedef int32_t (*WaveOutFill)(void* context, int16_t* frames, int32_t frame_count);
// True where the device pulls: it is started with waveout_start_pull, and the functions above open nothing.
bool waveout_pulls();
// Starts pulling at rate frames per second from fill (with context), until waveout_stop_pull; false when
// the device cannot (none, another rate, or a device that plays a looping buffer instead).
bool waveout_start_pull(int32_t rate, WaveOutFill fill, void* context);
// Stops pulling: fill is not called after this returns, and what was pulled but not yet heard is dropped.
void waveout_stop_pull();
