// Clocks in a web page: the page's high-resolution time in microseconds; sleeping is left to the browser.
// SPDX-License-Identifier: Zlib
#include <emscripten.h>

#include <cmath>

#include "platform/clock.h"

namespace {
const int64_t counts_per_second = 1000000;  // the counter counts microseconds
}

bool platform_performance_frequency(int64_t* frequency) {
    *frequency = counts_per_second;
    return true;
}

int64_t platform_performance_counter() { return std::llround(emscripten_get_now() * 1000.0); }

uint32_t platform_tick_count() { return static_cast<uint32_t>(static_cast<int64_t>(emscripten_get_now())); }

// A page cannot block: its frames are paced by the animation loop instead.
void platform_sleep(uint32_t milliseconds) {}
