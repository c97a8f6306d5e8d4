// Lazy start of SDL's video subsystem for the question, display and key services.
// SPDX-License-Identifier: Zlib
#include "platform/sdl/sdl_video.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

bool sdl_video_ready() {
    static int state = 0;  // 0 not tried, 1 running, -1 failed
    if (state != 0) return state == 1;
    state = -1;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // With no display server SDL falls back to drivers that show nothing, where nobody could see the
    // intro or press Escape. Those count as no display unless asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool invisible = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (invisible && !std::getenv("SDL_VIDEODRIVER")) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_SetError("no display server (%s driver only)", driver);
        return false;
    }
    state = 1;
    return true;
}
