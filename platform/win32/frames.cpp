// The frame loop on the desktop: frames back to back on the calling thread, each paced by its own swap.
// SPDX-License-Identifier: Zlib
#include "platform/frames.h"

void platform_run_frames(bool (*frame)(), void (*finished)()) {
    while (frame()) {
    }
    finished();
}
