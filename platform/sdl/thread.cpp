// SDL threads for the player's mixer; time-critical priority applied to the running thread by its kernel id.
// SPDX-License-Identifier: Zlib
#include <SDL.h>

#include <atomic>
#include <new>

#include "platform/thread.h"

#ifdef __linux__
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

// Lives from platform_thread_create until platform_thread_join.
struct Start {
    ThreadMain main;
    void* argument;
    SDL_Thread* thread;
    // The thread's kernel id, published by the thread itself before it runs main; 0 until then.
    std::atomic<int64_t> system_id;
};

int thread_entry(void* data) {
    Start* start = static_cast<Start*>(data);
#ifdef __linux__
    start->system_id = static_cast<int64_t>(syscall(SYS_gettid));
#else
    start->system_id = -1;
#endif
    return start->main(start->argument);
}

}  // namespace

ThreadHandle platform_thread_create(ThreadMain main, void* argument) {
    if (main == nullptr) return nullptr;
    Start* start = new (std::nothrow) Start{main, argument, nullptr, {0}};
    if (start == nullptr) return nullptr;
    start->thread = SDL_CreateThread(thread_entry, "mixer", start);
    if (start->thread == nullptr) {
        delete start;
        return nullptr;
    }
    return reinterpret_cast<ThreadHandle>(start);
}

// SDL_SetThreadPriority only acts on the calling thread; on Linux the same request (nice -20 through
// setpriority, or RealtimeKit where that is refused) is made for the mixer thread by its kernel id.
bool platform_thread_set_time_critical(ThreadHandle handle) {
    if (handle == nullptr) return false;
    Start* start = reinterpret_cast<Start*>(handle);
    int64_t id = start->system_id;
    while (id == 0) {
        SDL_Delay(0);
        id = start->system_id;
    }
#ifdef __linux__
    if (id > 0) {
        return SDL_LinuxSetThreadPriorityAndPolicy(id, SDL_THREAD_PRIORITY_TIME_CRITICAL, SCHED_OTHER) == 0;
    }
#endif
    return false;
}

void platform_thread_join(ThreadHandle handle) {
    if (handle == nullptr) return;
    Start* start = reinterpret_cast<Start*>(handle);
    SDL_WaitThread(start->thread, nullptr);
    delete start;
}
