// The frame loop: Escape test, clock, the scene's frame, scroll step, swap, and the clock update.
#include "app/frame_loop.h"

#include "app/intro.h"
#include "app/scroller.h"
#include "platform/keys.h"

bool run_one_frame(const FrameSteps& steps) {
    // 0x8001: down and pressed since the previous query. 0x8000 (already reported) goes on.
    if (steps.key_state(KEY_ESCAPE) == -32767) return false;
    const SceneDrawing drawing = {steps.place_camera, steps.draw_wave_floor, steps.draw_cube_matrix,
                                  steps.draw_logo_banner};
    frame_start = steps.timer();
    const SceneFrame frame = {scene_time, cell_matrix(), scroll_offset, logo_texture};
    draw_frame(frame, drawing);
    steps.scroll_step();
    steps.swap_buffers(window_dc);
    steps.sleep(1);
    frame_seconds = steps.timer() - frame_start;
    scene_time = scene_time + 4.0 * frame_seconds;
    return true;
}

void run_frame_loop(const FrameSteps& steps) {
    while (run_one_frame(steps)) {
    }
}
