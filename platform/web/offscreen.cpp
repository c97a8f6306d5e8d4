// Offscreen drawing in a web page: not offered; the canvas is the only surface.
// SPDX-License-Identifier: Zlib
#include "platform/offscreen.h"

bool platform_use_offscreen_display() { return false; }
