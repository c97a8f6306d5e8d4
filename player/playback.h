// The playback record every song owns: its voices, tracks, mix settings, output ring and position records.
// SPDX-License-Identifier: Zlib
#pragma once

#include <atomic>
#include <cstdint>

#include "player/track.h"
#include "player/voice.h"

namespace qxm {

// Song position reached at the end of each output block.
#pragma pack(push, 1)
struct PositionRecord {
    uint8_t order;
    uint8_t row;
    int32_t elapsed_ms;
};
#pragma pack(pop)

// The sequencer's state after one tick ran, with the output frame at which that tick starts.
struct TickRecord {
    int64_t frame;
    int32_t order;
    int32_t row;
    int32_t tick;  // the tick that ran, counted from the row's first
    int32_t speed;
    int32_t bpm;
    int32_t global_volume;
};

// Ticks kept in the log: more than a block holds at any tempo a module can set with Fxx.
enum { TICK_LOG_SIZE = 64 };

// What the mixer thread and the caller's thread hand over while a song plays (sequentially consistent).
// Copying a record copies the values, so a Song stays assignable; nobody copies one while it plays.
struct PlaybackSync {
    std::atomic<int32_t> play_block{0};  // the block the device plays now (the block handed out when rendering)
    std::atomic<uint8_t> stop_request{0};
    std::atomic<uint8_t> mixer_busy{0};
    std::atomic<uint8_t> mixer_finished{1};

    PlaybackSync() = default;
    PlaybackSync(const PlaybackSync& other) { *this = other; }
    PlaybackSync& operator=(const PlaybackSync& other) {
        play_block = other.play_block.load();
        stop_request = other.stop_request.load();
        mixer_busy = other.mixer_busy.load();
        mixer_finished = other.mixer_finished.load();
        return *this;
    }
};

// All state that playing or rendering a song reads and changes. Zero-filled it is idle; playback_prepare
// fills it, playback_release frees what it allocated. Only the thread that mixes the song touches voices,
// tracks and the ring (the caller during the prefill and when rendering, the mixer thread while playing).
struct Playback {
    Voice voices[VOICE_COUNT];
    TrackChannel tracks[TRACK_COUNT];

    // Settings, copied in by whoever starts the song; the range is 1000..384000 frames per second and
    // 20..10000 ms.
    int32_t mix_rate;   // output frames per second
    int32_t buffer_ms;  // the ring holds twice this

    // Derived by derive_output_settings.
    int32_t block_frames;  // frames per output block: mix_rate / 50, plus 3, rounded down to a multiple of 4
    int32_t ring_frames;   // (buffer_ms / 20) * block_frames * 2
    int32_t block_count;   // ring_frames / block_frames
    float seconds_per_frame;
    int32_t ramp_frames;  // length of a volume ramp in output frames: 128 at 44100 Hz
    float ramp_step;      // 1 / ramp_frames

    // ring_frames stereo 16-bit frames; block b starts at frame b * block_frames. Live play loops the device
    // over it.
    int16_t* output_buffer;
    // ring_frames stereo float frames laid out like output_buffer, starting at the first 16-byte boundary of
    // mix_allocation (ring_frames * 8 + 256 bytes).
    float* mix_buffer;
    void* mix_allocation;
    // One record per block, each packed into the low 48 bits of an atomic word (order, row, elapsed_ms in
    // the PositionRecord byte order), so the caller's thread can read the heard block while another writes.
    std::atomic<uint64_t>* position_records;
    PlaybackSync sync;

    int32_t write_block;   // the next block mix_block fills; mixing thread only
    int64_t mixed_frames;  // output frames mixed since play or render start (the start of write_block)

    // Offline rendering: frames of the block mixed last that song_render has not handed out yet.
    bool rendering;
    int32_t render_block;
    int32_t render_left;

    // Channel mute of the C interface: bit c for track c. muted_tracks silences the track's voices after every
    // tick; restored_tracks asks for the track's volume to be given back to its voice after the next one.
    uint32_t muted_tracks;
    uint32_t restored_tracks;

    // The last TICK_LOG_SIZE ticks run, oldest overwritten first: tick_log_count counts every tick logged
    // since the playback was prepared, and record i lives at i % TICK_LOG_SIZE. Mixing thread only.
    TickRecord tick_log[TICK_LOG_SIZE];
    int64_t tick_log_count;

    // The voice volume that stands for full gain: 0 or 255 for the intro's sequencer, whose voice volumes
    // run 0..255; FT2 playback uses a finer scale. Set by whoever installs the tick handler.
    int32_t volume_unit;
    // The state of a sequencer other than the intro's that tick_handler runs (FT2 playback's), or null.
    // Owned by whoever installs that handler; playback_prepare and playback_release leave it alone.
    void* sequencer_state;

    // Live play, owned by the live layer: the device, the mixer thread, and how to stop them before the
    // ring is released (null while the song does not play live).
    void* wave_device;
    void* mixer_thread;
    void (*stop_live)(Song* song);
};

// Computes the derived values from mix_rate and buffer_ms. False (and nothing changed) when the settings
// are out of range.
bool derive_output_settings(Playback& playback);

// Resets the song's playback fields, voices and tracks and allocates the ring for mix_rate and buffer_ms
// (after releasing what the song held, stopping live play first). False, with nothing left allocated, when
// the settings are out of range or memory runs out.
bool playback_prepare(Song* song, int32_t mix_rate, int32_t buffer_ms);
// Stops live play (if any) and frees the ring; the song is idle afterwards. Safe on an idle song.
void playback_release(Song* song);
// Mixes the block at write_block, advances the sequencer through it and writes 16-bit frames.
void mix_block(Song* song);
// Converts 2 * frames floats to 16-bit, nearest with ties to even, clamped.
void clip_block(int16_t* destination, const float* source, int32_t frames);
// Appends the song's state to the tick log: tick is the tick number that ran, frame where it started.
void log_tick(Song* song, int64_t frame, int32_t tick);
// The newest logged tick that starts at or before frame, or null when the log holds none.
const TickRecord* tick_at(const Playback& playback, int64_t frame);

// How hand_out_frames gives the rendered frames to its caller.
struct HandOut {
    // Receives count frames that start at ring frame first, for the caller's frame at.
    void (*put)(void* user, int32_t at, int64_t first, int32_t count);
    // Called after each block is mixed and clipped, with the block's number; may be null.
    void (*mixed)(void* user, int32_t block);
    void* user;
    // No frame at or past *limit (an output frame, counted like mixed_frames) is handed out; null for no
    // limit. Read before every piece, so a limit found while mixing applies at once.
    const int64_t* limit;
};
// The offline block hand-out: gives up to frame_count frames of the blocks mixed last, mixing the next block
// whenever the last one is used up. Returns the frames handed out (fewer than asked only at the limit).
// The song must be rendering (rendering set, ring prepared).
int32_t hand_out_frames(Song* song, int32_t frame_count, const HandOut& how);
// The output frame the next handed-out frame has.
int64_t handed_out_frames(const Playback& playback);

// The record of the block being heard (play_block), read without a lock while the mixer thread writes
// others. False when the song has no ring (never played, or stopped).
bool heard_position_record(const Song* song, PositionRecord* record);

}  // namespace qxm
