// Threads for the player's mixer: create, raise to time-critical priority, wait for the end.
// SPDX-License-Identifier: Zlib
#pragma once

typedef struct PlatformThread* ThreadHandle;
typedef int (*ThreadMain)(void* argument);

// Starts main(argument) at once; null when the thread cannot be created.
ThreadHandle platform_thread_create(ThreadMain main, void* argument);
// Time-critical priority; false where the system refuses it (the thread runs on at normal priority).
bool platform_thread_set_time_critical(ThreadHandle thread);
// Waits until the thread has ended and releases the handle.
void platform_thread_join(ThreadHandle thread);
