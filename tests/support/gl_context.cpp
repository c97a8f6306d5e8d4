// A hidden SDL window with a current OpenGL context, for tests under a (virtual) X display.
// SPDX-License-Identifier: Zlib
#include "tests/support/gl_context.h"

#include <GL/gl.h>
#include <SDL.h>

// The size counts only on the first call; later calls return the first result, whatever size they
// ask for.
bool test_gl_context(int width, int height) {
    static bool tried = false;
    static bool ok = false;
    // A failure is remembered too: every early return below leaves ok false, so setup is not
    // retried.
    if (tried) return ok;
    tried = true;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    // SDL applies these attributes when it creates the window, so they must be set first.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_Window* window = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return false;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context || SDL_GL_MakeCurrent(window, context) != 0) return false;
    glViewport(0, 0, width, height);
    ok = true;
    return true;
}

void test_gl_read_pixels(int x, int y, int width, int height, unsigned char* rgba) {
    // Packs rows without padding; rgba needs width * height * 4 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}
