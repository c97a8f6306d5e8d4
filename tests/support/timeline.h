// Test support on the intro's module interface: a song's row starts and pass end while it is rendered offline,
// and reference renders, passes and row timelines of module bytes.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "player/player.h"

// One pass ends where the song first comes back to a row it has already played (its loop point).
// Rows replayed by a pattern loop (E6y) do not end the pass: they are part of the song's first pass.
class Timeline {
public:
    // Observes song's row ticks from now until destruction; on_row (optional) sees every row start.
    explicit Timeline(Song* song, std::function<void(int64_t frame, int32_t order, int32_t row)> on_row = nullptr);
    ~Timeline();
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;

    // Output frame at which the first repeated row starts, or -1 while none has been seen.
    int64_t loop_frame() const { return loop_frame_; }
    int32_t loop_order() const { return loop_order_; }
    int32_t loop_row() const { return loop_row_; }

private:
    static void trace(void* user, int64_t frame, int32_t order, int32_t row);
    void row_started(int64_t frame, int32_t order, int32_t row);
    bool row_loops_back(int32_t order, int32_t row) const;

    Song* song_;
    std::function<void(int64_t, int32_t, int32_t)> on_row_;
    std::vector<uint8_t> visited_;  // [order * 256 + row], orders and rows taken modulo 256
    bool have_previous_ = false;
    bool replaying_ = false;  // inside rows repeated by a pattern loop
    int32_t previous_order_ = 0;
    int32_t previous_row_ = 0;
    int64_t loop_frame_ = -1;
    int32_t loop_order_ = -1;
    int32_t loop_row_ = -1;
};

// Frames in one pass of song (at most max_frames), found by rendering it once; -1 if rendering fails.
int64_t measure_pass(Song* song, int64_t max_frames);

// Renders frame_count frames of song from its start in pieces, handing each piece to sink; false when
// rendering fails or sink returns false. on_row (optional) sees the row starts meanwhile.
bool render_frames(Song* song, int64_t frame_count,
                   const std::function<bool(const int16_t* frames, int32_t count)>& sink,
                   std::function<void(int64_t frame, int32_t order, int32_t row)> on_row = nullptr);

// The module interface's own results for module bytes, loaded as the global song (any song loaded before is
// freed) and freed afterwards; mix_rate is put back.
// frames stereo frames rendered at rate (zeros when the bytes do not load).
std::vector<int16_t> reference_render(const std::vector<uint8_t>& bytes, int32_t rate, int32_t frames);
// One pass at 44100 Hz as measure_pass finds it (at most max_frames); -1 when the bytes do not load.
int64_t reference_pass_frames(const std::vector<uint8_t>& bytes, int64_t max_frames);
// The row starts before frame `frames` at 44100 Hz, one "FRAME ORDER ROW" line each; empty when the bytes
// do not load or do not render.
std::vector<std::string> reference_rows(const std::vector<uint8_t>& bytes, int64_t frames);
