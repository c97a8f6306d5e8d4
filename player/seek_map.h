// A map of one pass of a song for seeking: its length, where each row first starts, and sequencer snapshots.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/player.h"
#include "player/track.h"
#include "player/voice.h"

namespace qxm {

// A row start inside the pass, in the order the pass plays them.
struct RowStart {
    int64_t frame;  // output frame, counted from the start of the song
    int32_t order;
    int32_t row;
};

// The sequencer's own fields of a Song just before the tick at frame runs.
struct SequencerSnapshot {
    int64_t frame;
    int32_t samples_per_tick;
    int32_t global_volume;
    int32_t tick;
    int32_t speed;
    int32_t bpm;
    int32_t row;
    int32_t order_pos;
    int32_t pattern_delay;
    int32_t next_row;
    int32_t next_order;
    uint8_t global_volslide_memory;
};

// Snapshots kept: as many as MAX_SEEK_MAP_BYTES hold, within MIN_SEEK_SNAPSHOTS .. MAX_SEEK_SNAPSHOTS. When
// the pass needs more, the interval doubles and every other one goes. The first interval is one second of
// output, so a seek runs at most that much of the sequencer for passes up to that many seconds.
enum { MIN_SEEK_SNAPSHOTS = 256, MAX_SEEK_SNAPSHOTS = 4096, MAX_SEEK_MAP_BYTES = 2 << 20 };

// Built once per song and rate by build_seek_map; read-only afterwards. Snapshot i owns tracks and
// track_voices [i * channels, (i + 1) * channels), voices [2 * i * channels, 2 * (i + 1) * channels) (voice c,
// then its partner c + PARTNER_OFFSET, for each track c) and, in FT2 playback, that sequencer's state in
// sequencer_states [i * sequencer_bytes, (i + 1) * sequencer_bytes).
struct SeekMap {
    int64_t pass_frames = -1;  // as song_pass_frames returns it
    int64_t interval = 0;      // frames between snapshots
    int32_t channels = 0;
    size_t sequencer_bytes = 0;  // one copy of FT2 playback's sequencer state; 0 in the intro's playback
    size_t max_snapshots = MIN_SEEK_SNAPSHOTS;
    std::vector<RowStart> rows;
    std::vector<SequencerSnapshot> snapshots;
    std::vector<TrackChannel> tracks;
    std::vector<int16_t> track_voices;  // the voice slot each track's voice pointer names, -1 for none
    std::vector<Voice> voices;
    std::vector<uint8_t> sequencer_states;
};

// Runs the sequencer alone through one pass of song at rate, on a scratch copy of its sequencing state (FT2
// playback's sequencer when the song's playback has its state, the intro's otherwise). The song's playback
// is left as it was; no sequencer writes the samples. False when out of memory.
bool build_seek_map(Song* song, int32_t rate, int64_t max_frames, SeekMap* map);

// The frame at which the row first starts in the pass, or -1 when the pass does not play it.
int64_t first_row_frame(const SeekMap& map, int32_t order, int32_t row);

// Moves song (prepared for rendering at the map's rate, nothing mixed yet) to frame target of the pass:
// restores the last snapshot before it and runs the ticks up to the one that contains target, logging
// them. Mixing then resumes at target, inside that tick.
void seek_song_to_frame(Song* song, const SeekMap& map, int64_t target);

}  // namespace qxm
