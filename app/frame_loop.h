// The frame loop and the operations it calls each frame, passed in so that tests can script them.
#pragma once

#include <cstdint>

#include "platform/display.h"
#include "scene/scene.h"

struct FrameSteps {
    int16_t (*key_state)(int virtual_key);
    double (*timer)();
    // The scene's drawing operations (scene_drawing's), handed to draw_frame with this frame's state.
    void (*place_camera)(double scene_time);
    void (*draw_wave_floor)(double scene_time);
    void (*draw_cube_matrix)(double scene_time, const CellMatrix& cells, double scroll_offset);
    void (*draw_logo_banner)(double scene_time, uint32_t logo_texture);
    void (*scroll_step)();
    void (*swap_buffers)(DeviceContext dc);
    void (*sleep)(uint32_t milliseconds);
};

// Draws frames until the Escape key reads exactly 0x8001. Advances scene_time by 4.0 per second of
// measured frame time, after the frame is drawn; frame_seconds holds the previous frame's duration.
void run_frame_loop(const FrameSteps& steps);
// One pass of that loop: false (having drawn nothing) when Escape reads 0x8001, else draws and advances a frame.
bool run_one_frame(const FrameSteps& steps);
