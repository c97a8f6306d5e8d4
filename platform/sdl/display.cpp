// Window, display mode, OpenGL context, cursor and buffer swap on SDL2. Swaps are synchronised to the display.
// SPDX-License-Identifier: Zlib
//
// Full screen first asks for a real display mode of the requested size. Where the display cannot switch to
// it, the window covers the desktop instead (desktop full screen) and its drawable is the whole display; the
// intro then draws into the largest centred area of its picture's shape at the display's own resolution.
#include <SDL.h>

#include <cstdio>
#include <initializer_list>
#include <vector>

#include "platform/display.h"
#include "platform/process.h"
#include "platform/sdl/sdl_video.h"

struct PlatformWindow;

struct PlatformDC {
    PlatformWindow* window;
};

struct PlatformWindow {
    SDL_Window* sdl;
    bool mode_switched;  // a real display-mode change, to be undone when the process ends
    PlatformDC dc;
};

struct PlatformGLContext {
    SDL_GLContext gl;
};

namespace {

// The display service's state, one record for the process because the platform calls take no context. Main
// thread only.
struct SdlDisplay {
    // The window display-mode changes apply to: the last one created.
    PlatformWindow* current_window = nullptr;
    // Windows and contexts live until the process ends and stay listed here for its whole life.
    std::vector<PlatformWindow*>* const all_windows = new std::vector<PlatformWindow*>;
    std::vector<PlatformGLContext*>* const all_contexts = new std::vector<PlatformGLContext*>;
    // Samples per pixel asked of the windows to come; 0 for none.
    int requested_samples = 0;
};
SdlDisplay display_state;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "intro: %s: %s\n", what, SDL_GetError());
    platform_exit(-1);
}

bool switch_to_real_mode(PlatformWindow* window, int width, int height, int bits_per_pixel) {
    int display = SDL_GetWindowDisplayIndex(window->sdl);
    if (display < 0) return false;
    int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
        if (mode.w != width || mode.h != height) continue;
        // 32 bits per pixel is 24 bits of colour in 4-byte pixels.
        if (static_cast<int>(SDL_BYTESPERPIXEL(mode.format)) * 8 != bits_per_pixel &&
            static_cast<int>(SDL_BITSPERPIXEL(mode.format)) != bits_per_pixel)
            continue;
        if (SDL_SetWindowDisplayMode(window->sdl, &mode) != 0) return false;
        if (SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN) != 0) return false;
        SDL_DisplayMode now;
        if (SDL_GetCurrentDisplayMode(display, &now) == 0 && now.w == width && now.h == height) return true;
        SDL_SetWindowFullscreen(window->sdl, 0);
        return false;
    }
    return false;
}

}  // namespace

int platform_screen_width() {
    SDL_DisplayMode mode;
    if (!sdl_video_ready() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
    return mode.w;
}

int platform_screen_height() {
    SDL_DisplayMode mode;
    if (!sdl_video_ready() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
    return mode.h;
}

void platform_request_samples(int samples) { display_state.requested_samples = samples; }

// SDL fixes a window's pixel format when it creates the window, so the window is made with the format the
// intro's request describes: 8-bit RGBA, double-buffered, the deepest depth buffer on offer (32, 24, 16).
// With multisampling asked for, the most samples on offer up to that many come first, then no multisampling.
// A window that cannot be made at all ends the process with status -1, as a refused full screen does.
WindowHandle platform_create_window(const char* title, int x, int y, int width, int height) {
    if (!sdl_video_ready()) fail("no video display");
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    std::vector<int> sample_counts;
    for (int samples = display_state.requested_samples; samples >= 2; samples /= 2) sample_counts.push_back(samples);
    sample_counts.push_back(0);
    SDL_Window* sdl = nullptr;
    for (int samples : sample_counts) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
        for (int depth : {32, 24, 16}) {
            SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
            sdl = SDL_CreateWindow(title, x, y, width, height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
            if (sdl) break;
        }
        if (sdl) break;
    }
    if (!sdl) fail("cannot create the window");
    auto* window = new PlatformWindow{sdl, false, {nullptr}};
    window->dc.window = window;
    display_state.current_window = window;
    display_state.all_windows->push_back(window);
    return window;
}

DeviceContext platform_get_dc(WindowHandle window) { return window ? &window->dc : nullptr; }

bool platform_change_display_mode(int width, int height, int bits_per_pixel) {
    PlatformWindow* window = display_state.current_window;
    if (!window) return false;
    if (switch_to_real_mode(window, width, height, bits_per_pixel)) {
        window->mode_switched = true;
        return true;
    }
    // Cover the display first: without a window manager, desktop full screen alone does not resize.
    SDL_Rect bounds;
    int display = SDL_GetWindowDisplayIndex(window->sdl);
    if (display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0) {
        SDL_SetWindowPosition(window->sdl, bounds.x, bounds.y);
        SDL_SetWindowSize(window->sdl, bounds.w, bounds.h);
    }
    return SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
}

int platform_window_samples(DeviceContext dc) {
    int buffers = 0;
    int samples = 0;
    // For the current context SDL reads these from the GL itself rather than from what was asked.
    if (!dc || SDL_GL_GetAttribute(SDL_GL_MULTISAMPLEBUFFERS, &buffers) != 0 || buffers == 0) return 0;
    return SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples) == 0 ? samples : 0;
}

void* platform_gl_function(const char* name) { return SDL_GL_GetProcAddress(name); }

void platform_drawable_size(DeviceContext dc, int* width, int* height) {
    *width = 0;
    *height = 0;
    if (dc) SDL_GL_GetDrawableSize(dc->window->sdl, width, height);
}

int platform_choose_pixel_format(DeviceContext dc, const PixelFormatRequest* request) {
    if (!dc || !request) return 0;
    return 1;  // the one format the window was created with
}

bool platform_set_pixel_format(DeviceContext dc, int format, const PixelFormatRequest* request) {
    return dc && request && format == 1;
}

GLContextHandle platform_create_context(DeviceContext dc) {
    if (!dc) return nullptr;
    SDL_GLContext gl = SDL_GL_CreateContext(dc->window->sdl);
    if (!gl) return nullptr;
    display_state.all_contexts->push_back(new PlatformGLContext{gl});
    return display_state.all_contexts->back();
}

bool platform_make_current(DeviceContext dc, GLContextHandle context) {
    if (!dc || !context) return false;
    PlatformWindow* window = dc->window;
    if (SDL_GL_MakeCurrent(window->sdl, context->gl) != 0) return false;
    // Swaps wait for the display's refresh, so the live intro does not draw frames nobody sees and burn a
    // core doing it. Adaptive where the driver offers it (a late frame is shown at once instead of waiting a
    // whole refresh); where neither is offered, frames run free as before.
    if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    return true;
}

void platform_hide_cursor() {
    if (sdl_video_ready()) SDL_ShowCursor(SDL_DISABLE);
}

void platform_swap_buffers(DeviceContext dc) {
    if (dc) SDL_GL_SwapWindow(dc->window->sdl);
}

void sdl_restore_display_mode() {
    if (display_state.current_window && display_state.current_window->mode_switched) {
        SDL_SetWindowFullscreen(display_state.current_window->sdl, 0);
        display_state.current_window->mode_switched = false;
    }
}
