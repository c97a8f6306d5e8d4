// The frame loop and the operations it calls each frame, passed in so that tests can script them.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

#include "platform/display.h"
#include "scene/scene.h"

struct FrameSteps {
    int16_t (*key_state)(int virtual_key);
    // Seconds since the previous frame began, asked once as each frame begins; 0.0 for the first frame.
    double (*frame_interval)();
    // The scene's drawing operations (scene_drawing's), handed to draw_frame with this frame's state.
    void (*place_camera)(double scene_time);
    void (*draw_wave_floor)(double scene_time);
    void (*draw_cube_matrix)(double scene_time, const CellMatrix& cells, double scroll_offset);
    void (*draw_logo_banner)(double scene_time, uint32_t logo_texture);
    void (*scroll_step)();
    void (*swap_buffers)(DeviceContext dc);
    void (*sleep)(uint32_t milliseconds);
};

// Draws frames until the Escape key reads exactly 0x8001. As each frame begins, frame_seconds becomes the
// previous frame's duration (start to start) and scene_time advances by 4.0 per second of it, so every frame
// is drawn at the time its own start reached.
void run_frame_loop(const FrameSteps& steps);
// One pass of that loop: takes the frame's interval, then false (having drawn nothing) when Escape reads
// 0x8001, else draws a frame.
bool run_one_frame(const FrameSteps& steps);

// The live frame clock: seconds of read_timer since its previous call, which the loop makes once as each
// frame begins, so the wait between frames (in a page, for the browser's next frame) is counted too; 0.0 at
// its first call. Its last reading is frame_start.
double measured_frame_interval();
// The same with the reading given: now - frame_start (0.0 the first time), and frame_start becomes now.
double frame_interval_to(double now);
// Forgets the clock's last reading: its next interval is a first one. For tests.
void restart_frame_clock();
