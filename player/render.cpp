// Offline rendering and the output ring: per-song settings, block mixing, position records, clipping.
// SPDX-License-Identifier: Zlib
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "player/mix_kernels.h"
#include "player/output.h"
#include "player/playback.h"
#include "player/song.h"

// Globals of their own rather than fields of a record: the tests and the fuzzer set them directly, as callers
// of the module interface may.
int32_t mix_rate = 44100;
int32_t buffer_ms = 1000;

namespace qxm {

namespace {

uint64_t pack_record(const PositionRecord& record) {
    uint64_t word = 0;
    std::memcpy(&word, &record, sizeof record);
    return word;
}

void reset_voices(Playback& p) {
    std::memset(p.voices, 0, sizeof p.voices);
    for (int32_t i = 0; i < VOICE_COUNT; ++i) {
        p.voices[i].index = i;
        p.voices[i].step_int = 1;
    }
}

bool settings_in_range(int32_t rate, int32_t milliseconds) {
    return rate >= 1000 && rate <= 384000 && milliseconds >= 20 && milliseconds <= 10000;
}

}  // namespace

// Not inlined into playback_prepare: one copy serves both.
__attribute__((noinline)) bool derive_output_settings(Playback& p) {
    if (!settings_in_range(p.mix_rate, p.buffer_ms)) return false;
    p.block_frames = (p.mix_rate * 20 / 1000 + 3) & ~3;
    p.ring_frames = (p.buffer_ms / 20) * p.block_frames * 2;
    p.block_count = p.ring_frames / p.block_frames;
    p.seconds_per_frame = static_cast<float>(1.0 / p.mix_rate);
    p.ramp_frames = static_cast<int32_t>(static_cast<int64_t>(p.mix_rate) * 128 / 44100);
    p.ramp_step = static_cast<float>(1.0 / p.ramp_frames);
    return true;
}

// Not inlined: play, render and free share one copy.
__attribute__((noinline)) void playback_release(Song* song) {
    if (song == nullptr) return;
    Playback& p = song->playback;
    if (p.stop_live != nullptr) p.stop_live(song);
    p.stop_live = nullptr;
    std::free(p.output_buffer);
    p.output_buffer = nullptr;
    std::free(p.mix_allocation);
    p.mix_allocation = nullptr;
    p.mix_buffer = nullptr;
    delete[] p.position_records;
    p.position_records = nullptr;
    p.rendering = false;
    p.render_left = 0;
    p.write_block = 0;
    p.sync.play_block = 0;
}

bool playback_prepare(Song* song, int32_t rate, int32_t milliseconds) {
    if (song == nullptr) return false;
    playback_release(song);
    Playback& p = song->playback;
    if (!settings_in_range(rate, milliseconds)) return false;
    p.mix_rate = rate;
    p.buffer_ms = milliseconds;
    derive_output_settings(p);
    reset_voices(p);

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
    std::memset(p.tracks, 0, sizeof(TrackChannel) * static_cast<size_t>(tracks));
    for (int32_t i = 0; i < tracks; ++i) p.tracks[i].voice = &p.voices[i];

    p.write_block = 0;
    p.sync.play_block = 0;
    p.mixed_frames = 0;
    p.tick_log_count = 0;
    p.position_records = new (std::nothrow) std::atomic<uint64_t>[static_cast<size_t>(p.block_count)]();
    p.output_buffer = static_cast<int16_t*>(std::calloc(static_cast<size_t>(p.ring_frames), 4));
    p.mix_allocation = std::calloc(static_cast<size_t>(p.ring_frames) * 8 + 256, 1);
    if (p.position_records == nullptr || p.output_buffer == nullptr || p.mix_allocation == nullptr) {
        playback_release(song);
        return false;
    }
    const uintptr_t base = reinterpret_cast<uintptr_t>(p.mix_allocation);
    p.mix_buffer = reinterpret_cast<float*>((base + 15) & ~static_cast<uintptr_t>(15));
    return true;
}

void clip_block(int16_t* destination, const float* source, int32_t frames) {
    if (frames <= 0 || destination == nullptr || source == nullptr) return;
    mix_kernels().clip(destination, source, 2 * static_cast<int64_t>(frames));
}

namespace {

// Runs one tick of the song starting at output frame `frame` and logs it; returns the frames it lasts.
int32_t run_tick(Song* song, int64_t frame) {
    song->frame_position = frame;
    const int32_t tick = song->tick;
    if (song->tick_handler != nullptr) song->tick_handler(song);
    log_tick(song, frame, tick);
    // A tick lasts at least one frame, whatever the handler left in samples_per_tick.
    return std::max<int32_t>(song->samples_per_tick, 1);
}

}  // namespace

void mix_block(Song* song) {
    if (song == nullptr) return;
    Playback& p = song->playback;
    if (p.mix_buffer == nullptr || p.output_buffer == nullptr) return;
    const int32_t block_frames = p.block_frames;
    const int64_t start = static_cast<int64_t>(p.write_block) * block_frames;
    float* block = p.mix_buffer + 2 * start;
    std::memset(block, 0, sizeof(float) * 2 * static_cast<size_t>(block_frames));

    int32_t done = 0;
    int32_t left = song->samples_left;
    while (done < block_frames) {
        if (left <= 0) left = run_tick(song, p.mixed_frames + done);
        const int32_t piece = std::min(left, block_frames - done);
        mix_voices(p, block + 2 * static_cast<int64_t>(done), piece);
        done += piece;
        left -= piece;
        song->elapsed_ms +=
            static_cast<int32_t>(static_cast<double>(piece) * static_cast<double>(p.seconds_per_frame) * 1000.0);
    }
    PositionRecord record;
    record.order = static_cast<uint8_t>(song->order_pos);
    record.row = static_cast<uint8_t>(song->row);
    record.elapsed_ms = song->elapsed_ms;
    p.position_records[p.write_block].store(pack_record(record));
    // A tick that starts where this block ends runs now rather than at the start of the next block, so that
    // everything read between blocks (the tick log, the channels) shows the tick that plays the next frame,
    // as it does when the block ends inside a tick. The order of work on the voices is the same either way;
    // the block's position record above still shows the tick that played its last frame.
    if (left <= 0) left = run_tick(song, p.mixed_frames + block_frames);
    song->samples_left = left;

    clip_block(p.output_buffer + 2 * start, block, block_frames);
    p.mixed_frames += block_frames;
    p.write_block = p.write_block + 1 == p.block_count ? 0 : p.write_block + 1;
}

void log_tick(Song* song, int64_t frame, int32_t tick) {
    Playback& p = song->playback;
    TickRecord& r = p.tick_log[p.tick_log_count % TICK_LOG_SIZE];
    r.frame = frame;
    r.order = song->order_pos;
    r.row = song->row;
    r.tick = tick;
    r.speed = song->speed;
    r.bpm = song->bpm;
    r.global_volume = song->global_volume;
    p.tick_log_count += 1;
}

const TickRecord* tick_at(const Playback& p, int64_t frame) {
    const int64_t oldest = p.tick_log_count > TICK_LOG_SIZE ? p.tick_log_count - TICK_LOG_SIZE : 0;
    for (int64_t i = p.tick_log_count - 1; i >= oldest; --i) {
        const TickRecord& r = p.tick_log[i % TICK_LOG_SIZE];
        if (r.frame <= frame) return &r;
    }
    return p.tick_log_count > 0 ? &p.tick_log[oldest % TICK_LOG_SIZE] : nullptr;
}

int64_t handed_out_frames(const Playback& p) { return p.mixed_frames - p.render_left; }

int32_t hand_out_frames(Song* song, int32_t frame_count, const HandOut& how) {
    Playback& p = song->playback;
    int32_t written = 0;
    while (written < frame_count) {
        if (how.limit != nullptr && *how.limit >= 0 && handed_out_frames(p) >= *how.limit) break;
        if (p.render_left == 0) {
            p.render_block = p.write_block;
            mix_block(song);
            p.render_left = p.block_frames;
            // The queries report the block being handed out, as they report the heard block in live play.
            p.sync.play_block = p.render_block;
            if (how.mixed != nullptr) how.mixed(how.user, p.render_block);
        }
        int32_t take = std::min(p.render_left, frame_count - written);
        if (how.limit != nullptr && *how.limit >= 0) {
            take = static_cast<int32_t>(std::min<int64_t>(take, *how.limit - handed_out_frames(p)));
            if (take <= 0) break;
        }
        const int64_t first = static_cast<int64_t>(p.render_block) * p.block_frames + (p.block_frames - p.render_left);
        how.put(how.user, written, first, take);
        written += take;
        p.render_left -= take;
    }
    return written;
}

bool heard_position_record(const Song* song, PositionRecord* record) {
    if (song == nullptr || record == nullptr || song->playback.position_records == nullptr) return false;
    const uint64_t word = song->playback.position_records[song->playback.sync.play_block.load()].load();
    std::memcpy(record, &word, sizeof *record);
    return true;
}

}  // namespace qxm

using namespace qxm;

bool song_render_begin(Song* song) {
    if (song == nullptr) return false;
    if (!playback_prepare(song, mix_rate, buffer_ms)) return false;
    song->playback.rendering = true;
    song->playback.render_block = 0;
    song->playback.render_left = 0;
    return true;
}

int32_t song_render(Song* song, int16_t* frames, int32_t frame_count) {
    if (song == nullptr || frames == nullptr || frame_count <= 0 || !song->playback.rendering) return 0;
    struct Target {
        int16_t* frames;
        const int16_t* ring;
    } target{frames, song->playback.output_buffer};
    HandOut how{};
    how.user = &target;
    how.limit = nullptr;
    how.put = [](void* user, int32_t at, int64_t first, int32_t count) {
        auto* t = static_cast<Target*>(user);
        std::memcpy(t->frames + 2 * static_cast<int64_t>(at), t->ring + 2 * first,
                    sizeof(int16_t) * 2 * static_cast<size_t>(count));
    };
    return hand_out_frames(song, frame_count, how);
}

void song_render_end(Song* song) {
    if (song == nullptr || !song->playback.rendering) return;
    playback_release(song);
}
