// Window, display mode, OpenGL context, cursor and buffer swap on SDL2. Swaps are synchronised to the display.
//
// Full screen first asks for a real display mode of the requested size. Where the display cannot switch to
// it, the window goes to desktop full screen and the picture is drawn into an offscreen framebuffer of the
// requested size, which every swap scales into the largest centred area of the same shape.
#include <GL/gl.h>
#include <GL/glext.h>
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
    int width;   // the picture's size as created; the drawable may differ in desktop full screen
    int height;
    bool scaled;         // desktop full screen: draw offscreen, scale at swap
    bool mode_switched;  // a real display-mode change, to be undone when the process ends
    PlatformDC dc;
};

struct PlatformGLContext {
    SDL_GLContext gl;
};

namespace {

// The window display-mode changes apply to: the last one created. Windows and contexts live until the
// process ends and stay listed here for its whole life. Main thread only.
PlatformWindow* current_window = nullptr;
std::vector<PlatformWindow*>* const all_windows = new std::vector<PlatformWindow*>;
std::vector<PlatformGLContext*>* const all_contexts = new std::vector<PlatformGLContext*>;

// The offscreen picture of a scaled window, created when its context is first made current.
struct Offscreen {
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint depth = 0;
    PFNGLBINDFRAMEBUFFERPROC bind_framebuffer = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blit_framebuffer = nullptr;
};
Offscreen offscreen;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "intro: %s: %s\n", what, SDL_GetError());
    platform_exit(-1);
}

template <typename F>
bool load(F* function, const char* name) {
    *function = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    return *function != nullptr;
}

bool create_offscreen(int width, int height) {
    PFNGLGENFRAMEBUFFERSPROC gen_framebuffers;
    PFNGLGENRENDERBUFFERSPROC gen_renderbuffers;
    PFNGLBINDRENDERBUFFERPROC bind_renderbuffer;
    PFNGLRENDERBUFFERSTORAGEPROC renderbuffer_storage;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebuffer_renderbuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC check_status;
    if (!load(&gen_framebuffers, "glGenFramebuffers") || !load(&gen_renderbuffers, "glGenRenderbuffers") ||
        !load(&bind_renderbuffer, "glBindRenderbuffer") ||
        !load(&renderbuffer_storage, "glRenderbufferStorage") ||
        !load(&framebuffer_renderbuffer, "glFramebufferRenderbuffer") ||
        !load(&check_status, "glCheckFramebufferStatus") ||
        !load(&offscreen.bind_framebuffer, "glBindFramebuffer") ||
        !load(&offscreen.blit_framebuffer, "glBlitFramebuffer"))
        return false;

    gen_renderbuffers(1, &offscreen.colour);
    bind_renderbuffer(GL_RENDERBUFFER, offscreen.colour);
    renderbuffer_storage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    gen_renderbuffers(1, &offscreen.depth);
    bind_renderbuffer(GL_RENDERBUFFER, offscreen.depth);
    renderbuffer_storage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    gen_framebuffers(1, &offscreen.framebuffer);
    offscreen.bind_framebuffer(GL_FRAMEBUFFER, offscreen.framebuffer);
    framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, offscreen.colour);
    framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, offscreen.depth);
    if (check_status(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        offscreen.bind_framebuffer(GL_FRAMEBUFFER, 0);
        offscreen.framebuffer = 0;
        return false;
    }
    return true;
}

// Copies the offscreen picture into the largest centred area of its shape, black around it.
void present_scaled(PlatformWindow* window) {
    int drawable_width = 0;
    int drawable_height = 0;
    SDL_GL_GetDrawableSize(window->sdl, &drawable_width, &drawable_height);
    int64_t area_width = drawable_width;
    int64_t area_height = area_width * window->height / window->width;
    if (area_height > drawable_height) {
        area_height = drawable_height;
        area_width = area_height * window->width / window->height;
    }
    int x = static_cast<int>((drawable_width - area_width) / 2);
    int y = static_cast<int>((drawable_height - area_height) / 2);

    offscreen.bind_framebuffer(GL_READ_FRAMEBUFFER, offscreen.framebuffer);
    offscreen.bind_framebuffer(GL_DRAW_FRAMEBUFFER, 0);
    GLfloat clear_colour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_colour);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clear_colour[0], clear_colour[1], clear_colour[2], clear_colour[3]);
    offscreen.blit_framebuffer(0, 0, window->width, window->height, x, y, x + static_cast<int>(area_width),
                               y + static_cast<int>(area_height), GL_COLOR_BUFFER_BIT, GL_LINEAR);
    SDL_GL_SwapWindow(window->sdl);
    offscreen.bind_framebuffer(GL_FRAMEBUFFER, offscreen.framebuffer);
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

// SDL fixes a window's pixel format when it creates the window, so the window is made with the format the
// intro's request describes: 8-bit RGBA, double-buffered, the deepest depth buffer on offer (32, 24, 16).
// A window that cannot be made at all ends the process with status -1, as a refused full screen does.
WindowHandle platform_create_window(const char* title, int x, int y, int width, int height) {
    if (!sdl_video_ready()) fail("no video display");
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* sdl = nullptr;
    for (int depth : {32, 24, 16}) {
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
        sdl = SDL_CreateWindow(title, x, y, width, height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
        if (sdl) break;
    }
    if (!sdl) fail("cannot create the window");
    auto* window = new PlatformWindow{sdl, width, height, false, false, {nullptr}};
    window->dc.window = window;
    current_window = window;
    all_windows->push_back(window);
    return window;
}

DeviceContext platform_get_dc(WindowHandle window) { return window ? &window->dc : nullptr; }

bool platform_change_display_mode(int width, int height, int bits_per_pixel) {
    PlatformWindow* window = current_window;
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
    if (SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return false;
    window->scaled = true;
    return true;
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
    all_contexts->push_back(new PlatformGLContext{gl});
    return all_contexts->back();
}

bool platform_make_current(DeviceContext dc, GLContextHandle context) {
    if (!dc || !context) return false;
    PlatformWindow* window = dc->window;
    if (SDL_GL_MakeCurrent(window->sdl, context->gl) != 0) return false;
    // Swaps wait for the display's refresh, so the live intro does not draw frames nobody sees and burn a
    // core doing it. Adaptive where the driver offers it (a late frame is shown at once instead of waiting a
    // whole refresh); where neither is offered, frames run free as before.
    if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    if (window->scaled && offscreen.framebuffer == 0 && !create_offscreen(window->width, window->height))
        window->scaled = false;  // no offscreen framebuffer: draw straight into the window
    return true;
}

void platform_hide_cursor() {
    if (sdl_video_ready()) SDL_ShowCursor(SDL_DISABLE);
}

void platform_swap_buffers(DeviceContext dc) {
    if (!dc) return;
    if (dc->window->scaled && offscreen.framebuffer != 0)
        present_scaled(dc->window);
    else
        SDL_GL_SwapWindow(dc->window->sdl);
}

void sdl_restore_display_mode() {
    if (current_window && current_window->mode_switched) {
        SDL_SetWindowFullscreen(current_window->sdl, 0);
        current_window->mode_switched = false;
    }
}
