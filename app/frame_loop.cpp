// The frame loop: the clock, stop test, the scene's frame, scroll step, swap and sleep.
// SPDX-License-Identifier: Zlib
#include "app/frame_loop.h"

#include "app/intro.h"
#include "app/scroller.h"

namespace {
// Main thread only: frame_start holds a reading of the live clock once the first frame has begun.
bool frame_clock_started = false;
}  // namespace

double frame_interval_to(double now) {
    const double interval = frame_clock_started ? now - frame_start : 0.0;
    frame_start = now;
    frame_clock_started = true;
    return interval;
}

void restart_frame_clock() {
    frame_clock_started = false;
    frame_start = 0.0;
}

double measured_frame_interval() { return frame_interval_to(read_timer()); }

namespace {

bool stop_reached(FrameRun& run) {
    if (run.stop.on_escape && run.steps.escape_pressed()) return true;
    if (run.stop.frames >= 0 && run.frames_drawn >= run.stop.frames) return true;
    return run.stop.abandon && run.stop.abandon();
}

}  // namespace

bool run_one_frame(FrameRun& run) {
    const FrameSteps& steps = run.steps;
    // A frame lasts from its start to the next frame's start: whatever happens between two frames (the
    // stop test, a wait for the display) belongs to the frame before.
    frame_seconds = steps.frame_interval();
    scene_time = scene_time + 4.0 * frame_seconds;
    if (stop_reached(run)) return false;
    const SceneFrame frame = {scene_time, cell_matrix(), scroll_offset, logo_texture};
    draw_frame(frame, steps.drawing);
    steps.scroll_step(frame_seconds);
    steps.swap_buffers(window_dc);
    steps.sleep(1);
    ++run.frames_drawn;
    return true;
}

int64_t run_frame_loop(const FrameSteps& steps, const FrameStop& stop) {
    FrameRun run = {steps, stop};
    while (run_one_frame(run)) {
    }
    return run.frames_drawn;
}
