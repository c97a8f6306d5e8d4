// Audio output: the output ring, block mixing, the mixer thread, play/stop and offline rendering.
#include "player/output.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/clock.h"
#include "platform/thread.h"
#include "platform/waveout.h"
#include "player/stream.h"
#include "player/track.h"
#include "player/voice.h"

int32_t mix_rate = 44100;
int32_t buffer_ms = 1000;
int32_t block_frames = 0;
int32_t ring_frames = 0;
int32_t block_count = 0;
float seconds_per_frame = 0.0f;

std::atomic<uint8_t> stop_request{0};
std::atomic<uint8_t> mixer_busy{0};
std::atomic<uint8_t> mixer_finished{1};
std::atomic<int32_t> play_block{0};
int32_t write_block = 0;
Song* playing_song = nullptr;
int64_t mixed_frames = 0;

namespace {

// ring_frames stereo 16-bit frames that the device plays in a loop; block b starts at frame b * block_frames.
int16_t* output_buffer = nullptr;
// ring_frames stereo float frames laid out like output_buffer, starting at the first 16-byte boundary of
// mix_allocation (ring_frames * 8 + 256 bytes).
float* mix_buffer = nullptr;
void* mix_allocation = nullptr;
// One record per block, each packed into the low 48 bits of an atomic word (order, row, elapsed_ms in the
// PositionRecord byte order), so the caller's thread can read the heard block while the mixer thread writes.
std::atomic<uint64_t>* position_records = nullptr;
WaveOutHandle wave_device = nullptr;
ThreadHandle mixer_thread = nullptr;

// Offline rendering: frames of the block mixed last that song_render has not handed out yet.
bool rendering = false;
int32_t render_block = 0;
int32_t render_left = 0;

uint64_t pack_record(const PositionRecord& record) {
    uint64_t word = 0;
    std::memcpy(&word, &record, sizeof record);
    return word;
}

void reset_voice_pool() {
    std::memset(voice_pool, 0, sizeof voice_pool);
    for (int32_t i = 0; i < VOICE_COUNT; ++i) {
        voice_pool[i].index = i;
        voice_pool[i].step_int = 1;
    }
}

// Everything song_play and song_render_begin do before a device is involved: settings, voices, the song's
// playback fields, the tracks, the buffers and records. False (nothing left allocated) when the settings are
// out of range or memory runs out.
bool prepare_output(Song* song) {
    if (!derive_output_settings()) return false;
    reset_voice_pool();

    song->global_volume = song->initial_global_volume;
    song->next_order = -1;
    song->next_row = -1;
    song->speed = song->default_speed;
    song->row = 0;
    song->order_pos = 0;
    song->samples_left = 0;
    song->tick = 0;
    song->pattern_delay = 0;
    song->elapsed_ms = 0;
    song->frame_position = 0;
    set_tempo(song, song->default_bpm);

    const int32_t tracks = std::min<int32_t>(std::max<int32_t>(song->channel_count, 0), TRACK_COUNT);
    std::memset(track_channels, 0, sizeof(TrackChannel) * static_cast<size_t>(tracks));
    for (int32_t i = 0; i < tracks; ++i) track_channels[i].voice = &voice_pool[i];

    playing_song = song;
    write_block = 0;
    play_block = 0;
    mixed_frames = 0;
    position_records = new (std::nothrow) std::atomic<uint64_t>[static_cast<size_t>(block_count)]();
    output_buffer = static_cast<int16_t*>(std::calloc(static_cast<size_t>(ring_frames), 4));
    mix_allocation = std::calloc(static_cast<size_t>(ring_frames) * 8 + 256, 1);
    if (position_records == nullptr || output_buffer == nullptr || mix_allocation == nullptr) return false;
    const uintptr_t base = reinterpret_cast<uintptr_t>(mix_allocation);
    mix_buffer = reinterpret_cast<float*>((base + 15) & ~static_cast<uintptr_t>(15));
    return true;
}

}  // namespace

bool derive_output_settings() {
    if (mix_rate < 1000 || mix_rate > 384000 || buffer_ms < 20 || buffer_ms > 10000) return false;
    block_frames = (mix_rate * 20 / 1000 + 3) & ~3;
    ring_frames = (buffer_ms / 20) * block_frames * 2;
    block_count = ring_frames / block_frames;
    seconds_per_frame = static_cast<float>(1.0 / mix_rate);
    ramp_frames = static_cast<int32_t>(static_cast<int64_t>(mix_rate) * 128 / 44100);
    ramp_step = static_cast<float>(1.0 / ramp_frames);
    return true;
}

namespace {

// Clamping first gives the same result as rounding first; a NaN ends at -32768 like an out-of-range
// conversion would. Adding and subtracting 1.5 * 2^23 rounds to the nearest integer, ties to even, in
// float arithmetic for every clamped value.
inline int16_t clip_value(float value) {
    const float rounder = 12582912.0f;
    const float high = value > 32767.0f ? 32767.0f : value;
    const float clamped = high >= -32768.0f ? high : -32768.0f;
    return static_cast<int16_t>(static_cast<int32_t>((clamped + rounder) - rounder));
}

}  // namespace

void clip_block(int16_t* destination, const float* source, int32_t frames) {
    if (frames <= 0 || destination == nullptr || source == nullptr) return;
    const int64_t count = 2 * static_cast<int64_t>(frames);
    for (int64_t i = 0; i < count; ++i) destination[i] = clip_value(source[i]);
}

