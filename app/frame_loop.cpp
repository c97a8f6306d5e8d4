// The frame loop: the clock, stop test, the scene's frame, scroll step, swap and sleep.
// SPDX-License-Identifier: Zlib
#include "app/frame_loop.h"

#include "app/intro.h"
#include "app/scroller.h"

double frame_interval_to(IntroState& state, double now) {
    const double interval = state.frame_clock_started ? now - state.frame_start : 0.0;
    state.frame_start = now;
    state.frame_clock_started = true;
    return interval;
}

void restart_frame_clock(IntroState& state) {
    state.frame_clock_started = false;
    state.frame_start = 0.0;
}

double measured_frame_interval(IntroState& state) { return frame_interval_to(state, read_timer(state)); }

namespace {

bool stop_reached(FrameRun& run) {
    if (run.stop.on_escape && run.steps.escape_pressed()) return true;
    if (run.stop.frames >= 0 && run.frames_drawn >= run.stop.frames) return true;
    return run.stop.abandon && run.stop.abandon(run.steps.context);
}

}  // namespace

bool run_one_frame(IntroState& state, FrameRun& run) {
    const FrameSteps& steps = run.steps;
    // A frame lasts from its start to the next frame's start: whatever happens between two frames (the
    // stop test, a wait for the display) belongs to the frame before.
    state.frame_seconds = steps.frame_interval(state, steps.context);
    state.scene_time = state.scene_time + 4.0 * state.frame_seconds;
    if (stop_reached(run)) return false;
    const SceneFrame frame = {state.scene_time, cell_matrix(state), state.scroll_offset, state.logo_texture};
    draw_frame(frame, steps.drawing);
    steps.scroll_step(state, state.frame_seconds);
    steps.swap_buffers(state.window_dc, steps.context);
    steps.sleep(1);
    ++run.frames_drawn;
    return true;
}

int64_t run_frame_loop(IntroState& state, const FrameSteps& steps, const FrameStop& stop) {
    FrameRun run = {steps, stop};
    while (run_one_frame(state, run)) {
    }
    return run.frames_drawn;
}
