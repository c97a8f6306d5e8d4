// Wave-out: 16-bit stereo PCM on the default device, from one buffer played in a loop.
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
