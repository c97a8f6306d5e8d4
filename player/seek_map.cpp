// Builds the seek map of a song from one sequencer-only pass, and lands a song on a frame with it.
// SPDX-License-Identifier: Zlib
#include "player/seek_map.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "player/ft2_sequencer.h"
#include "player/pass.h"
#include "player/playback.h"
#include "player/sequencer_cells.h"
#include "player/xm_format.h"

namespace qxm {

namespace {

// State the two observer callbacks share during the pass. Once failed is set, both callbacks
// return at once, and build_seek_map discards the whole map after the pass.
struct Builder {
    SeekMap* map;
    const Song* scratch;
    int64_t next_snapshot;
    bool failed;
};

// Keeps every other snapshot (0, 2, 4, ...) and doubles the interval.
void thin_out(SeekMap& m) {
    // Rounds up, so with an odd count the last snapshot survives: 5 snapshots keep 0, 2 and 4.
    const size_t kept = (m.snapshots.size() + 1) / 2;
    const size_t c = static_cast<size_t>(m.channels);
    // Moving upward in place works because destination i never lies beyond source 2 * i, so no
    // snapshot is overwritten before it has been read.
    for (size_t i = 0; i < kept; ++i) {
        const size_t from = 2 * i;
        m.snapshots[i] = m.snapshots[from];
        std::copy_n(m.tracks.begin() + static_cast<ptrdiff_t>(from * c), c,
                    m.tracks.begin() + static_cast<ptrdiff_t>(i * c));
        std::copy_n(m.track_voices.begin() + static_cast<ptrdiff_t>(from * c), c,
                    m.track_voices.begin() + static_cast<ptrdiff_t>(i * c));
        std::copy_n(m.voices.begin() + static_cast<ptrdiff_t>(2 * from * c), 2 * c,
                    m.voices.begin() + static_cast<ptrdiff_t>(2 * i * c));
        std::copy_n(m.sequencer_states.begin() + static_cast<ptrdiff_t>(from * m.sequencer_bytes), m.sequencer_bytes,
                    m.sequencer_states.begin() + static_cast<ptrdiff_t>(i * m.sequencer_bytes));
    }
    m.snapshots.resize(kept);
    m.tracks.resize(kept * c);
    m.track_voices.resize(kept * c);
    m.voices.resize(2 * kept * c);
    m.sequencer_states.resize(kept * m.sequencer_bytes);
    m.interval *= 2;
}

// Appends one snapshot across parallel arrays: entry i of snapshots owns tracks and track_voices
// from i * channels, voices from 2 * i * channels, and sequencer_states from i * sequencer_bytes.
// thin_out and seek_song_to_frame rely on the same strides.
void take_snapshot(Builder& b, const Song* song, int64_t frame) {
    SeekMap& m = *b.map;
    if (m.snapshots.size() >= m.max_snapshots) {
        thin_out(m);
        // The thinned list ends at a multiple of the new interval; the next one follows it.
        b.next_snapshot = m.snapshots.back().frame + m.interval;
        // With an odd capacity this tick may now be too early. If 5 snapshots stand at 0, 44100 ..
        // 176400 and the tick at 220500 arrives, thinning leaves 176400 last and an interval of
        // 88200, so the next is due at 264600.
        if (frame < b.next_snapshot) return;
    }
    SequencerSnapshot s{};
    s.frame = frame;
    s.samples_per_tick = song->samples_per_tick;
    s.global_volume = song->global_volume;
    s.tick = song->tick;
    s.speed = song->speed;
    s.bpm = song->bpm;
    s.row = song->row;
    s.order_pos = song->order_pos;
    s.pattern_delay = song->pattern_delay;
    s.next_row = song->next_row;
    s.next_order = song->next_order;
    s.global_volslide_memory = song->global_volslide_memory;
    m.snapshots.push_back(s);
    const Playback& p = song->playback;
    for (int32_t c = 0; c < m.channels; ++c) {
        m.tracks.push_back(p.tracks[c]);
        const Voice* v = p.tracks[c].voice;
        // Stored as an index, because the pointer leads into the scratch song's voices and would
        // mean nothing in the song that is later restored.
        m.track_voices.push_back(v == nullptr ? int16_t{-1} : static_cast<int16_t>(v - p.voices));
        m.voices.push_back(p.voices[c]);
        m.voices.push_back(p.voices[c + PARTNER_OFFSET]);
    }
    if (m.sequencer_bytes != 0) {
        const size_t at = m.sequencer_states.size();
        m.sequencer_states.resize(at + m.sequencer_bytes);
        ft2_save(static_cast<const Ft2Sequencer*>(p.sequencer_state), m.channels, p, m.sequencer_states.data() + at);
    }
    // Counted from this tick's real start, so neighbouring snapshots are at least one interval
    // apart but need not fall on multiples of it.
    b.next_snapshot = frame + m.interval;
}

}  // namespace

// Runs one pass on a copy of the song and records snapshots and row starts. Returns true only with
// a complete map; on failure the map is left empty.
bool build_seek_map(Song* song, int32_t rate, int64_t max_frames, SeekMap* map) {
    *map = SeekMap{};
    map->channels = sequencer_detail::track_count(song);
    // Starts at one snapshot per second of output; each thinning doubles it.
    map->interval = rate;
    const bool ft2 = song->playback.sequencer_state != nullptr;
    map->sequencer_bytes = ft2 ? ft2_state_bytes(map->channels) : 0;
    const size_t snapshot_bytes =
        sizeof(SequencerSnapshot) +
        static_cast<size_t>(map->channels) * (sizeof(TrackChannel) + sizeof(int16_t) + 2 * sizeof(Voice)) +
        map->sequencer_bytes;
    // The byte budget sets the capacity, but the minimum wins over the budget when snapshots are
    // large, and MAX_SEEK_SNAPSHOTS caps the result.
    map->max_snapshots =
        std::min<size_t>(MAX_SEEK_SNAPSHOTS, std::max<size_t>(MIN_SEEK_SNAPSHOTS, MAX_SEEK_MAP_BYTES / snapshot_bytes));

    try {
        // Reserved whole, so that growing never copies; pages never written are never touched.
        const size_t c = static_cast<size_t>(map->channels);
        map->snapshots.reserve(map->max_snapshots);
        map->tracks.reserve(map->max_snapshots * c);
        map->track_voices.reserve(map->max_snapshots * c);
        map->voices.reserve(2 * map->max_snapshots * c);
        map->sequencer_states.reserve(map->max_snapshots * map->sequencer_bytes);
    } catch (const std::bad_alloc&) {
        *map = SeekMap{};
        return false;
    }

    // The scratch song shares the patterns and samples but has its own playback: nothing of the song's own
    // ring, device or mutes.
    Song* scratch = new (std::nothrow) Song(*song);
    Ft2Sequencer* scratch_ft2 = ft2 ? ft2_create() : nullptr;
    if (scratch == nullptr || (ft2 && scratch_ft2 == nullptr)) {
        delete scratch;
        ft2_release(scratch_ft2);
        *map = SeekMap{};
        return false;
    }
    Playback& sp = scratch->playback;
    // The copy duplicated these pointers, which still belong to the original song. Left in place,
    // playback_release on the scratch song would free the original's buffers or stop its live
    // output.
    sp.output_buffer = nullptr;
    sp.mix_allocation = nullptr;
    sp.mix_buffer = nullptr;
    sp.position_records = nullptr;
    sp.wave_device = nullptr;
    sp.mixer_thread = nullptr;
    sp.stop_live = nullptr;
    sp.muted_tracks = 0;
    sp.restored_tracks = 0;
    // Sharing the original's state would let the pass advance the sequencer of the song being
    // played.
    sp.sequencer_state = scratch_ft2;
    scratch->tick_handler = ft2 ? ft2_tick : sequencer_tick;
    scratch->row_trace = nullptr;
    scratch->row_trace_user = nullptr;

    bool ok = true;
    try {
        Builder builder{map, scratch, 0, false};
        PassObserver observer{};
        observer.user = &builder;
        // The snapshot holds the state before the tick runs, so a restore must run that tick
        // first. Exceptions are caught here so that none travels through song_pass_frames.
        observer.before_tick = [](void* user, Song* s, int64_t frame) {
            auto* b = static_cast<Builder*>(user);
            if (b->failed || frame < b->next_snapshot) return;
            try {
                take_snapshot(*b, s, frame);
            } catch (const std::bad_alloc&) {
                b->failed = true;
            }
        };
        observer.row_started = [](void* user, int64_t frame, int32_t order, int32_t row) {
            auto* b = static_cast<Builder*>(user);
            if (b->failed) return;
            try {
                b->map->rows.push_back(RowStart{frame, order, row});
            } catch (const std::bad_alloc&) {
                b->failed = true;
            }
        };
        map->pass_frames = song_pass_frames(scratch, rate, max_frames, &observer);
        ok = !builder.failed && map->pass_frames >= 0 && !map->snapshots.empty();
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    delete scratch;
    ft2_release(scratch_ft2);
    if (!ok) *map = SeekMap{};
    return ok;
}

// Rows are searched in the order the pass reported them, so a row started more than once gives its
// earliest frame. Returns -1 for a row the pass never started.
int64_t first_row_frame(const SeekMap& map, int32_t order, int32_t row) {
    for (const RowStart& r : map.rows)
        if (r.order == order && r.row == row) return r.frame;
    return -1;
}

// Needs a map with at least one snapshot and a song with a tick handler, since neither is checked.
// Restores the nearest earlier snapshot, then runs ticks without mixing up to target.
void seek_song_to_frame(Song* song, const SeekMap& map, int64_t target) {
    // The last snapshot at or before target; the first is at frame 0.
    auto after = std::upper_bound(map.snapshots.begin(), map.snapshots.end(), target,
                                  [](int64_t frame, const SequencerSnapshot& s) { return frame < s.frame; });
    // With snapshots at 0, 44100 and 88200, target 50000 makes upper_bound stop at 88200, so index
    // is 1.
    const size_t index = after == map.snapshots.begin() ? 0 : static_cast<size_t>(after - map.snapshots.begin()) - 1;
    const SequencerSnapshot& s = map.snapshots[index];
    song->samples_per_tick = s.samples_per_tick;
    song->global_volume = s.global_volume;
    song->tick = s.tick;
    song->speed = s.speed;
    song->bpm = s.bpm;
    song->row = s.row;
    song->order_pos = s.order_pos;
    song->pattern_delay = s.pattern_delay;
    song->next_row = s.next_row;
    song->next_order = s.next_order;
    song->global_volslide_memory = s.global_volslide_memory;
    Playback& p = song->playback;
    const size_t c = static_cast<size_t>(map.channels);
    for (size_t t = 0; t < c; ++t) {
        p.tracks[t] = map.tracks[index * c + t];
        const int16_t slot = map.track_voices[index * c + t];
        // Must follow the track copy above, which brings in a pointer to the scratch song's
        // voices.
        p.tracks[t].voice = slot >= 0 && slot < VOICE_COUNT ? &p.voices[slot] : nullptr;
        p.voices[t] = map.voices[2 * (index * c + t)];
        p.voices[t + PARTNER_OFFSET] = map.voices[2 * (index * c + t) + 1];
    }
    if (map.sequencer_bytes != 0 && p.sequencer_state != nullptr)
        ft2_restore(static_cast<Ft2Sequencer*>(p.sequencer_state), map.channels,
                    map.sequencer_states.data() + index * map.sequencer_bytes, p);

    // Ticks fall where the block mixer would run them: a tick lasts samples_per_tick frames, at least one.
    const RowTraceFn saved_trace = song->row_trace;
    song->row_trace = nullptr;
    int64_t frame = s.frame;
    int32_t length = 1;
    // From 44100 with 882-frame ticks, target 45000 runs the ticks at 44100 and 44982 and leaves
    // 864 samples. A tick starting exactly at target is run too, as mix_block does at a block's
    // end.
    for (;;) {
        song->frame_position = frame;
        // Read before the handler runs, since the handler may move song->tick on and the log needs
        // the tick just played.
        const int32_t tick = song->tick;
        song->tick_handler(song);
        log_tick(song, frame, tick);
        length = std::max<int32_t>(song->samples_per_tick, 1);
        if (frame + length > target) break;
        frame += length;
    }
    song->row_trace = saved_trace;
    song->samples_left = static_cast<int32_t>(frame + length - target);
    // handed_out_frames subtracts render_left, which is not changed here, so it equals target only
    // when render_left is 0.
    p.mixed_frames = target;
    song->elapsed_ms = static_cast<int32_t>(target * 1000 / p.mix_rate);
}

}  // namespace qxm
