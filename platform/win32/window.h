// The one window of the program, shared between the display and key services of the Win32 backend.
// SPDX-License-Identifier: Zlib
#pragma once

#include <windows.h>

// Set by platform_create_window on the main thread; read only by the main thread.
extern HWND intro_window;
