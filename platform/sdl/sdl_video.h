// Shared by the SDL services: lazy, idempotent start of SDL's video subsystem.
// SPDX-License-Identifier: Zlib
#pragma once

// Starts the video subsystem on first use; true when it runs. Main thread only.
bool sdl_video_ready();

// Puts back a display mode the intro's full screen changed; safe to call when nothing was changed.
void sdl_restore_display_mode();
