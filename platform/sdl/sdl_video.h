// Shared by the SDL services: lazy, idempotent start of SDL's video subsystem.
#pragma once

// Starts the video subsystem on first use; true when it runs. Main thread only.
bool sdl_video_ready();
