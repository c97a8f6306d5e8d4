// Still mode: the frames before the chosen moment step the scroller and the clock exactly as capture's
// frames do (1/still_fps each), but draw nothing; the chosen frame is then drawn on every displayed frame.
// SPDX-License-Identifier: Zlib
#include "app/still.h"

#include "app/capture.h"
#include "app/frame_loop.h"
#include "app/intro.h"
#include "app/scroller.h"
#include "platform/display.h"
#include "platform/keys.h"
#include "scene/scene.h"

namespace {

// Every frame but the first follows one of exactly 1/still_fps, as capture's clock gives. The context counts
// the frames whose interval the clock has given.
double skip_frame_interval(IntroState&, void* context) {
    int64_t& frames_begun = *static_cast<int64_t*>(context);
    return frames_begun++ == 0 ? 0.0 : 1.0 / still_fps;
}
void skip_camera(double) {}
void skip_floor(double) {}
void skip_cubes(double, const CellMatrix&, double) {}
void skip_banner(double, uint32_t) {}
void skip_swap(DeviceContext, void*) {}
void skip_sleep(uint32_t) {}

}  // namespace

void advance_to_still(IntroState& state, double seconds) {
    int64_t frames_begun = 0;
    const FrameSteps steps = {nullptr,      skip_frame_interval, {skip_camera, skip_floor, skip_cubes, skip_banner},
                              scroll_step,  skip_swap,           skip_sleep,
                              &frames_begun};
    FrameStop stop;
    stop.frames = capture_frame_at(seconds, still_fps);
    run_frame_loop(state, steps, stop);
}

bool hold_still_frame(IntroState& state) {
    if (platform_escape_pressed()) return false;
    draw_frame({state.scene_time, cell_matrix(state), state.scroll_offset, state.logo_texture});
    platform_swap_buffers(state.window_dc);
    return true;
}
