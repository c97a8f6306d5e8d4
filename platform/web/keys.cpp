// Keys in a web page: a key-state table fed by the window's key events, read as GetAsyncKeyState reads.
// SPDX-License-Identifier: Zlib
#include <emscripten/html5.h>

#include "platform/keys.h"

namespace {

const int key_count = 256;
// Bit 15 of the answer: down now, or pressed since the previous query; bit 0: pressed since then.
const int16_t key_down_bit = static_cast<int16_t>(0x8000);
const int16_t key_pressed_bit = 0x0001;

// Written by the event callbacks and read by the frame loop, both on the page's main thread.
bool key_down[key_count];
bool key_pressed[key_count];
bool listening = false;

EM_BOOL on_key(int event_type, const EmscriptenKeyboardEvent* event, void*) {
    const unsigned code = event->keyCode;
    if (code >= key_count) return EM_FALSE;
    if (event_type == EMSCRIPTEN_EVENT_KEYDOWN) {
        if (!event->repeat) key_pressed[code] = true;
        key_down[code] = true;
    } else {
        key_down[code] = false;
    }
    // Escape is the intro's; other keys go on to the browser.
    return code == KEY_ESCAPE ? EM_TRUE : EM_FALSE;
}

void listen() {
    if (listening) return;
    listening = true;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on_key);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on_key);
}

}  // namespace

int16_t platform_async_key_state(int virtual_key) {
    listen();
    if (virtual_key < 0 || virtual_key >= key_count) return 0;
    int16_t state = 0;
    if (key_down[virtual_key] || key_pressed[virtual_key]) state |= key_down_bit;
    if (key_pressed[virtual_key]) state |= key_pressed_bit;
    key_pressed[virtual_key] = false;
    return state;
}
