// Dummy wave-out: no sound; the position is whatever the test last set.
// SPDX-License-Identifier: Zlib
#include <atomic>

#include "platform/dummy/dummy.h"
#include "platform/waveout.h"

namespace {

// Imitates a sound device by bookkeeping alone: the waveout calls update counters and a position
// that the dummy_waveout calls let a test set or read. A looping buffer goes through open,
// prepare, start, reset, unprepare and close, with a heap Device behind the opaque handle. Pulling
// needs no handle: waveout_start_pull stores a callback, and dummy_waveout_pull runs it directly
// on its caller's thread.
struct Device {
    void* buffer;
    uint32_t bytes;
    bool started;
};

// What the tests set and read of the one dummy device, one record for the process because the wave-out calls
// take no context. The atomics may be touched by any thread (the mixer thread reads the position).
struct DummyWaveOut {
    std::atomic<bool> available{true};
    std::atomic<uint32_t> position{0};
    std::atomic<int> open_count{0};
    std::atomic<int> prepared_count{0};
    std::atomic<const void*> playing_buffer{nullptr};

    // The pulling device: set and read on the test's thread only.
    bool pulling = false;
    WaveOutFill pull_fill = nullptr;
    void* pull_context = nullptr;
};
DummyWaveOut waveout_state;

}  // namespace

void dummy_waveout_set_available(bool value) { waveout_state.available = value; }
void dummy_waveout_set_position(uint32_t bytes) { waveout_state.position = bytes; }
int dummy_waveout_open_count() { return waveout_state.open_count; }
int dummy_waveout_prepared_count() { return waveout_state.prepared_count; }
const void* dummy_waveout_buffer() { return waveout_state.playing_buffer; }
void dummy_waveout_set_pulling(bool value) { waveout_state.pulling = value; }

int32_t dummy_waveout_pull(int16_t* frames, int32_t frame_count) {
    if (waveout_state.pull_fill == nullptr) return -1;
    return waveout_state.pull_fill(waveout_state.pull_context, frames, frame_count);
}

bool waveout_pulls() { return waveout_state.pulling; }

bool waveout_start_pull(int32_t rate, WaveOutFill fill, void* context) {
    // Pulling is off by default, so a test must switch it on first. A started pull leaves
    // open_count unchanged.
    if (!waveout_state.pulling || !waveout_state.available || rate <= 0 || fill == nullptr) return false;
    waveout_state.pull_fill = fill;
    waveout_state.pull_context = context;
    return true;
}

void waveout_stop_pull() {
    waveout_state.pull_fill = nullptr;
    waveout_state.pull_context = nullptr;
}

WaveOutHandle waveout_open(int32_t rate) {
    if (!waveout_state.available || rate <= 0) return nullptr;
    ++waveout_state.open_count;
    return reinterpret_cast<WaveOutHandle>(new Device{nullptr, 0, false});
}

bool waveout_prepare_loop(WaveOutHandle handle, void* buffer, uint32_t bytes) {
    if (handle == nullptr) return false;
    Device* device = reinterpret_cast<Device*>(handle);
    // Only the change from no buffer to a buffer counts; preparing again swaps the buffer and
    // leaves the count as it was.
    if (device->buffer == nullptr) ++waveout_state.prepared_count;
    device->buffer = buffer;
    device->bytes = bytes;
    return true;
}

bool waveout_start(WaveOutHandle handle) {
    if (handle == nullptr) return false;
    Device* device = reinterpret_cast<Device*>(handle);
    device->started = true;
    // A position set before the start is lost here, so a test sets it afterwards.
    waveout_state.position = 0;
    waveout_state.playing_buffer = device->buffer;
    return true;
}

bool waveout_position_bytes(WaveOutHandle handle, uint32_t* bytes) {
    if (handle == nullptr || bytes == nullptr) return false;
    *bytes = waveout_state.position;
    return true;
}

void waveout_reset(WaveOutHandle handle) {
    if (handle == nullptr) return;
    reinterpret_cast<Device*>(handle)->started = false;
    // The device keeps its own buffer, so it can be started again without another prepare.
    waveout_state.playing_buffer = nullptr;
}

void waveout_unprepare(WaveOutHandle handle) {
    if (handle == nullptr) return;
    Device* device = reinterpret_cast<Device*>(handle);
    // A second unprepare finds null and does not lower the count again.
    if (device->buffer != nullptr) --waveout_state.prepared_count;
    device->buffer = nullptr;
}

void waveout_close(WaveOutHandle handle) {
    if (handle == nullptr) return;
    // prepared_count is not touched here, so unprepare has to come before close for it to return
    // to 0.
    --waveout_state.open_count;
    delete reinterpret_cast<Device*>(handle);
}
