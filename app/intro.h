// The intro's program-wide state and its main-thread operations: start-up, frame loop, display set-up.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

#include "platform/display.h"

extern uint8_t fullscreen;
extern int32_t screen_width;
extern int32_t screen_height;
extern DeviceContext window_dc;
extern uint32_t logo_texture;
extern int32_t module_size;
extern double scene_time;     // advances by 4.0 per second of measured time
extern double frame_seconds;  // measured duration of the previous frame
extern double frame_start;
// Samples per pixel asked for (--msaa): 0 for none, the default, else 2, 4 or 8. Set before setup_display.
extern int32_t msaa_samples;

// Seconds from an arbitrary origin: performance counter, or tick count where there is none.
double read_timer();

// Creates the window and rendering context and sets all fixed OpenGL state.
void setup_display();
