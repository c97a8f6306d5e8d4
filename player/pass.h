// One pass of a song: where it first comes back to a row it has already played, found without mixing.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

#include "player/player.h"

namespace qxm {

// Resets song's playback for rate (as playback_prepare), runs its tick handler alone, frame by frame,
// for at most max_frames, and returns the output frame at which the first repeated row starts, or
// max_frames when none starts before. Rows a pattern loop (E6y) repeats do not end the pass. The song is
// left idle. -1 when the settings are out of range or memory runs out.
int64_t song_pass_frames(Song* song, int32_t rate, int64_t max_frames, const struct PassObserver* observer = nullptr);

// Follows the scan of song_pass_frames: before_tick runs before every tick with the frame it starts at;
// row_started for every row that starts inside the pass (the repeated row that ends it is not reported).
// Either may be null.
struct PassObserver {
    void* user;
    void (*before_tick)(void* user, Song* song, int64_t frame);
    void (*row_started)(void* user, int64_t frame, int32_t order, int32_t row);
};

// Follows row starts and tells when a row repeats one already played since the last reset; rows a pattern
// loop (E6y) repeats do not count. visited holds 256 * 256 bytes (order and row, each modulo 256), owned by
// the caller and zero-filled before the first row.
struct RepeatFinder {
    const Song* song;
    uint8_t* visited;
    bool have_previous;
    bool replaying;  // inside rows repeated by a pattern loop
    int32_t previous_order;
    int32_t previous_row;
};
// Marks the row played; true when it repeats a row played before.
bool repeat_finder_row(RepeatFinder* finder, int32_t order, int32_t row);
// Forgets every row played: the next row starts a new pass.
void repeat_finder_reset(RepeatFinder* finder);
enum { REPEAT_FINDER_BYTES = 256 * 256 };

}  // namespace qxm
