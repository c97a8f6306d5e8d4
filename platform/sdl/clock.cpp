// Clocks and sleep on SDL: performance counter, millisecond ticks, SDL_Delay. Safe on any thread.
// SPDX-License-Identifier: Zlib
#include <SDL.h>

#include "platform/clock.h"

bool platform_performance_frequency(int64_t* frequency) {
    Uint64 f = SDL_GetPerformanceFrequency();
    if (f == 0) return false;
    *frequency = static_cast<int64_t>(f);
    return true;
}

int64_t platform_performance_counter() { return static_cast<int64_t>(SDL_GetPerformanceCounter()); }

uint32_t platform_tick_count() { return SDL_GetTicks(); }

void platform_sleep(uint32_t milliseconds) { SDL_Delay(milliseconds); }
