// Win32 clocks: performance counter, tick count, and Sleep.
// SPDX-License-Identifier: Zlib
#include <windows.h>

#include "platform/clock.h"

bool platform_performance_frequency(int64_t* frequency) {
    LARGE_INTEGER value;
    // A zero frequency also counts as failure, so after true the value can be divided by; on false
    // *frequency stays unwritten.
    if (!QueryPerformanceFrequency(&value) || value.QuadPart == 0) return false;
    *frequency = value.QuadPart;
    return true;
}

int64_t platform_performance_counter() {
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    return value.QuadPart;
}

// The millisecond count wraps to zero after about 49.7 days; unsigned subtraction still measures
// shorter intervals across the wrap.
uint32_t platform_tick_count() { return GetTickCount(); }

void platform_sleep(uint32_t milliseconds) { Sleep(milliseconds); }
