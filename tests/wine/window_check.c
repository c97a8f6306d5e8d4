/* Windows helper of the Wine tests, acting as another program on the intro's window (the one top-level
   window of the "Edit" class):
     window_check hung        exit status 0 when the window takes its messages, 1 when the system
                              considers it hung ("Not Responding")
     window_check post-close  posts WM_SYSCOMMAND SC_CLOSE, as the taskbar's Close does
     window_check send-close  sends WM_CLOSE, as a task manager's End task does
   Exit status 2 when there is no intro window, 3 on a usage error. */
/* SPDX-License-Identifier: Zlib */
#include <windows.h>
#include <string.h>

int main(int argc, char** argv) {
    HWND window = FindWindowA("Edit", NULL);
    if (argc != 2) return 3;
    if (window == NULL) return 2;
    if (strcmp(argv[1], "hung") == 0) {
        /* Input queued for the window, as a user's mouse movement would queue it. */
        PostMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
        return IsHungAppWindow(window) ? 1 : 0;
    }
    if (strcmp(argv[1], "post-close") == 0) return PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0) ? 0 : 1;
    if (strcmp(argv[1], "send-close") == 0) {
        DWORD_PTR result;
        SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_NORMAL, 10000, &result);
        return 0;
    }
    return 3;
}
