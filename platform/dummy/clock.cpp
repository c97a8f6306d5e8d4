// Dummy clocks on std::chrono's steady clock; sleeping on std::this_thread.
// SPDX-License-Identifier: Zlib
#include <chrono>
#include <thread>

#include "platform/clock.h"

namespace {

// The performance counter and the tick count both derive from this one reading, so they share an
// origin and advance together.
int64_t nanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool platform_performance_frequency(int64_t* frequency) {
    if (frequency == nullptr) return false;
    *frequency = 1000000000;
    return true;
}

int64_t platform_performance_counter() { return nanoseconds(); }

// The cast keeps the low 32 bits, so 4294967296 ms reads as 0.
uint32_t platform_tick_count() { return static_cast<uint32_t>(nanoseconds() / 1000000); }

void platform_sleep(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
