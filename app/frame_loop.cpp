// The frame loop: Escape test, clock, the scene's frame, scroll step, swap, and the clock update.
#include "app/frame_loop.h"

#include "app/intro.h"
#include "app/scroller.h"
#include "platform/keys.h"

void run_frame_loop(const FrameSteps& steps) {
    const SceneDrawing drawing = {steps.place_camera, steps.draw_wave_floor, steps.draw_cube_matrix,
                                  steps.draw_logo_banner};
    for (;;) {
        // 0x8001: down and pressed since the previous query. 0x8000 (already reported) goes on.
        if (steps.key_state(KEY_ESCAPE) == -32767) break;
        frame_start = steps.timer();
        const SceneFrame frame = {scene_time, cell_matrix(), scroll_offset, logo_texture};
        draw_frame(frame, drawing);
        steps.scroll_step();
        steps.swap_buffers(window_dc);
        steps.sleep(1);
        frame_seconds = steps.timer() - frame_start;
        scene_time = scene_time + 4.0 * frame_seconds;
    }
}
