// Win32 threads for the player's mixer: CreateThread, time-critical priority, wait and close.
// SPDX-License-Identifier: Zlib
#include <windows.h>

#include <new>

#include "platform/thread.h"

namespace {

// Owned by the thread handle's creator; freed by platform_thread_join after the thread ended.
struct Start {
    ThreadMain main;
    void* argument;
    HANDLE handle;
};

DWORD WINAPI thread_entry(LPVOID parameter) {
    Start* start = static_cast<Start*>(parameter);
    return static_cast<DWORD>(start->main(start->argument));
}

}  // namespace

ThreadHandle platform_thread_create(ThreadMain main, void* argument) {
    Start* start = new (std::nothrow) Start{main, argument, NULL};
    if (start == nullptr) return nullptr;
    // Default stack size, runs at once.
    start->handle = CreateThread(NULL, 0, thread_entry, start, 0, NULL);
    if (start->handle == NULL) {
        delete start;
        return nullptr;
    }
    return reinterpret_cast<ThreadHandle>(start);
}

bool platform_thread_set_time_critical(ThreadHandle thread) {
    if (thread == nullptr) return false;
    Start* start = reinterpret_cast<Start*>(thread);
    return SetThreadPriority(start->handle, THREAD_PRIORITY_TIME_CRITICAL) != FALSE;
}

void platform_thread_join(ThreadHandle thread) {
    if (thread == nullptr) return;
    Start* start = reinterpret_cast<Start*>(thread);
    WaitForSingleObject(start->handle, INFINITE);
    CloseHandle(start->handle);
    delete start;
}
