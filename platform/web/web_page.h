// What the web backend's services share: the canvas they draw into, named as html5.h targets it, and their
// state.
// SPDX-License-Identifier: Zlib
#pragma once

#include <emscripten/html5.h>

#include "platform/waveout.h"

// The page's canvas element (index.html gives it this id).
#define WEB_CANVAS_TARGET "#canvas"

// Only one canvas and one context exist; the handles point at this record of the canvas size.
struct PlatformWindow {
    int width, height;
};

// Key codes the key table covers (the browser's keyCode values below 256).
constexpr int web_key_count = 256;

// The web backend's state, one record for the page because the platform calls take no context. Main thread
// only: the browser's event and animation callbacks, the page's audio requests and the frame loop all run there.
struct WebPage {
    // The display service.
    PlatformWindow canvas_window;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE webgl_context;
    bool full_screen;
    // Multisampling asked for; WebGL offers it only as on or off, the browser choosing the count.
    int requested_samples;
    bool antialiased;
    // The frame loop's callbacks, given by platform_run_frames.
    bool (*frame_callback)();
    void (*finished_callback)();
    // The key service: down now, pressed since the previous query, by key code; listening once the event
    // callbacks are set.
    bool key_down[web_key_count];
    bool key_pressed[web_key_count];
    bool listening;
    // The wave-out service: the fill function the page's audio requests call while a pull runs.
    WaveOutFill pull_fill;
    void* pull_context;
};
extern WebPage web_page;
