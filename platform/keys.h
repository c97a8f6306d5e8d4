// Asynchronous key state, with the meaning of GetAsyncKeyState.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

enum { KEY_ESCAPE = 27 };
// The reading of a key that is down and was pressed since the previous query.
enum : uint16_t { KEY_FRESH_PRESS = 0x8001 };

// Bit 15 set while the key is down; bit 0 set when it was pressed since the previous query. On SDL a press
// that was released again before this query also sets bit 15, so a tap between two frames reads 0x8001.
// A request to close the window reads as a fresh Escape press (0x8001).
// Also takes the window's pending messages, so call it once per frame.
int16_t platform_async_key_state(int virtual_key);

// True for exactly a fresh press: 0x8000 (a press already reported) and 0x0001 (pressed and released again)
// are not one, nor is any reading with other bits set.
inline bool key_freshly_pressed(int16_t state) { return static_cast<uint16_t>(state) == KEY_FRESH_PRESS; }

// Escape freshly pressed, or the window asked to close: what ends the intro. Takes the window's pending
// messages too, so ask it once per frame.
inline bool platform_escape_pressed() { return key_freshly_pressed(platform_async_key_state(KEY_ESCAPE)); }
