// The intro's start-up steps, shared by the live program and capture mode so both prepare the same scene.
#pragma once

// Before the question: the module size and the logo palette and pixel conversion.
void start_up_assets();
// After the screen size is chosen: display set-up, logo texture, clock, cell matrix, scroll text, font.
void start_up_scene();
// The music's first three calls: stop and free whatever played, load the embedded song (results ignored).
void load_music();
