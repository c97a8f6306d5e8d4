// Finds the end of one pass of a song by running the sequencer without mixing.
// SPDX-License-Identifier: Zlib
#include "player/pass.h"

#include <cstdlib>
#include <cstring>

#include "player/playback.h"
#include "player/sequencer_cells.h"
#include "player/xm_format.h"

namespace qxm {

namespace {

// Follows row starts until the first repeated one.
struct PassTracker {
    RepeatFinder finder;
    int64_t loop_frame;            // -1 while no row has repeated
    const PassObserver* observer;  // may be null
};

// True when the row holds a pattern loop jump (E6y with y > 0) in some track.
bool row_loops_back(const Song* song, int32_t order, int32_t row) {
    const Pattern* pattern = sequencer_detail::pattern_at(song, order);
    if (pattern == nullptr || row < 0 || row >= pattern->rows) return false;
    for (int32_t t = 0; t < song->channel_count; ++t) {
        const NoteCell& cell = pattern->cells[row * song->channel_count + t];
        if (cell.effect == FX_EXTENDED && (cell.param >> 4) == E_PATTERN_LOOP && (cell.param & 15) != 0) return true;
    }
    return false;
}

void row_started(void* user, int64_t frame, int32_t order, int32_t row) {
    auto* t = static_cast<PassTracker*>(user);
    if (t->loop_frame >= 0) return;
    if (repeat_finder_row(&t->finder, order, row)) t->loop_frame = frame;
    if (t->loop_frame < 0 && t->observer != nullptr && t->observer->row_started != nullptr)
        t->observer->row_started(t->observer->user, frame, order, row);
}

}  // namespace

bool repeat_finder_row(RepeatFinder* f, int32_t order, int32_t row) {
    if (f->have_previous) {
        if (order == f->previous_order && row <= f->previous_row &&
            row_loops_back(f->song, f->previous_order, f->previous_row))
            f->replaying = true;
        else if (order != f->previous_order)
            f->replaying = false;
    }
    uint8_t& seen = f->visited[static_cast<size_t>(order & 255) * 256 + static_cast<size_t>(row & 255)];
    const bool repeats = seen && !f->replaying;
    if (!seen) f->replaying = false;
    seen = 1;
    f->have_previous = true;
    f->previous_order = order;
    f->previous_row = row;
    return repeats;
}

void repeat_finder_reset(RepeatFinder* f) {
    std::memset(f->visited, 0, REPEAT_FINDER_BYTES);
    f->have_previous = false;
    f->replaying = false;
    f->previous_order = 0;
    f->previous_row = 0;
}

int64_t song_pass_frames(Song* song, int32_t rate, int64_t max_frames, const PassObserver* observer) {
    if (song == nullptr || !playback_prepare(song, rate, 1000)) return -1;
    auto* visited = static_cast<uint8_t*>(std::calloc(REPEAT_FINDER_BYTES, 1));
    if (visited == nullptr) {
        playback_release(song);
        return -1;
    }

    PassTracker tracker{RepeatFinder{song, visited, false, false, 0, 0}, -1, observer};
    const RowTraceFn saved_trace = song->row_trace;
    void* const saved_user = song->row_trace_user;
    song->row_trace = row_started;
    song->row_trace_user = &tracker;
    // Ticks fall where the block mixer would run them: a tick lasts samples_per_tick frames, at least one.
    int64_t frame = 0;
    while (frame < max_frames && tracker.loop_frame < 0 && song->tick_handler != nullptr) {
        song->frame_position = frame;
        if (observer != nullptr && observer->before_tick != nullptr) observer->before_tick(observer->user, song, frame);
        song->tick_handler(song);
        frame += song->samples_per_tick > 1 ? song->samples_per_tick : 1;
    }
    song->row_trace = saved_trace;
    song->row_trace_user = saved_user;

    std::free(visited);
    playback_release(song);
    if (tracker.loop_frame >= 0 && tracker.loop_frame < max_frames) return tracker.loop_frame;
    return max_frames;
}

}  // namespace qxm
