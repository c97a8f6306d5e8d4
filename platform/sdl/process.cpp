// Ending the process, with the display mode put back first.
// SPDX-License-Identifier: Zlib
#include <cstdio>
#include <cstdlib>

#include "platform/process.h"
#include "platform/sdl/sdl_video.h"

void platform_exit(int status) {
    // On X11 a changed display mode outlives the process unless it is restored. SDL itself is not shut
    // down: the system reclaims the window and context, as it does on Windows.
    sdl_restore_display_mode();
    std::fflush(nullptr);
    std::exit(status);
}
