// Asynchronous key state on SDL: pumps the event queue and keeps the pressed-since-last-query bit per key.
// SPDX-License-Identifier: Zlib
#include <SDL.h>

#include "platform/keys.h"
#include "platform/sdl/sdl_video.h"

namespace {

// The key service's state, one record for the process because the key calls take no context. Main thread
// only.
struct SdlKeys {
    // Keys pressed since the previous query for them, and those of them already released again (a tap that
    // fell between two queries), by scancode.
    bool pressed_since_query[SDL_NUM_SCANCODES];
    bool released_since_press[SDL_NUM_SCANCODES];
    bool close_requested;  // a quit or window-close request came; kept for good
};
SdlKeys key_state;

SDL_Scancode scancode_of(int virtual_key) {
    switch (virtual_key) {
        case KEY_ESCAPE: return SDL_SCANCODE_ESCAPE;
        default: return SDL_SCANCODE_UNKNOWN;
    }
}

// Drains SDL's queue: key presses are remembered, a quit or window-close request is kept for good.
void take_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_KEYDOWN:
                if (!event.key.repeat) key_state.pressed_since_query[event.key.keysym.scancode] = true;
                break;
            case SDL_KEYUP: {
                const SDL_Scancode code = event.key.keysym.scancode;
                if (key_state.pressed_since_query[code]) key_state.released_since_press[code] = true;
                break;
            }
            case SDL_QUIT: key_state.close_requested = true; break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) key_state.close_requested = true;
                break;
            default: break;
        }
    }
}

}  // namespace

int16_t platform_async_key_state(int virtual_key) {
    if (!sdl_video_ready()) return 0;
    take_events();
    SDL_Scancode code = scancode_of(virtual_key);
    if (code == SDL_SCANCODE_UNKNOWN) return 0;
    // Closing the window ends the intro the way an Escape press does.
    if (key_state.close_requested && virtual_key == KEY_ESCAPE) return static_cast<int16_t>(KEY_FRESH_PRESS);

    uint16_t state = 0;
    const Uint8* down = SDL_GetKeyboardState(nullptr);
    // A press that went down and up again since the previous query reads as down for this query: at a
    // slow frame rate a quick tap falls between two queries and would otherwise be lost.
    if (down[code] || key_state.released_since_press[code]) state |= 0x8000;
    if (key_state.pressed_since_query[code]) state |= 0x0001;
    key_state.pressed_since_query[code] = false;
    key_state.released_since_press[code] = false;
    return static_cast<int16_t>(state);
}
