// Renders one module with qxm and with libopenmpt and compares them row by row: the rows each plays, and the
// level of every row.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ft2check {

// Output rate of both renders, in frames per second.
constexpr int32_t render_rate = 44100;

// A row as one player played it: its place in the song and the frame its first tick starts at.
struct RowSpan {
    int32_t order = 0;
    int32_t row = 0;
    int64_t first_frame = 0;
};

// One player's render: interleaved stereo float frames (full scale -1 .. 1) and the rows in playing order.
struct Render {
    std::vector<float> frames;
    std::vector<RowSpan> rows;
    int64_t pass_frames = 0;  // the length of one pass of the song as this player measures it
    std::string error;        // empty when the render worked
};

// libopenmpt, one pass of the song: linear interpolation, stereo separation 100 %, no gain, float output
// (so no dither). Its rows are taken at the frame where its reported row changes.
Render render_reference(const std::vector<uint8_t>& module);

// qxm in the playback named ("ft2", or "intro" for the intro's), for frame_count frames. Its rows are taken where the
// row of its state (qxm_get_state) changes.
Render render_ours(const std::vector<uint8_t>& module, const std::string& playback, int64_t frame_count);

// The level of both channels over frames [first, end): RMS of left and right together, in dB of full scale,
// floored at silence_db.
constexpr double silence_db = -150.0;
double level_db(const std::vector<float>& frames, int64_t first, int64_t end);

// What is compared: rows within window_db of the loudest row (of either render) must agree within
// tolerance_db; every row start of ours must lie within start_tolerance_frames of the reference's. qxm's state
// names the tick at the end of the audio rendered, which it knows once the block holding that tick is mixed:
// a row that starts on the first frame of a block shows up one frame late.
constexpr double window_db = 50.0;
constexpr double tolerance_db = 1.0;
constexpr int64_t start_tolerance_frames = 1;

// One row of the comparison, over the reference's span of that row.
struct RowResult {
    RowSpan reference;
    RowSpan ours;  // the row ours played at the same place in the sequence, if any
    bool ours_present = false;
    int64_t end_frame = 0;  // the span's end
    double reference_db = silence_db;
    double ours_db = silence_db;
    bool compared = false;  // within the window of the loudest row
    bool level_differs = false;
    bool row_differs = false;
};

struct Comparison {
    std::vector<RowResult> rows;
    int64_t reference_frames = 0;
    int64_t ours_pass_frames = 0;
    int32_t extra_rows_ours = 0;  // rows ours played beyond the reference's last
    bool length_differs = false;  // one pass lasts longer in one player (by more than start_tolerance_frames)
    int32_t level_failures = 0;
    int32_t row_failures = 0;
    int32_t first_failure = -1;  // index into rows, or rows.size() when only extra rows of ours differ
    double loudest_db = silence_db;
    double largest_difference_db = 0.0;
    bool matches() const { return level_failures == 0 && row_failures == 0 && extra_rows_ours == 0 && !length_differs; }
};

Comparison compare(const Render& reference, const Render& ours);

}  // namespace ft2check
