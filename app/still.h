// Still mode: one moment of the intro, drawn as capture draws it and held on the display until Escape.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

struct IntroState;

// Frames per second of the still mode's frame arithmetic: capture's default, so that the still at T seconds
// is the picture `--frames DIR --at T` writes.
constexpr int32_t still_fps = 60;
// The longest moment still mode accepts, in seconds (capture's limit for --at).
constexpr double still_max_seconds = 6.0 * 60.0 * 60.0;

// After start-up: steps the clock and the scroller of state through the frames before
// round(seconds x still_fps), at 1/still_fps each and without drawing them, as capture does.
void advance_to_still(IntroState& state, double seconds);
// One displayed frame of the held moment of state: draws it again and swaps; false once Escape is pressed.
bool hold_still_frame(IntroState& state);
