// The Win32 backend's state: the one window of the program, shared between the display and key services.
// SPDX-License-Identifier: Zlib
#pragma once

#include <windows.h>

// One record for the process because the platform calls take no context. Main thread only.
struct Win32Backend {
    // Set by platform_create_window; cleared by the key service once the system has destroyed the window.
    HWND intro_window;
    // The window's size as created: a full screen here always switches the display to it, or ends the process.
    int window_width;
    int window_height;
    // Samples per pixel asked for, and what the chosen pixel format has (at least that many); 0 for none.
    int requested_samples;
    int window_samples;
    // A close request seen but not yet reported as an Escape press.
    bool close_pending;
};
extern Win32Backend win32;
