/* Windows helper of the Wine tests: exit status 0 when the intro's window takes its messages, 1 when the
   system considers it hung ("Not Responding"), 2 when there is no intro window (the one top-level window
   of the "Edit" class). */
#include <windows.h>

int main(void) {
    HWND window = FindWindowA("Edit", NULL);
    if (window == NULL) return 2;
    /* Input queued for the window, as a user's mouse movement would queue it. */
    PostMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    return IsHungAppWindow(window) ? 1 : 0;
}
