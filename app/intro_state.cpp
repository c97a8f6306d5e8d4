// The intro's program-wide state: one instance of each, written only by the main thread.
// SPDX-License-Identifier: Zlib
#include "app/intro.h"

uint8_t fullscreen = 0;
int32_t screen_width = 0;
int32_t screen_height = 0;
DeviceContext window_dc = nullptr;
uint32_t logo_texture = 0;
int32_t module_size = 0;
double scene_time = 0.0;
double frame_seconds = 0.0;
double frame_start = 0.0;
int32_t msaa_samples = 0;
