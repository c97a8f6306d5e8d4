// SDL2 wave-out: the audio callback copies from the caller's looping buffer and counts the bytes it took.
// SPDX-License-Identifier: Zlib
#include <SDL.h>

#include <atomic>
#include <cstring>
#include <new>

#include "platform/waveout.h"

namespace {

// One open device. buffer, bytes, offset and started change only under the device lock, so the callback
// never sees a half-made change; played is also read without the lock.
struct Device {
    SDL_AudioDeviceID id;
    const uint8_t* buffer;
    uint32_t bytes;
    uint32_t offset;  // next byte of buffer the callback copies
    bool started;
    std::atomic<uint32_t> played;  // bytes taken since start, wrapping at 2^32
};

// Runs on SDL's audio thread with the device locked.
void SDLCALL fill(void* user, Uint8* stream, int length) {
    Device* device = static_cast<Device*>(user);
    if (!device->started || device->buffer == nullptr || device->bytes == 0) {
        std::memset(stream, 0, static_cast<size_t>(length));
        return;
    }
    uint32_t left = static_cast<uint32_t>(length);
    while (left > 0) {
        const uint32_t run = left < device->bytes - device->offset ? left : device->bytes - device->offset;
        std::memcpy(stream, device->buffer + device->offset, run);
        stream += run;
        left -= run;
        device->offset += run;
        if (device->offset == device->bytes) device->offset = 0;
    }
    device->played.fetch_add(static_cast<uint32_t>(length));
}

}  // namespace

WaveOutHandle waveout_open(int32_t rate) {
    if (rate <= 0) return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    Device* device = new (std::nothrow) Device{0, nullptr, 0, 0, false, {0}};
    if (device == nullptr) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = fill;
    want.userdata = device;
    SDL_AudioSpec have;
    // No changes allowed: SDL converts if the hardware wants something else, so the callback always
    // delivers 16-bit stereo at rate.
    device->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device->id == 0) {
        delete device;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return reinterpret_cast<WaveOutHandle>(device);
}

bool waveout_prepare_loop(WaveOutHandle handle, void* buffer, uint32_t bytes) {
    if (handle == nullptr || buffer == nullptr || bytes == 0) return false;
    Device* device = reinterpret_cast<Device*>(handle);
    SDL_LockAudioDevice(device->id);
    device->buffer = static_cast<const uint8_t*>(buffer);
    device->bytes = bytes & ~3u;
    device->offset = 0;
    device->started = false;
    SDL_UnlockAudioDevice(device->id);
    return device->bytes != 0;
}

bool waveout_start(WaveOutHandle handle) {
    if (handle == nullptr) return false;
    Device* device = reinterpret_cast<Device*>(handle);
    SDL_LockAudioDevice(device->id);
    device->offset = 0;
    device->played = 0;
    device->started = device->buffer != nullptr;
    SDL_UnlockAudioDevice(device->id);
    SDL_PauseAudioDevice(device->id, 0);
    return device->started;
}

// Taking the device lock orders this query with the callback both ways: the caller sees the bytes the
// callback has copied, and the callback sees what the caller wrote into the buffer before the query.
bool waveout_position_bytes(WaveOutHandle handle, uint32_t* bytes) {
    if (handle == nullptr || bytes == nullptr) return false;
    Device* device = reinterpret_cast<Device*>(handle);
    SDL_LockAudioDevice(device->id);
    *bytes = device->played;
    SDL_UnlockAudioDevice(device->id);
    return true;
}

void waveout_reset(WaveOutHandle handle) {
    if (handle == nullptr) return;
    Device* device = reinterpret_cast<Device*>(handle);
    SDL_PauseAudioDevice(device->id, 1);
    SDL_LockAudioDevice(device->id);
    device->started = false;
    device->offset = 0;
    SDL_UnlockAudioDevice(device->id);
}

void waveout_unprepare(WaveOutHandle handle) {
    if (handle == nullptr) return;
    Device* device = reinterpret_cast<Device*>(handle);
    SDL_LockAudioDevice(device->id);
    device->buffer = nullptr;
    device->bytes = 0;
    SDL_UnlockAudioDevice(device->id);
}

void waveout_close(WaveOutHandle handle) {
    if (handle == nullptr) return;
    Device* device = reinterpret_cast<Device*>(handle);
    SDL_CloseAudioDevice(device->id);
    delete device;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// This device plays the caller's looping buffer; it does not pull.
bool waveout_pulls() { return false; }
bool waveout_start_pull(int32_t rate, WaveOutFill fill, void* context) { return false; }
void waveout_stop_pull() {}
