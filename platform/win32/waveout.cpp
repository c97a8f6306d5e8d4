// Win32 wave-out: one looping WAVEHDR over the caller's buffer on the wave mapper, position in bytes.
// SPDX-License-Identifier: Zlib
#include <windows.h>
#include <mmsystem.h>

#include <cstring>
#include <new>

#include "platform/waveout.h"

namespace {

// One open device and its single header; the header must stay put while the device owns it.
struct Device {
    HWAVEOUT handle;
    WAVEHDR header;
    bool prepared;
};

}  // namespace

WaveOutHandle waveout_open(int32_t rate) {
    WAVEFORMATEX format;
    std::memset(&format, 0, sizeof format);
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    format.nAvgBytesPerSec = static_cast<DWORD>(rate) * 4;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    HWAVEOUT handle = NULL;
    if (waveOutOpen(&handle, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return nullptr;
    Device* device = new (std::nothrow) Device();
    if (device == nullptr) {
        waveOutClose(handle);
        return nullptr;
    }
    device->handle = handle;
    return reinterpret_cast<WaveOutHandle>(device);
}

bool waveout_prepare_loop(WaveOutHandle handle, void* buffer, uint32_t bytes) {
    if (handle == nullptr) return false;
    Device* device = reinterpret_cast<Device*>(handle);
    std::memset(&device->header, 0, sizeof device->header);
    device->header.lpData = static_cast<LPSTR>(buffer);
    device->header.dwBufferLength = bytes;
    device->header.dwBytesRecorded = 0;
    device->header.dwUser = 0;
    device->header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    device->header.dwLoops = 0xFFFFFFFFu;
    device->prepared = waveOutPrepareHeader(device->handle, &device->header, sizeof device->header) == MMSYSERR_NOERROR;
    return device->prepared;
}

bool waveout_start(WaveOutHandle handle) {
    if (handle == nullptr) return false;
    Device* device = reinterpret_cast<Device*>(handle);
    return waveOutWrite(device->handle, &device->header, sizeof device->header) == MMSYSERR_NOERROR;
}

// A failed query, or an answer in another unit than bytes, is no progress: false, *bytes untouched.
bool waveout_position_bytes(WaveOutHandle handle, uint32_t* bytes) {
    if (handle == nullptr) return false;
    Device* device = reinterpret_cast<Device*>(handle);
    MMTIME time;
    std::memset(&time, 0, sizeof time);
    time.wType = TIME_BYTES;
    if (waveOutGetPosition(device->handle, &time, sizeof time) != MMSYSERR_NOERROR) return false;
    if (time.wType != TIME_BYTES) return false;
    *bytes = time.u.cb;
    return true;
}

void waveout_reset(WaveOutHandle handle) {
    if (handle == nullptr) return;
    waveOutReset(reinterpret_cast<Device*>(handle)->handle);
}

void waveout_unprepare(WaveOutHandle handle) {
    if (handle == nullptr) return;
    Device* device = reinterpret_cast<Device*>(handle);
    if (!device->prepared) return;
    waveOutUnprepareHeader(device->handle, &device->header, sizeof device->header);
    device->prepared = false;
}

void waveout_close(WaveOutHandle handle) {
    if (handle == nullptr) return;
    Device* device = reinterpret_cast<Device*>(handle);
    waveOutClose(device->handle);
    delete device;
}

// This device plays the caller's looping buffer; it does not pull.
bool waveout_pulls() { return false; }
bool waveout_start_pull(int32_t rate, WaveOutFill fill, void* context) { return false; }
void waveout_stop_pull() {}
