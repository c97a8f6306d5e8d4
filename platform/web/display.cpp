// The display in a web page: the canvas is the window, a WebGL 1 context drawn through the fixed-function
// layer is the OpenGL context, and the browser shows each frame when the animation callback returns.
// SPDX-License-Identifier: Zlib
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>

#include "fixed_gl/fixed_gl.h"
#include "platform/display.h"
#include "platform/web/web_page.h"

WebPage web_page = {};

namespace {

void* webgl_entry_point(const char* name) { return emscripten_webgl1_get_proc_address(name); }

EM_JS(int, web_window_width, (), { return window.innerWidth | 0; });
EM_JS(int, web_window_height, (), { return window.innerHeight | 0; });
// full: the canvas is scaled into the largest 4:3 area of the window; otherwise it shows at its own size.
EM_JS(void, web_show_canvas, (int full), {
    if (Module.introShowCanvas) Module.introShowCanvas(!!full);
});
EM_JS(void, web_hide_cursor, (), { Module.canvas.style.cursor = 'none'; });
// Counts the frames handed to the browser, for the page's tests and benchmark.
EM_JS(void, web_frame_done, (), { Module.introFrames = (Module.introFrames || 0) + 1; });

// The WebGL parameter that gives the drawing buffer's samples per pixel (GL_SAMPLES).
const unsigned webgl_samples_parameter = 0x80A9;

}  // namespace

int platform_screen_width() { return web_window_width(); }
int platform_screen_height() { return web_window_height(); }

WindowHandle platform_create_window(const char* title, int x, int y, int width, int height) {
    web_page.canvas_window = {width, height};
    emscripten_set_canvas_element_size(WEB_CANVAS_TARGET, width, height);
    web_show_canvas(web_page.full_screen);
    return &web_page.canvas_window;
}

DeviceContext platform_get_dc(WindowHandle window) { return reinterpret_cast<PlatformDC*>(&web_page.canvas_window); }

// The page asked the browser for full screen when Yes was clicked; the canvas keeps its size and is scaled.
bool platform_change_display_mode(int width, int height, int bits_per_pixel) {
    web_page.full_screen = true;
    web_show_canvas(true);
    return true;
}

// The canvas keeps its own size; the page scales it.
void platform_drawable_size(DeviceContext dc, int* width, int* height) {
    *width = web_page.canvas_window.width;
    *height = web_page.canvas_window.height;
}

void platform_request_samples(int samples) { web_page.requested_samples = samples; }

// The count the browser chose for an antialiased context, read from the current context; where it tells none,
// the samples asked for.
int platform_window_samples(DeviceContext dc) {
    if (!web_page.antialiased) return 0;
    const int samples = static_cast<int>(emscripten_webgl_get_parameter_d(webgl_samples_parameter));
    return samples > 0 ? samples : web_page.requested_samples;
}

// The fixed-function layer owns the WebGL entry points; nothing in a page asks for more.
void* platform_gl_function(const char* name) { return nullptr; }

int platform_choose_pixel_format(DeviceContext dc, const PixelFormatRequest* request) { return 1; }
bool platform_set_pixel_format(DeviceContext dc, int format, const PixelFormatRequest* request) { return true; }

GLContextHandle platform_create_context(DeviceContext dc) {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = EM_FALSE;  // the picture is opaque, whatever alpha the blending leaves behind
    attributes.depth = EM_TRUE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = web_page.requested_samples > 0 ? EM_TRUE : EM_FALSE;
    attributes.majorVersion = 1;
    web_page.webgl_context = emscripten_webgl_create_context(WEB_CANVAS_TARGET, &attributes);
    if (web_page.webgl_context <= 0) {
        std::fprintf(stderr, "intro: this browser gives no WebGL context\n");
        return nullptr;
    }
    EmscriptenWebGLContextAttributes granted;
    web_page.antialiased =
        emscripten_webgl_get_context_attributes(web_page.webgl_context, &granted) == EMSCRIPTEN_RESULT_SUCCESS &&
        granted.antialias;
    return reinterpret_cast<GLContextHandle>(web_page.webgl_context);
}

bool platform_make_current(DeviceContext dc, GLContextHandle context) {
    if (!context) return false;
    if (emscripten_webgl_make_context_current(web_page.webgl_context) != EMSCRIPTEN_RESULT_SUCCESS) return false;
    return fixed_gl_start(webgl_entry_point);
}

void platform_hide_cursor() { web_hide_cursor(); }

// The browser presents the canvas after each animation callback; all that is left is the batch.
void platform_swap_buffers(DeviceContext dc) {
    fixed_gl_flush();
    web_frame_done();
}
