// Still mode: one moment of the intro, drawn as capture draws it and held on the display until Escape.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

// Frames per second of the still mode's frame arithmetic: capture's default, so that the still at T seconds
// is the picture `--frames DIR --at T` writes.
extern const int32_t still_fps;
// The longest moment still mode accepts, in seconds (capture's limit for --at).
extern const double still_max_seconds;

// After start-up: steps the clock and the scroller through the frames before round(seconds x still_fps), at
// 1/still_fps each and without drawing them, as capture does.
void advance_to_still(double seconds);
// One displayed frame of the held moment: draws it again and swaps; false once Escape is pressed.
bool hold_still_frame();
