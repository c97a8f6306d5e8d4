// Finds the end of one pass of a song by running the sequencer without mixing.
#include "player/pass.h"

#include <cstdlib>
#include <cstring>

#include "player/playback.h"
#include "player/sequencer_cells.h"
#include "player/xm_format.h"

namespace qxm {

namespace {

// Follows row starts; visited holds one byte per order and row (each taken modulo 256).
struct PassTracker {
    const Song* song;
    uint8_t* visited;
    bool have_previous;
    bool replaying;  // inside rows repeated by a pattern loop
    int32_t previous_order;
    int32_t previous_row;
    int64_t loop_frame;  // -1 while no row has repeated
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
    if (t->have_previous) {
        if (order == t->previous_order && row <= t->previous_row &&
            row_loops_back(t->song, t->previous_order, t->previous_row))
            t->replaying = true;
        else if (order != t->previous_order)
            t->replaying = false;
    }
    uint8_t& seen = t->visited[static_cast<size_t>(order & 255) * 256 + static_cast<size_t>(row & 255)];
    if (seen && !t->replaying) t->loop_frame = frame;
    if (!seen) t->replaying = false;
    seen = 1;
    t->have_previous = true;
    t->previous_order = order;
    t->previous_row = row;
}

}  // namespace

bool finetune_snapshot_take(const Song* song, FinetuneSnapshot* snapshot) {
    const int32_t instruments = song->instruments != nullptr && song->instrument_count > 0 ? song->instrument_count : 0;
    snapshot->count = instruments * MAX_SAMPLES_PER_INSTRUMENT;
    snapshot->values = static_cast<int8_t*>(std::calloc(static_cast<size_t>(snapshot->count) + 1, 1));
    if (snapshot->values == nullptr) return false;
    for (int32_t i = 0; i < snapshot->count; ++i) {
        const Sample* sample = song->instruments[i / MAX_SAMPLES_PER_INSTRUMENT].samples[i % MAX_SAMPLES_PER_INSTRUMENT];
        if (sample != nullptr) snapshot->values[i] = sample->finetune;
    }
    return true;
}

void finetune_snapshot_restore(Song* song, const FinetuneSnapshot& snapshot) {
    for (int32_t i = 0; i < snapshot.count; ++i) {
        Sample* sample = song->instruments[i / MAX_SAMPLES_PER_INSTRUMENT].samples[i % MAX_SAMPLES_PER_INSTRUMENT];
        if (sample != nullptr && sample != &empty_sample) sample->finetune = snapshot.values[i];
    }
}

void finetune_snapshot_free(FinetuneSnapshot* snapshot) {
    std::free(snapshot->values);
    snapshot->values = nullptr;
    snapshot->count = 0;
}

int64_t song_pass_frames(Song* song, int32_t rate, int64_t max_frames) {
    if (song == nullptr || !playback_prepare(song, rate, 1000)) return -1;
    FinetuneSnapshot finetunes{};
    auto* visited = static_cast<uint8_t*>(std::calloc(256 * 256, 1));
    if (visited == nullptr || !finetune_snapshot_take(song, &finetunes)) {
        finetune_snapshot_free(&finetunes);
        std::free(visited);
        playback_release(song);
        return -1;
    }

    PassTracker tracker{song, visited, false, false, 0, 0, -1};
    const RowTraceFn saved_trace = song->row_trace;
    void* const saved_user = song->row_trace_user;
    song->row_trace = row_started;
    song->row_trace_user = &tracker;
    // Ticks fall where the block mixer would run them: a tick lasts samples_per_tick frames, at least one.
    int64_t frame = 0;
    while (frame < max_frames && tracker.loop_frame < 0 && song->tick_handler != nullptr) {
        song->frame_position = frame;
        song->tick_handler(song);
        frame += song->samples_per_tick > 1 ? song->samples_per_tick : 1;
    }
    song->row_trace = saved_trace;
    song->row_trace_user = saved_user;

    finetune_snapshot_restore(song, finetunes);
    finetune_snapshot_free(&finetunes);
    std::free(visited);
    playback_release(song);
    if (tracker.loop_frame >= 0 && tracker.loop_frame < max_frames) return tracker.loop_frame;
    return max_frames;
}

}  // namespace qxm
