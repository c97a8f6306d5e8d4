// The frame loop in a web page: one frame per callback of the browser's animation loop.
// SPDX-License-Identifier: Zlib
#include <emscripten.h>

#include "platform/frames.h"
#include "platform/web/web_page.h"

namespace {

void animation_frame() {
    if (web_page.frame_callback()) return;
    emscripten_cancel_main_loop();
    web_page.finished_callback();
}

}  // namespace

void platform_run_frames(bool (*frame)(), void (*finished)()) {
    web_page.frame_callback = frame;
    web_page.finished_callback = finished;
    // 0: at the display's refresh rate (requestAnimationFrame). The caller's stack is unwound and does not
    // continue; the frames and finished run from the browser's event loop.
    emscripten_set_main_loop(animation_frame, 0, 1);
}
