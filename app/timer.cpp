// read_timer: seconds from the performance counter, or from the tick count where there is no counter.
// SPDX-License-Identifier: Zlib
#include "app/timer.h"

#include "app/intro.h"
#include "platform/clock.h"

// The choice is made once and kept in state: counter and ticks may count from different moments,
// so switching between them could make the time jump. A frequency of 0 is refused because it would
// be divided by.
double read_timer_from(TimerState& state, const TimerSource& source) {
    if (state.choice == TimerState::UNDECIDED) {
        int64_t frequency = 0;
        if (source.frequency(&frequency) && frequency > 0) {
            state.choice = TimerState::COUNTER;
            state.seconds_per_count = 1.0 / static_cast<double>(frequency);
        } else {
            state.choice = TimerState::TICKS;
        }
    }
    // At 10000000 counts per second, a count of 25000000 gives 2.5 seconds.
    if (state.choice == TimerState::COUNTER) return static_cast<double>(source.counter()) * state.seconds_per_count;
    return static_cast<double>(source.ticks()) * 0.001;
}

namespace {

constexpr TimerSource platform_source = {platform_performance_frequency, platform_performance_counter,
                                         platform_tick_count};

}  // namespace

double read_timer(IntroState& state) { return read_timer_from(state.timer, platform_source); }
