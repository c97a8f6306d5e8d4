// The intro's start-up steps, shared by the live program and capture mode so both prepare the same scene.
// SPDX-License-Identifier: Zlib
#pragma once

#include "app/frame_loop.h"

struct IntroState;

// Before the question: the module size and the logo palette and pixel conversion.
void start_up_assets(IntroState& state);
// After the screen size is chosen: display set-up, logo texture, clock, cell matrix, scroll text, font.
void start_up_scene(IntroState& state);
// The frame loop's steps for the live intro: the platform's Escape test, the measured clock, swap and sleep,
// the scene's drawing operations and the scroll step.
FrameSteps live_frame_steps();
// The music's first three calls: stop and free whatever played, load the embedded song (results ignored).
void load_music(const IntroState& state);
