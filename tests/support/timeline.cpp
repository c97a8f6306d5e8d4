// Row-tick observation, one-pass detection, chunked offline rendering and reference renders of the intro's
// module interface for the song, qxm and xmplay tests.
// SPDX-License-Identifier: Zlib
#include "tests/support/timeline.h"

#include <algorithm>

#include "player/output.h"
#include "player/song.h"

namespace {

// Renders songs offline in pieces and watches the rows as they start, to find the frame where a
// song begins to repeat. A Timeline hooks itself into the song's row trace, so it is created after
// song_render_begin and destroyed before song_render_end. The reference functions wrap this for
// module bytes: they set the global mix_rate, load, render, free the module and put the old rate
// back.
const int32_t piece_frames = 4410;  // 0.1 s at 44100 Hz

}  // namespace

// The song keeps a plain pointer to this object, so it must not be moved or copied while hooked
// in. A second Timeline on the same song would replace the first, and the destructor of either
// removes the hook.
Timeline::Timeline(Song* song, std::function<void(int64_t, int32_t, int32_t)> on_row)
    : song_(song), on_row_(std::move(on_row)), visited_(256 * 256, 0) {
    song_->row_trace = &Timeline::trace;
    song_->row_trace_user = this;
}

Timeline::~Timeline() {
    song_->row_trace = nullptr;
    song_->row_trace_user = nullptr;
}

void Timeline::trace(void* user, int64_t frame, int32_t order, int32_t row) {
    static_cast<Timeline*>(user)->row_started(frame, order, row);
}

// True when the row (order, row) of the song holds a pattern loop jump (E6y with y > 0) in some track.
bool Timeline::row_loops_back(int32_t order, int32_t row) const {
    // An order, row or pattern outside the song counts as holding no jump, so the lookups below
    // stay in bounds.
    if (order < 0 || order > 255 || !song_->patterns) return false;
    int32_t pattern = song_->orders[order];
    if (pattern >= song_->pattern_count) return false;
    const Pattern& p = song_->patterns[pattern];
    if (!p.cells || row < 0 || row >= p.rows) return false;
    for (int32_t t = 0; t < song_->channel_count; t++) {
        const NoteCell& c = p.cells[row * song_->channel_count + t];
        // Parameter 0x63 is a jump repeated three times; 0x60 only marks the loop's start and does
        // not count.
        if (c.effect == 0x0E && (c.param >> 4) == 6 && (c.param & 15) != 0) return true;
    }
    return false;
}

void Timeline::row_started(int64_t frame, int32_t order, int32_t row) {
    // The callback comes before the early return, so observers still hear of rows after the repeat
    // has been found.
    if (on_row_) on_row_(frame, order, row);
    if (loop_frame_ >= 0) return;
    if (have_previous_) {
        // Staying on or going back within one order from a row with a jump is a pattern loop, not
        // the song starting over. Example: a jump on row 7 back to row 4 sets replaying_, rows 4
        // to 7 pass though already seen, and unseen row 8 clears it.
        if (order == previous_order_ && row <= previous_row_ && row_loops_back(previous_order_, previous_row_))
            replaying_ = true;
        else if (order != previous_order_)
            replaying_ = false;
    }
    // One flag for each order and row: order 2, row 5 is entry 517. The masks keep the index below
    // 65536.
    uint8_t& seen = visited_[static_cast<size_t>(order & 255) * 256 + static_cast<size_t>(row & 255)];
    if (seen && !replaying_) {
        loop_frame_ = frame;
        loop_order_ = order;
        loop_row_ = row;
    }
    if (!seen) replaying_ = false;
    seen = 1;
    have_previous_ = true;
    previous_order_ = order;
    previous_row_ = row;
}

bool render_frames(Song* song, int64_t frame_count, const std::function<bool(const int16_t*, int32_t)>& sink,
                   std::function<void(int64_t, int32_t, int32_t)> on_row) {
    if (!song_render_begin(song)) return false;
    bool ok = true;
    {
        // The inner block ends the Timeline, and with it the hook, before song_render_end runs.
        Timeline timeline(song, std::move(on_row));
        std::vector<int16_t> buffer(static_cast<size_t>(piece_frames) * 2);
        int64_t done = 0;
        while (ok && done < frame_count) {
            // 10000 frames are rendered as 4410, 4410 and 1180.
            int32_t want = static_cast<int32_t>(std::min<int64_t>(piece_frames, frame_count - done));
            int32_t got = song_render(song, buffer.data(), want);
            // A short piece still reaches the sink, then the loop ends and the result is false.
            if (got != want) ok = false;
            if (got > 0 && !sink(buffer.data(), got)) ok = false;
            done += got > 0 ? got : 0;
        }
    }
    song_render_end(song);
    return ok;
}

// Gives -1 when rendering cannot begin or stops early, and max_frames when no repeat turns up in
// that span.
int64_t measure_pass(Song* song, int64_t max_frames) {
    if (!song_render_begin(song)) return -1;
    int64_t result = max_frames;
    {
        Timeline timeline(song);
        std::vector<int16_t> buffer(static_cast<size_t>(piece_frames) * 2);
        int64_t done = 0;
        while (done < max_frames && timeline.loop_frame() < 0) {
            int32_t got = song_render(song, buffer.data(), piece_frames);
            if (got <= 0) {
                result = -1;
                break;
            }
            done += got;
        }
        // Pieces are always full size, so a repeat may be found past max_frames; the result is
        // capped.
        if (timeline.loop_frame() >= 0) result = std::min(timeline.loop_frame(), max_frames);
    }
    song_render_end(song);
    return result;
}

std::vector<int16_t> reference_render(const std::vector<uint8_t>& bytes, int32_t rate, int32_t frames) {
    // Two values a frame, zeroed first: a failed load returns silence, and a short render leaves
    // silence at the end.
    std::vector<int16_t> out(2 * static_cast<size_t>(frames), 0);
    const int32_t saved_rate = mix_rate;
    mix_rate = rate;
    if (module_load(bytes.data(), static_cast<int32_t>(bytes.size())) == 1 && song_render_begin(module_song())) {
        song_render(module_song(), out.data(), frames);
        song_render_end(module_song());
    }
    module_free();
    mix_rate = saved_rate;
    return out;
}

int64_t reference_pass_frames(const std::vector<uint8_t>& bytes, int64_t max_frames) {
    const int32_t saved_rate = mix_rate;
    mix_rate = 44100;
    int64_t frames = -1;
    if (module_load(bytes.data(), static_cast<int32_t>(bytes.size())) == 1)
        frames = measure_pass(module_song(), max_frames);
    module_free();
    mix_rate = saved_rate;
    return frames;
}

std::vector<std::string> reference_rows(const std::vector<uint8_t>& bytes, int64_t frames) {
    std::vector<std::string> rows;
    const int32_t saved_rate = mix_rate;
    mix_rate = 44100;
    if (module_load(bytes.data(), static_cast<int32_t>(bytes.size())) == 1) {
        const bool rendered = render_frames(
            module_song(), frames, [](const int16_t*, int32_t) { return true; },
            [&](int64_t frame, int32_t order, int32_t row) {
                // Only rows starting before the requested end are listed, as "frame order row".
                if (frame < frames)
                    rows.push_back(std::to_string(frame) + " " + std::to_string(order) + " " + std::to_string(row));
            });
        // An incomplete render returns no rows rather than a partial list that could pass for a
        // full one.
        if (!rendered) rows.clear();
    }
    module_free();
    mix_rate = saved_rate;
    return rows;
}
