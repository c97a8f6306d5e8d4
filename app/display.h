// Display set-up helpers beyond setup_display: the full-screen mode change and window centring.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

// Switches the display to width x height at bits per pixel; ends the process with status -1 when refused.
void set_fullscreen_mode(int32_t width, int32_t height, int32_t bits_per_pixel);

// Where a window of window_extent goes to be centred on screen_extent: the half difference rounded to
// the nearest integer, halves to even. Negative when the window is larger than the screen.
int32_t centred_origin(int32_t screen_extent, int32_t window_extent);

// Says in one line on standard error when a window or capture has fewer samples per pixel than asked for
// (got 0: none at all); nothing when it has as many or asked for none.
void report_samples(int32_t asked, int got);

// Every piece of fixed OpenGL state the scene relies on, for the current context and a screen of
// screen_width x screen_height pixels: viewport, projection, depth, blend factors, culling, lights, fog.
// setup_display ends with it; tests that draw the scene alone call it too.
void set_fixed_gl_state(int32_t screen_width, int32_t screen_height);
// The viewport at (x, y) of width x height pixels (origin bottom left) and the projection for its shape;
// leaves the model-view matrix current and reset. set_fixed_gl_state uses the whole screen_width x
// screen_height; a capture of another shape narrows it to a centred 4:3 area.
void set_view_area(int32_t x, int32_t y, int32_t width, int32_t height);
