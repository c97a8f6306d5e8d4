// Win32 key state, and the once-per-frame taking of the window's pending messages.
#include <windows.h>

#include "platform/keys.h"
#include "platform/win32/window.h"

namespace {

// A close request seen but not yet reported as an Escape press; main thread only.
bool close_pending = false;

bool is_close_request(const MSG& message) {
    if (message.message == WM_CLOSE || message.message == WM_QUIT) return true;
    return message.message == WM_SYSCOMMAND && (message.wParam & 0xFFF0) == SC_CLOSE;
}

// Without this a window whose input queues up is marked "Not Responding". Close requests are
// kept from the "Edit" window procedure, which would destroy the window on WM_CLOSE.
void take_pending_messages() {
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        if (is_close_request(message)) {
            close_pending = true;
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // A WM_CLOSE sent (not posted) by another program reaches the window procedure directly
    // and destroys the window; that too is a request to end.
    if (intro_window != NULL && !IsWindow(intro_window)) {
        close_pending = true;
        intro_window = NULL;
    }
}

}  // namespace

int16_t platform_async_key_state(int virtual_key) {
    take_pending_messages();
    int16_t state = static_cast<int16_t>(GetAsyncKeyState(virtual_key));
    if (virtual_key == KEY_ESCAPE && close_pending) {
        close_pending = false;
        return static_cast<int16_t>(0x8001);
    }
    return state;
}
