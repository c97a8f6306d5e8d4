// Dummy wave-out: no sound; the position is whatever the test last set.
// SPDX-License-Identifier: Zlib
#include <atomic>

#include "platform/dummy/dummy.h"
#include "platform/waveout.h"

namespace {

struct Device {
    void* buffer;
    uint32_t bytes;
    bool started;
};

std::atomic<bool> available{true};
std::atomic<uint32_t> position{0};
std::atomic<int> open_count{0};
std::atomic<int> prepared_count{0};
std::atomic<const void*> playing_buffer{nullptr};

// The pulling device: set and read on the test's thread only.
bool pulling = false;
WaveOutFill pull_fill = nullptr;
void* pull_context = nullptr;

}  // namespace

void dummy_waveout_set_available(bool value) { available = value; }
void dummy_waveout_set_position(uint32_t bytes) { position = bytes; }
int dummy_waveout_open_count() { return open_count; }
int dummy_waveout_prepared_count() { return prepared_count; }
const void* dummy_waveout_buffer() { return playing_buffer; }
void dummy_waveout_set_pulling(bool value) { pulling = value; }

int32_t dummy_waveout_pull(int16_t* frames, int32_t frame_count) {
    if (pull_fill == nullptr) return -1;
    return pull_fill(pull_context, frames, frame_count);
}

bool waveout_pulls() { return pulling; }

bool waveout_start_pull(int32_t rate, WaveOutFill fill, void* context) {
    if (!pulling || !available || rate <= 0 || fill == nullptr) return false;
    pull_fill = fill;
    pull_context = context;
    return true;
}

void waveout_stop_pull() {
    pull_fill = nullptr;
    pull_context = nullptr;
}

WaveOutHandle waveout_open(int32_t rate) {
    if (!available || rate <= 0) return nullptr;
    ++open_count;
    return reinterpret_cast<WaveOutHandle>(new Device{nullptr, 0, false});
}

bool waveout_prepare_loop(WaveOutHandle handle, void* buffer, uint32_t bytes) {
    if (handle == nullptr) return false;
    Device* device = reinterpret_cast<Device*>(handle);
    if (device->buffer == nullptr) ++prepared_count;
    device->buffer = buffer;
    device->bytes = bytes;
    return true;
}

bool waveout_start(WaveOutHandle handle) {
    if (handle == nullptr) return false;
    Device* device = reinterpret_cast<Device*>(handle);
    device->started = true;
    position = 0;
    playing_buffer = device->buffer;
    return true;
}

bool waveout_position_bytes(WaveOutHandle handle, uint32_t* bytes) {
    if (handle == nullptr || bytes == nullptr) return false;
    *bytes = position;
    return true;
}

void waveout_reset(WaveOutHandle handle) {
    if (handle == nullptr) return;
    reinterpret_cast<Device*>(handle)->started = false;
    playing_buffer = nullptr;
}

void waveout_unprepare(WaveOutHandle handle) {
    if (handle == nullptr) return;
    Device* device = reinterpret_cast<Device*>(handle);
    if (device->buffer != nullptr) --prepared_count;
    device->buffer = nullptr;
}

void waveout_close(WaveOutHandle handle) {
    if (handle == nullptr) return;
    --open_count;
    delete reinterpret_cast<Device*>(handle);
}
