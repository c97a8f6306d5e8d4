// The frame loop: the clock, Escape test, the scene's frame, scroll step, swap and sleep.
// SPDX-License-Identifier: Zlib
#include "app/frame_loop.h"

#include "app/intro.h"
#include "app/scroller.h"
#include "platform/keys.h"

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

bool run_one_frame(const FrameSteps& steps) {
    // A frame lasts from its start to the next frame's start: whatever happens between two frames (the
    // Escape test, a wait for the display) belongs to the frame before.
    frame_seconds = steps.frame_interval();
    scene_time = scene_time + 4.0 * frame_seconds;
    // 0x8001: down and pressed since the previous query. 0x8000 (already reported) goes on.
    if (steps.key_state(KEY_ESCAPE) == -32767) return false;
    const SceneDrawing drawing = {steps.place_camera, steps.draw_wave_floor, steps.draw_cube_matrix,
                                  steps.draw_logo_banner};
    const SceneFrame frame = {scene_time, cell_matrix(), scroll_offset, logo_texture};
    draw_frame(frame, drawing);
    steps.scroll_step();
    steps.swap_buffers(window_dc);
    steps.sleep(1);
    return true;
}

void run_frame_loop(const FrameSteps& steps) {
    while (run_one_frame(steps)) {
    }
}
