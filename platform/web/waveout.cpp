// Wave-out in a web page: Web Audio in pull mode. A page has no thread to run the player's mixer, so there is no
// looping device buffer: asking for a device (as the player's play does) starts the page's audio instead, and
// its callback renders the loaded song with the player's offline renderer, block by block, on the main thread.
#include <emscripten.h>

#include <cstdint>
#include <cstring>

#include "platform/waveout.h"
#include "player/player.h"

namespace {

const int32_t web_audio_rate = 44100;
// The first ten seconds of the song are hashed, so a test can hold them against the native render.
const int64_t hashed_frames = 10 * web_audio_rate;
const uint64_t fnv_offset = 14695981039346656037ull;
const uint64_t fnv_prime = 1099511628211ull;

// Main thread only: the audio callback and the frame loop both run there.
Song* rendering_song = nullptr;
bool render_failed = false;
int64_t frames_delivered = 0;
uint64_t hash = fnv_offset;

EM_JS(void, web_audio_begin, (int rate), {
    if (Module.introStartAudio) Module.introStartAudio(rate);
});
EM_JS(void, web_audio_hashed, (uint32_t high, uint32_t low, int frames), {
    const hex = (v) => (v >>> 0).toString(16).padStart(8, '0');
    Module.introAudioHash = hex(high) + hex(low);
    Module.introAudioHashedFrames = frames;
});

// FNV-1a over the samples as little-endian 16-bit values, as a WAV file holds them.
void hash_samples(const int16_t* samples, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        const uint16_t v = static_cast<uint16_t>(samples[i]);
        hash = (hash ^ (v & 0xFF)) * fnv_prime;
        hash = (hash ^ (v >> 8)) * fnv_prime;
    }
}

}  // namespace

// Called by the page's audio callback for frame_count interleaved stereo frames at 44100 Hz into frames (in
// the program's memory, owned by the page). Fills every frame, with silence where the song gives none.
extern "C" EMSCRIPTEN_KEEPALIVE void intro_web_audio_pull(int16_t* frames, int32_t frame_count) {
    if (frames == nullptr || frame_count <= 0) return;
    int32_t written = 0;
    Song* song = module_song();
    if (song != rendering_song && song != nullptr && !render_failed) {
        rendering_song = song_render_begin(song) ? song : nullptr;
        render_failed = rendering_song == nullptr;
    }
    if (rendering_song != nullptr && song == rendering_song) written = song_render(song, frames, frame_count);
    if (written < frame_count)
        std::memset(frames + 2 * written, 0, sizeof(int16_t) * 2 * static_cast<size_t>(frame_count - written));
    if (frames_delivered < hashed_frames) {
        const int64_t take = frame_count < hashed_frames - frames_delivered ? frame_count : hashed_frames - frames_delivered;
        hash_samples(frames, 2 * take);
        if (frames_delivered + take == hashed_frames)
            web_audio_hashed(static_cast<uint32_t>(hash >> 32), static_cast<uint32_t>(hash), static_cast<int>(hashed_frames));
    }
    frames_delivered += frame_count;
}

// The player asks for a device when it starts playing: the page's audio starts pulling instead, and no device
// is handed back, so the player keeps no buffer or thread of its own.
WaveOutHandle waveout_open(int32_t rate) {
    if (rate == web_audio_rate) web_audio_begin(rate);
    return nullptr;
}
bool waveout_prepare_loop(WaveOutHandle device, void* buffer, uint32_t bytes) { return false; }
bool waveout_start(WaveOutHandle device) { return false; }
bool waveout_position_bytes(WaveOutHandle device, uint32_t* bytes) { return false; }
void waveout_reset(WaveOutHandle device) {}
void waveout_unprepare(WaveOutHandle device) {}
void waveout_close(WaveOutHandle device) {}
