// Window, display mode and OpenGL rendering context: the services display set-up needs.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

typedef struct PlatformWindow* WindowHandle;
typedef struct PlatformDC* DeviceContext;
typedef struct PlatformGLContext* GLContextHandle;

// The pixel format request, with the fields display set-up fills (all others zero).
struct PixelFormatRequest {
    uint16_t size;        // 40
    uint16_t version;     // 1
    uint32_t flags;       // PIXEL_DRAW_TO_WINDOW | PIXEL_SUPPORT_OPENGL | PIXEL_DOUBLEBUFFER
    uint8_t pixel_type;   // 0 = RGBA
    uint8_t color_bits;   // 32
    uint8_t depth_bits;   // 32
    uint32_t layer_mask;  // 0
};

enum : uint32_t {
    PIXEL_DOUBLEBUFFER = 0x01,
    PIXEL_DRAW_TO_WINDOW = 0x04,
    PIXEL_SUPPORT_OPENGL = 0x20,
};

// Primary screen size in pixels.
int platform_screen_width();
int platform_screen_height();

// Multisampling for the windows created afterwards: samples per pixel, 0 (the default) for none. Where the GL
// cannot give that many, the window gets fewer, halving down to none; platform_window_samples says what it got.
void platform_request_samples(int samples);
// Samples per pixel of the window behind dc, once its context is current: 0 without multisampling.
int platform_window_samples(DeviceContext dc);

// The OpenGL function of that name beyond OpenGL 1.1 ("glBlitFramebuffer") for the current context; null when
// there is none.
void* platform_gl_function(const char* name);

// A visible borderless pop-up window; no border, no caption, no window procedure of ours.
WindowHandle platform_create_window(const char* title, int x, int y, int width, int height);
DeviceContext platform_get_dc(WindowHandle window);

// Switches the display to width x height at bits per pixel for the life of the process.
// Returns true when the change was made (or an equivalent full-screen picture can be shown).
bool platform_change_display_mode(int width, int height, int bits_per_pixel);

// The size in pixels of what the window's context draws into: the window's own size, or the whole display where a
// full screen could not switch the display mode and covers the desktop instead.
void platform_drawable_size(DeviceContext dc, int* width, int* height);

int platform_choose_pixel_format(DeviceContext dc, const PixelFormatRequest* request);
bool platform_set_pixel_format(DeviceContext dc, int format, const PixelFormatRequest* request);
GLContextHandle platform_create_context(DeviceContext dc);
bool platform_make_current(DeviceContext dc, GLContextHandle context);

void platform_hide_cursor();
void platform_swap_buffers(DeviceContext dc);
