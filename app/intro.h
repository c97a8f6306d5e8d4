// The intro's program-wide state, one record the application owns, and its main-thread operations.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>
#include <string>

#include "app/logo.h"
#include "app/scroller.h"
#include "app/timer.h"
#include "platform/display.h"

// Everything one run of the intro shares between start-up, the frame loop, capture and still mode. The
// application owns one; tests make their own. Main thread only: no other thread reads or writes any field.
struct IntroState {
    // The display, chosen before setup_display (sizes in pixels) and the device context it opened.
    uint8_t fullscreen = 0;
    int32_t screen_width = 0;
    int32_t screen_height = 0;
    DeviceContext window_dc = nullptr;
    // Samples per pixel asked for (--msaa): 0 for none, the default, else 2, 4 or 8. Set before setup_display.
    int32_t msaa_samples = 0;
    int32_t module_size = 0;  // bytes of the embedded module

    // The scene clock: advances by 4.0 per second of measured time.
    double scene_time = 0.0;
    double frame_seconds = 0.0;  // measured duration of the previous frame, start to start
    // The live frame clock: frame_start is the read_timer reading as the last frame began, valid once
    // frame_clock_started.
    double frame_start = 0.0;
    bool frame_clock_started = false;
    TimerState timer;  // read_timer's source, chosen at its first reading

    // The logo: the converted image (start-up only) and the GL texture name it was uploaded as.
    LogoBuffers logo;
    uint32_t logo_texture = 0;

    // The scroller: the cell matrix, the text's position along it, the text, the font and the glyph being fed.
    CellArrays cells;
    // Fractional position of the text along the strip in columns, between about 0.0 and -1.0 once the
    // scroller has caught up; the renderer adds it to every cell's z.
    double scroll_offset = 0.0;
    std::string scroll_text;
    int32_t text_position = 1;  // position in scroll_text of the next character to load
    FontTable font_table = {};
    GlyphBuffer glyph_buffer = {{}, 1};
};

// Seconds from an arbitrary origin: performance counter, or tick count where there is none (state.timer
// remembers which).
double read_timer(IntroState& state);

// Creates the window and rendering context (state.window_dc) for the display chosen in state, and sets all
// fixed OpenGL state.
void setup_display(IntroState& state);
