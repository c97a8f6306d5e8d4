// Dummy threads on std::thread; time-critical priority is always refused.
// SPDX-License-Identifier: Zlib
#include <atomic>
#include <new>
#include <system_error>
#include <thread>

#include "platform/dummy/dummy.h"
#include "platform/thread.h"

namespace {

// The backend's thread bookkeeping, one record for the process because the platform calls take no context.
// Any thread may touch it.
struct DummyThreads {
    std::atomic<bool> fail_next{false};  // the next create fails
    std::atomic<int> live{0};            // created and not yet joined
};
DummyThreads threads;

}  // namespace

void dummy_thread_fail_next_create() { threads.fail_next = true; }
int dummy_thread_live_count() { return threads.live; }

ThreadHandle platform_thread_create(ThreadMain main, void* argument) {
    if (main == nullptr || threads.fail_next.exchange(false)) return nullptr;
    try {
        std::thread* thread = new std::thread([main, argument] { main(argument); });
        ++threads.live;
        return reinterpret_cast<ThreadHandle>(thread);
    } catch (const std::system_error&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool platform_thread_set_time_critical(ThreadHandle) { return false; }

void platform_thread_join(ThreadHandle handle) {
    if (handle == nullptr) return;
    std::thread* thread = reinterpret_cast<std::thread*>(handle);
    thread->join();
    delete thread;
    --threads.live;
}
