// Clocks and sleeping: performance counter, tick count, millisecond sleep.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

// Counts per second of the performance counter; false when there is none.
bool platform_performance_frequency(int64_t* frequency);
int64_t platform_performance_counter();
// Milliseconds since an arbitrary origin, wrapping at 2^32.
uint32_t platform_tick_count();
void platform_sleep(uint32_t milliseconds);
