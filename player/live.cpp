// Live play: the wave-out device looping over a song's ring, and the mixer thread that refills it; or, where
// the device pulls, the song rendered block by block whenever the device asks.
// SPDX-License-Identifier: Zlib
#include "platform/clock.h"
#include "platform/thread.h"
#include "platform/waveout.h"
#include "player/output.h"
#include "player/song.h"
#include "player/stream.h"

using namespace qxm;

namespace {

// Ends the mixer thread through the song's three flags and releases the device. The ring stays; the
// caller's thread only, and never from the mixer thread itself.
void stop_live(Song* song) {
    Playback& p = song->playback;
    p.sync.stop_request = 1;
    while (p.sync.mixer_busy != 0) {
    }
    if (p.mixer_thread != nullptr) {
        while (p.sync.mixer_finished == 0) platform_sleep(10);
        platform_thread_join(static_cast<ThreadHandle>(p.mixer_thread));
        p.mixer_thread = nullptr;
        --module_interface.mixer_threads;
    }
    if (p.wave_device != nullptr) {
        auto device = static_cast<WaveOutHandle>(p.wave_device);
        waveout_reset(device);
        waveout_unprepare(device);
        waveout_close(device);
        p.wave_device = nullptr;
    }
    p.stop_live = nullptr;
    if (module_interface.playing_song == song) module_interface.playing_song = nullptr;
}

// Pulled play: the device asks on the thread that started it, so the song is rendered there, as offline.
int32_t fill_from_song(void* song, int16_t* frames, int32_t frame_count) {
    return song_render(static_cast<Song*>(song), frames, frame_count);
}

void stop_pulled(Song* song) {
    waveout_stop_pull();
    song->playback.stop_live = nullptr;
    if (module_interface.playing_song == song) module_interface.playing_song = nullptr;
}

bool play_pulled(Song* song) {
    if (!song_render_begin(song)) return false;
    song->playback.stop_live = stop_pulled;
    if (!waveout_start_pull(song->playback.mix_rate, fill_from_song, song)) {
        song_stop(song);
        return false;
    }
    module_interface.playing_song = song;
    return true;
}

}  // namespace

int mixer_thread_main(void* argument) {
    Song* song = static_cast<Song*>(argument);
    Playback& p = song->playback;
    p.sync.mixer_finished = 0;
    while (p.sync.stop_request == 0) {
        uint32_t bytes = 0;
        // An unknown position is no progress: poll again later.
        if (waveout_position_bytes(static_cast<WaveOutHandle>(p.wave_device), &bytes)) {
            const int32_t device_block = static_cast<int32_t>(((bytes >> 2) % static_cast<uint32_t>(p.ring_frames)) /
                                                              static_cast<uint32_t>(p.block_frames));
            while (p.write_block != device_block) {
                p.sync.mixer_busy = 1;
                mix_block(song);
                const int32_t next = p.sync.play_block + 1;
                p.sync.play_block = next == p.block_count ? 0 : next;
                p.sync.mixer_busy = 0;
            }
        }
        platform_sleep(5);
    }
    p.sync.mixer_finished = 1;
    return 0;
}

int32_t live_mixer_threads() { return module_interface.mixer_threads.load(); }

bool song_stop(Song* song) {
    if (song == nullptr) return false;
    playback_release(song);
    return true;
}

bool song_play(Song* song) {
    if (song == nullptr) return false;
    song_stop(song);
    if (!stream_callbacks_registered()) return false;
    if (waveout_pulls()) return play_pulled(song);
    if (!playback_prepare(song, mix_rate, buffer_ms)) return false;
    Playback& p = song->playback;
    p.stop_live = stop_live;
    WaveOutHandle device = waveout_open(p.mix_rate);
    p.wave_device = device;
    if (device == nullptr) {
        song_stop(song);
        return false;
    }
    waveout_prepare_loop(device, p.output_buffer, static_cast<uint32_t>(p.ring_frames) * 4);
    for (int32_t i = 0; i < p.block_count; ++i) mix_block(song);
    waveout_start(device);
    p.sync.stop_request = 0;
    module_interface.playing_song = song;
    ThreadHandle thread = platform_thread_create(mixer_thread_main, song);
    p.mixer_thread = thread;
    if (thread == nullptr) {
        song_stop(song);
        return false;
    }
    ++module_interface.mixer_threads;
    // Where the system refuses time-critical priority the thread runs on at normal priority.
    platform_thread_set_time_critical(thread);
    return true;
}
