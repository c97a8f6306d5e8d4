// read_timer's source: the performance counter scaled by its frequency, or the tick count for good.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include "app/intro.h"
#include "app/timer.h"

namespace {

// A scripted clock: the frequency query's answer and the readings of counter and ticks.
bool frequency_known = true;
int64_t frequency_value = 0;
int frequency_queries = 0;
int64_t counter_value = 0;
uint32_t ticks_value = 0;

bool scripted_frequency(int64_t* f) {
    ++frequency_queries;
    *f = frequency_value;
    return frequency_known;
}
int64_t scripted_counter() { return counter_value; }
uint32_t scripted_ticks() { return ticks_value; }

const TimerSource scripted = {scripted_frequency, scripted_counter, scripted_ticks};

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        frequency_known = true;
        frequency_value = 0;
        frequency_queries = 0;
        counter_value = 0;
        ticks_value = 0;
    }
};

TEST_F(TimerTest, CounterReadingsScaleByTheFrequency) {
    frequency_value = 10000000;
    TimerState state;
    counter_value = 25000000;
    EXPECT_DOUBLE_EQ(read_timer_from(state, scripted), 2.5);
    counter_value = 25000001;
    EXPECT_DOUBLE_EQ(read_timer_from(state, scripted), 2.5000001);
    counter_value = int64_t(3) << 40;  // a machine up for days: no overflow, no precision cliff
    EXPECT_NEAR(read_timer_from(state, scripted), 329853.4883328, 1e-6);
    EXPECT_EQ(frequency_queries, 1);
}

TEST_F(TimerTest, WithoutACounterTicksGiveMilliseconds) {
    frequency_known = false;
    TimerState state;
    ticks_value = 1500;
    counter_value = 999;
    EXPECT_DOUBLE_EQ(read_timer_from(state, scripted), 1.5);
    ticks_value = 4294967295u;  // just before the 32-bit wrap
    EXPECT_DOUBLE_EQ(read_timer_from(state, scripted), 4294967.295);
}

TEST_F(TimerTest, TheChoiceIsMadeOnceAndKept) {
    frequency_known = false;
    TimerState state;
    ticks_value = 2000;
    EXPECT_DOUBLE_EQ(read_timer_from(state, scripted), 2.0);
    // A counter appearing later is not looked at again.
    frequency_known = true;
    frequency_value = 1000;
    counter_value = 7000;
    EXPECT_DOUBLE_EQ(read_timer_from(state, scripted), 2.0);
    EXPECT_EQ(frequency_queries, 1);
}

TEST_F(TimerTest, RealTimerMovesForward) {
    // The platform clock: two readings around a short busy wait never go backwards.
    IntroState intro;
    double first = read_timer(intro);
    double second = first;
    for (int i = 0; i < 1000000 && second == first; ++i) second = read_timer(intro);
    EXPECT_GT(second, first);
}

}  // namespace
