// The frame loop and the operations it calls each frame, passed in so that tests can script them.
#pragma once

#include <cstdint>

#include "platform/display.h"

struct FrameSteps {
    int16_t (*key_state)(int virtual_key);
    double (*timer)();
    void (*place_camera)();
    void (*draw_wave_floor)();
    void (*draw_cube_matrix)();
    void (*draw_logo_banner)();
    void (*scroll_step)();
    void (*swap_buffers)(DeviceContext dc);
    void (*sleep)(uint32_t milliseconds);
};

// Draws frames until the Escape key reads exactly 0x8001. Advances scene_time by 4.0 per second of
// measured frame time, after the frame is drawn; frame_seconds holds the previous frame's duration.
void run_frame_loop(const FrameSteps& steps);
