// Win32 key state, and the once-per-frame taking of the window's pending messages.
// SPDX-License-Identifier: Zlib
#include <windows.h>

#include "platform/keys.h"
#include "platform/win32/window.h"

namespace {

// The caret-blink timer the system posts to a focused "Edit" window.
const UINT kSystemTimer = 0x0118;

bool is_close_request(const MSG& message) {
    switch (message.message) {
        case WM_CLOSE:
        case WM_QUIT: return true;
        case WM_SYSCOMMAND: return (message.wParam & 0xFFF0) == SC_CLOSE;
        case WM_SYSKEYDOWN: return message.wParam == VK_F4;  // Alt+F4
        default: return false;
    }
}

// Messages that would change the picture or the window if the "Edit" window procedure saw them, and that
// the intro never let through before it took its messages: keys and mouse (text, caret, selection), the
// caret's blink timer, and painting (the frame loop draws the whole window every frame).
bool is_withheld(const MSG& message) {
    UINT id = message.message;
    return (id >= WM_KEYFIRST && id <= WM_KEYLAST) || (id >= WM_MOUSEFIRST && id <= WM_MOUSELAST) || id == WM_TIMER ||
           id == kSystemTimer || id == WM_PAINT;
}

// Without this a window whose input queues up is marked "Not Responding". Close requests are kept from
// the "Edit" window procedure, which would destroy the window on WM_CLOSE.
void take_pending_messages() {
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        if (is_close_request(message)) {
            win32.close_pending = true;
        } else if (message.message == WM_PAINT) {
            // Not painted, so it must be validated or it would be returned again at once.
            ValidateRect(message.hwnd, NULL);
        } else if (!is_withheld(message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    // A WM_CLOSE sent (not posted) by another program reaches the window procedure directly and destroys
    // the window; that too is a request to end.
    if (win32.intro_window != NULL && !IsWindow(win32.intro_window)) {
        win32.close_pending = true;
        win32.intro_window = NULL;
    }
}

}  // namespace

int16_t platform_async_key_state(int virtual_key) {
    take_pending_messages();
    int16_t state = static_cast<int16_t>(GetAsyncKeyState(virtual_key));
    if (virtual_key == KEY_ESCAPE && win32.close_pending) {
        win32.close_pending = false;
        return static_cast<int16_t>(KEY_FRESH_PRESS);
    }
    return state;
}
