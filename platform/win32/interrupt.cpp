// Interrupt requests on Win32: a console control handler that only records which event came.
// SPDX-License-Identifier: Zlib
#include <windows.h>

#include <cstdio>

#include "platform/interrupt.h"

namespace {

// -1 until an event arrives, then its CTRL_*_EVENT code. Written by the handler's thread only; a global of its
// own because the handler can reach nothing else.
volatile LONG caught_event = -1;

BOOL WINAPI record_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT: InterlockedExchange(&caught_event, static_cast<LONG>(event)); return TRUE;
        case CTRL_CLOSE_EVENT:
            // The system ends the process as soon as this returns: hold it back a while so the main thread
            // can clean up and end the process itself.
            InterlockedExchange(&caught_event, static_cast<LONG>(event));
            Sleep(4000);
            return TRUE;
    }
    return FALSE;
}

}  // namespace

void platform_catch_interrupts() { SetConsoleCtrlHandler(record_event, TRUE); }

const char* platform_interrupted() {
    switch (InterlockedCompareExchange(&caught_event, -1, -1)) {
        case -1: return nullptr;
        case CTRL_C_EVENT: return "Ctrl-C";
        case CTRL_BREAK_EVENT: return "Ctrl-Break";
    }
    return "the console closing";
}

void platform_end_as_interrupted() {
    std::fflush(nullptr);
    // The status a console program ends with when Ctrl-C ends it.
    const UINT control_c_exit = 0xC000013A;
    ExitProcess(InterlockedCompareExchange(&caught_event, -1, -1) == -1 ? 1 : control_c_exit);
}
