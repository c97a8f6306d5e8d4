// Keys in a web page: a key-state table fed by the window's key events, read as GetAsyncKeyState reads.
// SPDX-License-Identifier: Zlib
#include <emscripten/html5.h>

#include "platform/keys.h"
#include "platform/web/web_page.h"

namespace {

// Bit 15 of the answer: down now, or pressed since the previous query; bit 0: pressed since then.
const int16_t key_down_bit = static_cast<int16_t>(0x8000);
const int16_t key_pressed_bit = 0x0001;

EM_BOOL on_key(int event_type, const EmscriptenKeyboardEvent* event, void*) {
    const unsigned code = event->keyCode;
    if (code >= web_key_count) return EM_FALSE;
    if (event_type == EMSCRIPTEN_EVENT_KEYDOWN) {
        if (!event->repeat) web_page.key_pressed[code] = true;
        web_page.key_down[code] = true;
    } else {
        web_page.key_down[code] = false;
    }
    // Escape is the intro's; other keys go on to the browser.
    return code == KEY_ESCAPE ? EM_TRUE : EM_FALSE;
}

void listen() {
    if (web_page.listening) return;
    web_page.listening = true;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on_key);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on_key);
}

}  // namespace

int16_t platform_async_key_state(int virtual_key) {
    listen();
    if (virtual_key < 0 || virtual_key >= web_key_count) return 0;
    int16_t state = 0;
    if (web_page.key_down[virtual_key] || web_page.key_pressed[virtual_key]) state |= key_down_bit;
    if (web_page.key_pressed[virtual_key]) state |= key_pressed_bit;
    web_page.key_pressed[virtual_key] = false;
    return state;
}
