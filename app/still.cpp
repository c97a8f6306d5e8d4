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

const int32_t still_fps = 60;
const double still_max_seconds = 6.0 * 60.0 * 60.0;

namespace {

// Frames whose interval the clock has given in advance_to_still. At namespace scope because the frame
// loop's clock step is a plain function pointer; main thread only.
int64_t frames_begun = 0;

// Every frame but the first follows one of exactly 1/still_fps, as capture's clock gives.
double skip_frame_interval() { return frames_begun++ == 0 ? 0.0 : 1.0 / still_fps; }
void skip_camera(double) {}
void skip_floor(double) {}
void skip_cubes(double, const CellMatrix&, double) {}
void skip_banner(double, uint32_t) {}
void skip_swap(DeviceContext) {}
void skip_sleep(uint32_t) {}

}  // namespace

void advance_to_still(double seconds) {
    frames_begun = 0;
    const FrameSteps steps = {nullptr,     skip_frame_interval, {skip_camera, skip_floor, skip_cubes, skip_banner},
                              scroll_step, skip_swap,           skip_sleep};
    FrameStop stop;
    stop.frames = capture_frame_at(seconds, still_fps);
    run_frame_loop(steps, stop);
}

bool hold_still_frame() {
    if (platform_escape_pressed()) return false;
    draw_frame({scene_time, cell_matrix(), scroll_offset, logo_texture});
    platform_swap_buffers(window_dc);
    return true;
}