void mix_block() {
    Song* song = playing_song;
    if (song == nullptr || mix_buffer == nullptr || output_buffer == nullptr) return;
    const int64_t start = static_cast<int64_t>(write_block) * block_frames;
    float* block = mix_buffer + 2 * start;
    std::memset(block, 0, sizeof(float) * 2 * static_cast<size_t>(block_frames));

    int32_t done = 0;
    int32_t left = song->samples_left;
    while (done < block_frames) {
        if (left <= 0) {
            song->frame_position = mixed_frames + done;
            if (song->tick_handler != nullptr) song->tick_handler(song);
            // A tick lasts at least one frame, whatever the handler left in samples_per_tick.
            left = std::max<int32_t>(song->samples_per_tick, 1);
        }
        const int32_t piece = std::min(left, block_frames - done);
        mix_voices(block + 2 * static_cast<int64_t>(done), piece);
        done += piece;
        left -= piece;
        song->elapsed_ms += static_cast<int32_t>(static_cast<double>(piece) *
                                                 static_cast<double>(seconds_per_frame) * 1000.0);
    }
    PositionRecord record;
    record.order = static_cast<uint8_t>(song->order_pos);
    record.row = static_cast<uint8_t>(song->row);
    record.elapsed_ms = song->elapsed_ms;
    position_records[write_block].store(pack_record(record));
    song->samples_left = left;

    clip_block(output_buffer + 2 * start, block, block_frames);
    mixed_frames += block_frames;
    write_block = write_block + 1 == block_count ? 0 : write_block + 1;
}

int mixer_thread_main(void*) {
    mixer_finished = 0;
    while (stop_request == 0) {
        uint32_t bytes = 0;
        // An unknown position is no progress: poll again later.
        if (waveout_position_bytes(wave_device, &bytes)) {
            const int32_t device_block =
                static_cast<int32_t>(((bytes >> 2) % static_cast<uint32_t>(ring_frames)) /
                                     static_cast<uint32_t>(block_frames));
            while (write_block != device_block) {
                mixer_busy = 1;
                mix_block();
                const int32_t next = play_block + 1;
                play_block = next == block_count ? 0 : next;
                mixer_busy = 0;
            }
        }
        platform_sleep(5);
    }
    mixer_finished = 1;
    return 0;
}

bool song_stop(Song* song) {
    if (song == nullptr) return false;
    stop_request = 1;
    while (mixer_busy != 0) {
    }
    if (mixer_thread != nullptr) {
        while (mixer_finished == 0) platform_sleep(10);
        platform_thread_join(mixer_thread);
        mixer_thread = nullptr;
    }
    if (wave_device != nullptr) {
        waveout_reset(wave_device);
        waveout_unprepare(wave_device);
        waveout_close(wave_device);
        wave_device = nullptr;
    }
    std::free(output_buffer);
    output_buffer = nullptr;
    std::free(mix_allocation);
    mix_allocation = nullptr;
    mix_buffer = nullptr;
    playing_song = nullptr;
    delete[] position_records;
    position_records = nullptr;
    rendering = false;
    render_left = 0;
    write_block = 0;
    play_block = 0;
    return true;
}

bool song_play(Song* song) {
    if (song == nullptr) return false;
    song_stop(song);
    if (!stream_callbacks_registered()) return false;
    if (!prepare_output(song)) {
        song_stop(song);
        return false;
    }
    wave_device = waveout_open(mix_rate);
    if (wave_device == nullptr) {
        song_stop(song);
        return false;
    }
    waveout_prepare_loop(wave_device, output_buffer, static_cast<uint32_t>(ring_frames) * 4);
    for (int32_t i = 0; i < block_count; ++i) mix_block();
    waveout_start(wave_device);
    stop_request = 0;
    mixer_thread = platform_thread_create(mixer_thread_main, nullptr);
    if (mixer_thread == nullptr) {
        song_stop(song);
        return false;
    }
    // Where the system refuses time-critical priority the thread runs on at normal priority.
    platform_thread_set_time_critical(mixer_thread);
    return true;
}

bool heard_position_record(PositionRecord* record) {
    if (record == nullptr || position_records == nullptr) return false;
    const uint64_t word = position_records[play_block.load()].load();
    std::memcpy(record, &word, sizeof *record);
    return true;
}

bool song_render_begin(Song* song) {
    if (song == nullptr) return false;
    song_stop(song);
    if (!prepare_output(song)) {
        song_stop(song);
        return false;
    }
    rendering = true;
    render_block = 0;
    render_left = 0;
    return true;
}

int32_t song_render(Song* song, int16_t* frames, int32_t frame_count) {
    if (song == nullptr || frames == nullptr || frame_count <= 0 || !rendering || song != playing_song) return 0;
    int32_t written = 0;
    while (written < frame_count) {
        if (render_left == 0) {
            render_block = write_block;
            mix_block();
            render_left = block_frames;
            // The queries report the block being handed out, as they report the heard block in live play.
            play_block = render_block;
        }
        const int32_t take = std::min(render_left, frame_count - written);
        const int64_t first = static_cast<int64_t>(render_block) * block_frames + (block_frames - render_left);
        std::memcpy(frames + 2 * static_cast<int64_t>(written), output_buffer + 2 * first,
                    sizeof(int16_t) * 2 * static_cast<size_t>(take));
        written += take;
        render_left -= take;
    }
    return written;
}

void song_render_end(Song* song) {
    if (song == nullptr || !rendering || song != playing_song) return;
    song_stop(song);
}
