// Both renders of a module, their rows, and the row-by-row comparison of their levels.
// SPDX-License-Identifier: Zlib
#include "tests/player/ft2/compare.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "player/qxm.h"

namespace ft2check {

namespace {

// libopenmpt's render parameter values: linear interpolation (two taps), separation as stored.
constexpr int32_t openmpt_linear_interpolation = 2;
constexpr int32_t openmpt_full_separation = 100;
// One pass and stop: libopenmpt's read calls then return 0.
constexpr int32_t openmpt_one_pass = 0;

// Longest render either player is asked for: the cases are seconds long, so this only stops a runaway.
constexpr int64_t max_frames = static_cast<int64_t>(render_rate) * 120;

// libopenmpt reports the row of the tick that holds the last frame read, qxm's state the row at the end of
// the audio rendered: reading one frame at a time finds each row's first frame (see start_tolerance_frames).
constexpr int32_t frames_per_read = 1;

void note_row(std::vector<RowSpan>& rows, int32_t order, int32_t row, int64_t frame) {
    if (!rows.empty() && rows.back().order == order && rows.back().row == row) return;
    rows.push_back({order, row, frame});
}

}  // namespace

Render render_reference(const std::vector<uint8_t>& module) {
    Render result;
    int error = 0;
    openmpt_module* mod = openmpt_module_create_from_memory2(module.data(), module.size(), nullptr, nullptr, nullptr,
                                                             nullptr, &error, nullptr, nullptr);
    if (mod == nullptr) {
        result.error = "libopenmpt refused the module (error " + std::to_string(error) + ")";
        return result;
    }
    openmpt_module_set_repeat_count(mod, openmpt_one_pass);
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH,
                                    openmpt_linear_interpolation);
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT, openmpt_full_separation);
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_MASTERGAIN_MILLIBEL, 0);
    float frame[2 * frames_per_read];
    int64_t at = 0;
    while (at < max_frames) {
        const size_t got = openmpt_module_read_interleaved_float_stereo(mod, render_rate, frames_per_read, frame);
        if (got == 0) break;
        note_row(result.rows, openmpt_module_get_current_order(mod), openmpt_module_get_current_row(mod), at);
        result.frames.insert(result.frames.end(), frame, frame + 2 * got);
        at += static_cast<int64_t>(got);
    }
    // After the last row libopenmpt goes on for a moment (its reported row back at the start) while its voices
    // fade; the pass ends at the song's duration.
    result.pass_frames = std::min<int64_t>(at, std::llround(openmpt_module_get_duration_seconds(mod) * render_rate));
    result.frames.resize(2 * static_cast<size_t>(result.pass_frames));
    while (!result.rows.empty() && result.rows.back().first_frame >= result.pass_frames) result.rows.pop_back();
    openmpt_module_destroy(mod);
    return result;
}

Render render_ours(const std::vector<uint8_t>& module, const std::string& playback, int64_t frame_count) {
    Render result;
    qxm_error error;
    qxm_context* context = qxm_open_memory(module.data(), module.size(), render_rate, &error);
    if (context == nullptr) {
        result.error = std::string("qxm refused the module: ") + error.message;
        return result;
    }
    const qxm_status chosen = qxm_set_playback(context, playback == "intro" ? QXM_PLAYBACK_INTRO : QXM_PLAYBACK_FT2);
    if (chosen != QXM_OK) {
        result.error = std::string("qxm_set_playback: ") + qxm_last_error(context);
        qxm_close(context);
        return result;
    }
    result.pass_frames = qxm_duration_frames(context);
    frame_count = std::min(frame_count, max_frames);
    result.frames.resize(2 * static_cast<size_t>(frame_count));
    // The state describes the end of the audio rendered so far: before anything, the song's first row; after
    // each frame, the row of the frame that follows it (see start_tolerance_frames).
    qxm_state state;
    qxm_get_state(context, &state);
    note_row(result.rows, state.order, state.row, 0);
    for (int64_t at = 0; at < frame_count; at += frames_per_read) {
        const int32_t want = static_cast<int32_t>(std::min<int64_t>(frames_per_read, frame_count - at));
        if (qxm_render_float(context, result.frames.data() + 2 * at, want) != want) {
            result.error = std::string("qxm stopped rendering: ") + qxm_last_error(context);
            break;
        }
        qxm_get_state(context, &state);
        note_row(result.rows, state.order, state.row, at + want);
    }
    qxm_close(context);
    return result;
}

double level_db(const std::vector<float>& frames, int64_t first, int64_t end) {
    first = std::max<int64_t>(first, 0);
    end = std::min<int64_t>(end, static_cast<int64_t>(frames.size() / 2));
    if (end <= first) return silence_db;
    double sum = 0.0;
    for (int64_t i = 2 * first; i < 2 * end; ++i) sum += static_cast<double>(frames[i]) * frames[i];
    const double mean = sum / static_cast<double>(2 * (end - first));
    return mean > 0.0 ? std::max(silence_db, 10.0 * std::log10(mean)) : silence_db;
}

Comparison compare(const Render& reference, const Render& ours) {
    Comparison c;
    c.reference_frames = reference.pass_frames;
    c.ours_pass_frames = ours.pass_frames;
    c.length_differs = std::llabs(ours.pass_frames - reference.pass_frames) > start_tolerance_frames;
    const size_t count = reference.rows.size();
    for (size_t i = 0; i < count; ++i) {
        RowResult r;
        r.reference = reference.rows[i];
        r.end_frame = i + 1 < count ? reference.rows[i + 1].first_frame : reference.pass_frames;
        r.reference_db = level_db(reference.frames, r.reference.first_frame, r.end_frame);
        r.ours_db = level_db(ours.frames, r.reference.first_frame, r.end_frame);
        r.ours_present = i < ours.rows.size();
        if (r.ours_present) r.ours = ours.rows[i];
        const int64_t offset = r.ours.first_frame - r.reference.first_frame;
        r.row_differs = !r.ours_present || r.ours.order != r.reference.order || r.ours.row != r.reference.row ||
                        std::llabs(offset) > start_tolerance_frames;
        c.loudest_db = std::max({c.loudest_db, r.reference_db, r.ours_db});
        c.rows.push_back(r);
    }
    // Ours may report the next pass's first row as the pass ends.
    for (size_t i = count; i < ours.rows.size(); ++i)
        c.extra_rows_ours += ours.rows[i].first_frame < reference.pass_frames - start_tolerance_frames;
    for (size_t i = 0; i < c.rows.size(); ++i) {
        RowResult& r = c.rows[i];
        r.compared = std::max(r.reference_db, r.ours_db) >= c.loudest_db - window_db;
        const double difference = std::fabs(r.ours_db - r.reference_db);
        r.level_differs = r.compared && difference > tolerance_db;
        if (r.compared) c.largest_difference_db = std::max(c.largest_difference_db, difference);
        c.level_failures += r.level_differs;
        c.row_failures += r.row_differs;
        if (c.first_failure < 0 && (r.level_differs || r.row_differs)) c.first_failure = static_cast<int32_t>(i);
    }
    if (c.first_failure < 0 && !c.matches()) c.first_failure = static_cast<int32_t>(c.rows.size());
    return c;
}

}  // namespace ft2check
