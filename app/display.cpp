// Display set-up: the window, its rendering context and every piece of fixed OpenGL state.
// SPDX-License-Identifier: Zlib
#include "app/display.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdio>

#include "app/capture.h"
#include "app/intro.h"
#include "platform/display.h"
#include "platform/process.h"

namespace {

constexpr GLfloat light0_specular[4] = {0.5f, 0.5f, 0.5f, 0.9f};
constexpr GLfloat light0_ambient[4] = {0.2f, 0.2f, 0.2f, 0.1f};
constexpr GLfloat light0_position[4] = {0.0f, 35.0f, 20.0f, 1.0f};
constexpr GLfloat light1_specular[4] = {0.5f, 0.5f, 0.5f, 0.9f};
constexpr GLfloat light1_ambient[4] = {0.2f, 0.2f, 0.2f, 0.5f};
constexpr GLfloat light1_position[4] = {0.0f, 0.0f, 0.0f, 1.0f};

}  // namespace

int32_t centred_origin(int32_t screen_extent, int32_t window_extent) {
    // nearbyint rounds in the default mode, to nearest with halves to even.
    return static_cast<int32_t>(std::nearbyint((screen_extent - window_extent) / 2.0));
}

void set_fullscreen_mode(int32_t width, int32_t height, int32_t bits_per_pixel) {
    if (!platform_change_display_mode(width, height, bits_per_pixel)) platform_exit(-1);
}

void report_samples(int32_t asked, int got) {
    if (asked <= 0 || got >= asked) return;
    if (got <= 0)
        std::fprintf(stderr, "intro: %d samples per pixel are not available here; drawing without multisampling\n",
                     static_cast<int>(asked));
    else
        std::fprintf(stderr, "intro: %d samples per pixel are not available here; drawing with %d\n",
                     static_cast<int>(asked), got);
}

void setup_display(IntroState& state) {
    const int32_t screen_width = state.screen_width;
    const int32_t screen_height = state.screen_height;
    int32_t x = 0;
    int32_t y = 0;
    if (!state.fullscreen) {
        x = centred_origin(platform_screen_width(), screen_width);
        y = centred_origin(platform_screen_height(), screen_height);
    }

    // Read by the platform during the two pixel-format calls only.
    PixelFormatRequest pixel_format_request = PixelFormatRequest{};
    pixel_format_request.size = 40;
    pixel_format_request.version = 1;
    pixel_format_request.flags = PIXEL_DRAW_TO_WINDOW | PIXEL_SUPPORT_OPENGL | PIXEL_DOUBLEBUFFER;
    pixel_format_request.pixel_type = 0;
    pixel_format_request.color_bits = 32;
    pixel_format_request.depth_bits = 32;
    pixel_format_request.layer_mask = 0;
    platform_request_samples(state.msaa_samples);

    DeviceContext& window_dc = state.window_dc;
    if (state.fullscreen) {
        // The window exists and is visible before the display mode changes.
        WindowHandle window = platform_create_window("Quendarel ", 0, 0, screen_width, screen_height);
        window_dc = platform_get_dc(window);
        set_fullscreen_mode(screen_width, screen_height, 32);
    } else {
        WindowHandle window = platform_create_window("Vostrell", x, y, screen_width, screen_height);
        window_dc = platform_get_dc(window);
    }

    int format = platform_choose_pixel_format(window_dc, &pixel_format_request);
    platform_set_pixel_format(window_dc, format, &pixel_format_request);
    GLContextHandle context = platform_create_context(window_dc);
    platform_make_current(window_dc, context);
    platform_hide_cursor();
    if (state.msaa_samples > 0) report_samples(state.msaa_samples, platform_window_samples(window_dc));

    set_fixed_gl_state(screen_width, screen_height);
    // A full screen whose display could not switch mode covers the whole desktop: the scene is drawn into the
    // largest centred 4:3 area at the display's own resolution, as a capture of that size draws it, and the
    // frame's clear leaves the rest black.
    if (state.fullscreen) {
        int drawable_width = 0;
        int drawable_height = 0;
        platform_drawable_size(window_dc, &drawable_width, &drawable_height);
        if (drawable_width > 0 && drawable_height > 0 &&
            (drawable_width != screen_width || drawable_height != screen_height)) {
            const PictureArea area = centred_4_3_area(drawable_width, drawable_height);
            set_view_area(area.x, area.y, area.width, area.height);
        }
    }
}

void set_view_area(int32_t x, int32_t y, int32_t width, int32_t height) {
    glLoadIdentity();
    glViewport(x, y, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(65.0, static_cast<double>(width) / static_cast<double>(height), 0.01, 250.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void set_fixed_gl_state(int32_t screen_width, int32_t screen_height) {
    set_view_area(0, 0, screen_width, screen_height);
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // Reversed factors: alpha 1.0 leaves the destination as it is, alpha 0.0 replaces it.
    glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
    glDisable(GL_BLEND);
    // Cull mode and winding stay at their defaults: back faces culled, counter-clockwise is front.
    glEnable(GL_CULL_FACE);

    // Given under the identity, so both positions are in eye coordinates: light 1 sits at the eye.
    glLoadIdentity();
    glLightfv(GL_LIGHT0, GL_SPECULAR, light0_specular);
    glLightfv(GL_LIGHT0, GL_AMBIENT, light0_ambient);
    glLightfv(GL_LIGHT0, GL_POSITION, light0_position);
    glLightfv(GL_LIGHT1, GL_SPECULAR, light1_specular);
    glLightfv(GL_LIGHT1, GL_AMBIENT, light1_ambient);
    glLightfv(GL_LIGHT1, GL_POSITION, light1_position);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);

    glLineWidth(1.0f);
    glEnable(GL_NORMALIZE);

    // The fog colour stays at its default black, the clear colour, so the far floor fades into the background.
    glEnable(GL_FOG);
    glFogf(GL_FOG_START, 120.0f);
    glFogf(GL_FOG_END, 200.0f);
    glFogf(GL_FOG_DENSITY, 0.2f);
    glFogi(GL_FOG_MODE, GL_LINEAR);
}
