// Offscreen drawing on SDL: the offscreen video driver, which renders through EGL into pbuffers.
// SPDX-License-Identifier: Zlib
#include <SDL.h>

#include <cstdlib>

#include "platform/offscreen.h"

bool platform_use_offscreen_display() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return false;  // too late: the driver is already chosen
    // A driver the user names keeps its say.
    if (std::getenv("SDL_VIDEODRIVER")) return false;
    // Named through the environment, as the video start-up wants an invisible driver to be asked for.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        // A window is only useful if it can also get an OpenGL context; find out now, while falling back
        // to the usual driver is still possible.
        SDL_Window* probe = SDL_CreateWindow("", 0, 0, 8, 8, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        SDL_GLContext context = probe ? SDL_GL_CreateContext(probe) : nullptr;
        if (context) SDL_GL_DeleteContext(context);
        if (probe) SDL_DestroyWindow(probe);
        if (context) return true;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    unsetenv("SDL_VIDEODRIVER");
    return false;
}
