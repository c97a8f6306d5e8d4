// Ending the process; SDL is shut down first so that a changed display mode is put back.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "platform/process.h"

void platform_exit(int status) {
    // On X11 a changed display mode outlives the process unless SDL restores it.
    if (SDL_WasInit(0) != 0) SDL_Quit();
    std::fflush(nullptr);
    std::exit(status);
}
