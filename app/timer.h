// The frame clock's source: performance counter with its frequency, or the millisecond tick count.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

struct TimerSource {
    bool (*frequency)(int64_t* counts_per_second);
    int64_t (*counter)();
    uint32_t (*ticks)();
};

// Which source a timer settled on at its first reading; never changes afterwards.
struct TimerState {
    enum Choice { UNDECIDED, COUNTER, TICKS } choice = UNDECIDED;
    double seconds_per_count = 0.0;
};

// Seconds from the source: counter x (1 / frequency) when the frequency is known at the first reading,
// otherwise ticks x 0.001 for good.
double read_timer_from(TimerState& state, const TimerSource& source);
