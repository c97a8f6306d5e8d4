// Threads in a web page: none (a plain static server gives no shared memory), so the player's mixer thread
// cannot start; the page's audio pulls the song instead (waveout.cpp).
// SPDX-License-Identifier: Zlib
#include "platform/thread.h"

ThreadHandle platform_thread_create(ThreadMain main, void* argument) { return nullptr; }
bool platform_thread_set_time_critical(ThreadHandle thread) { return false; }
void platform_thread_join(ThreadHandle thread) {}
