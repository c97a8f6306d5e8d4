// The frame loop: Escape test, clock, clear, the scene's drawing in order, swap, and the clock update.
#include "app/frame_loop.h"

#include <GL/gl.h>

#include "app/intro.h"
#include "platform/keys.h"

void run_frame_loop(const FrameSteps& steps) {
    for (;;) {
        // 0x8001: down and pressed since the previous query. 0x8000 (already reported) goes on.
        if (steps.key_state(KEY_ESCAPE) == -32767) break;
        frame_start = steps.timer();
        glLoadIdentity();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        steps.place_camera();
        glEnable(GL_BLEND);
        steps.draw_wave_floor();
        // The cubes are never hidden by the floor.
        glClear(GL_DEPTH_BUFFER_BIT);
        steps.draw_cube_matrix();
        glDisable(GL_BLEND);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        steps.draw_logo_banner();
        glEnable(GL_DEPTH_TEST);
        steps.scroll_step();
        steps.swap_buffers(window_dc);
        steps.sleep(1);
        frame_seconds = steps.timer() - frame_start;
        scene_time = scene_time + 4.0 * frame_seconds;
    }
}
