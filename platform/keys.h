// Asynchronous key state, with the meaning of GetAsyncKeyState.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

enum { KEY_ESCAPE = 27 };

// Bit 15 set while the key is down; bit 0 set when it was pressed since the previous query. On SDL a press
// that was released again before this query also sets bit 15, so a tap between two frames reads 0x8001.
// A request to close the window reads as a fresh Escape press (0x8001).
// Also takes the window's pending messages, so call it once per frame.
int16_t platform_async_key_state(int virtual_key);
