// Offscreen drawing on Win32: not offered; frames are drawn in an ordinary window and read back.
// SPDX-License-Identifier: Zlib
#include "platform/offscreen.h"

bool platform_use_offscreen_display() { return false; }
