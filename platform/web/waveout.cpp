// Wave-out in a web page: Web Audio pulls. A page has no thread for a mixer, so there is no looping device
// buffer: the page (index.html) asks the program for blocks ahead of time on the main thread, through the
// fill function the player hands over, and passes them to an AudioWorklet that plays them.
// SPDX-License-Identifier: Zlib
#include <emscripten.h>

#include <cstdint>
#include <cstring>

#include "platform/waveout.h"
#include "platform/web/web_page.h"

namespace {

// The rate the page's AudioContext runs at.
const int32_t web_audio_rate = 44100;

EM_JS(bool, web_audio_begin, (int rate), { return Module.introStartAudio ? Module.introStartAudio(rate) : false; });
EM_JS(void, web_audio_end, (), {
    if (Module.introStopAudio) Module.introStopAudio();
});

}  // namespace

// Called by the page for frame_count interleaved stereo frames at 44100 Hz into frames (in the program's
// memory, owned by the page). Fills every frame, with silence where the fill function gives none or the
// pull has stopped; returns the frames the fill function wrote.
extern "C" EMSCRIPTEN_KEEPALIVE int32_t intro_web_audio_fill(int16_t* frames, int32_t frame_count) {
    if (frames == nullptr || frame_count <= 0) return 0;
    int32_t written = 0;
    if (web_page.pull_fill != nullptr) written = web_page.pull_fill(web_page.pull_context, frames, frame_count);
    if (written < 0 || written > frame_count) written = 0;
    if (written < frame_count)
        std::memset(frames + 2 * written, 0, sizeof(int16_t) * 2 * static_cast<size_t>(frame_count - written));
    return written;
}

bool waveout_pulls() { return true; }

bool waveout_start_pull(int32_t rate, WaveOutFill fill, void* context) {
    if (rate != web_audio_rate || fill == nullptr) return false;
    web_page.pull_fill = fill;
    web_page.pull_context = context;
    if (web_audio_begin(rate)) return true;
    web_page.pull_fill = nullptr;
    web_page.pull_context = nullptr;
    return false;
}

void waveout_stop_pull() {
    web_page.pull_fill = nullptr;
    web_page.pull_context = nullptr;
    web_audio_end();
}

// A page has no device that plays a looping buffer.
WaveOutHandle waveout_open(int32_t rate) { return nullptr; }
bool waveout_prepare_loop(WaveOutHandle device, void* buffer, uint32_t bytes) { return false; }
bool waveout_start(WaveOutHandle device) { return false; }
bool waveout_position_bytes(WaveOutHandle device, uint32_t* bytes) { return false; }
void waveout_reset(WaveOutHandle device) {}
void waveout_unprepare(WaveOutHandle device) {}
void waveout_close(WaveOutHandle device) {}
