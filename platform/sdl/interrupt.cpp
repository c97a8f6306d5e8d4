// Interrupt requests on POSIX: SIGINT and SIGTERM handlers that only record which signal came.
// SPDX-License-Identifier: Zlib
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/interrupt.h"

namespace {

// 0 until a signal arrives, then its number. Written only by the handler, read by any thread; lock-free, so
// the handler may touch it. A global of its own because a signal handler can reach nothing else.
std::atomic<int> caught_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

void record_signal(int number) { caught_signal.store(number); }

}  // namespace

void platform_catch_interrupts() {
    struct sigaction action = {};
    action.sa_handler = record_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking write or wait returns early, so the work sees the request soon.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

const char* platform_interrupted() {
    switch (caught_signal.load()) {
        case 0: return nullptr;
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
    }
    return "a signal";
}

void platform_end_as_interrupted() {
    std::fflush(nullptr);
    const int number = caught_signal.load();
    if (number != 0) {
        signal(number, SIG_DFL);
        raise(number);
    }
    std::exit(1);
}
