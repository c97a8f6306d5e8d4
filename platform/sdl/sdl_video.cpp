// Lazy start of SDL's video subsystem for the question, display and key services.
#include "platform/sdl/sdl_video.h"

#include <SDL.h>

bool sdl_video_ready() {
    static int state = 0;  // 0 not tried, 1 running, -1 failed
    if (state == 0) state = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? 1 : -1;
    return state == 1;
}
