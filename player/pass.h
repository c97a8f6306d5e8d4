// One pass of a song: where it first comes back to a row it has already played, found without mixing.
#pragma once

#include <cstdint>

#include "player/player.h"

namespace qxm {

// Resets song's playback for rate (as playback_prepare), runs its tick handler alone, frame by frame,
// for at most max_frames, and returns the output frame at which the first repeated row starts, or
// max_frames when none starts before. Rows a pattern loop (E6y) repeats do not end the pass. Sample
// finetunes that E5y changes on the way are put back. The song is left idle. -1 when the settings are out
// of range or memory runs out.
int64_t song_pass_frames(Song* song, int32_t rate, int64_t max_frames);

// The finetunes of every sample slot of a song, which E5y changes while it plays; restore puts them back.
struct FinetuneSnapshot {
    int8_t* values;  // instrument_count * MAX_SAMPLES_PER_INSTRUMENT, owned
    int32_t count;
};
bool finetune_snapshot_take(const Song* song, FinetuneSnapshot* snapshot);  // false when out of memory
void finetune_snapshot_restore(Song* song, const FinetuneSnapshot& snapshot);
void finetune_snapshot_free(FinetuneSnapshot* snapshot);

}  // namespace qxm
