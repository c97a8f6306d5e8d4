// The sequencer's power and sine tables give what the expressions give, for every input the sequencer can pass.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "player/pitch_tables.h"

namespace {

// Compares the lookup with the expression over first ... last, one by one; returns the number compared.
int64_t expect_equal_over(const std::function<int32_t(int32_t)>& lookup, const std::function<int32_t(int32_t)>& direct,
                          int64_t first, int64_t last, int64_t stride = 1) {
    int64_t compared = 0;
    int failures = 0;
    for (int64_t x = first; x <= last && failures < 10; x += stride, ++compared) {
        const int32_t input = static_cast<int32_t>(x);
        const int32_t expected = direct(input);
        const int32_t actual = lookup(input);
        if (actual != expected) {
            ADD_FAILURE() << "input " << input << ": table " << actual << ", expression " << expected;
            ++failures;
        }
    }
    return compared;
}

// Notes, relative notes and arpeggio offsets keep k within a few hundred of 0; the table holds -256 to 255 and
// beyond it the function is the expression itself.
TEST(PitchTables, AmigaBasePeriodsEqualThePowerForEveryNote) {
    expect_equal_over(qxm::amiga_base_period, qxm::amiga_base_period_direct, -4096, 4096);
    EXPECT_EQ(qxm::amiga_base_period(48), 1712);
    EXPECT_EQ(qxm::amiga_base_period(0), 27392);
}

// x = 4608 - period + period_offset takes any int32 value once slides run far enough. Every x where the
// frequency lies strictly between 0 and the int32 limit (about -10007 to 13801), the tables' whole range and
// much beyond are compared one by one; the rest of the int32 range in steps, and its ends.
TEST(PitchTables, LinearFrequenciesEqualThePowerForEveryPeriod) {
    expect_equal_over(qxm::linear_frequency, qxm::linear_frequency_direct, -(int64_t(1) << 18), int64_t(1) << 18);
    expect_equal_over(qxm::linear_frequency, qxm::linear_frequency_direct, INT32_MIN, INT32_MAX, 65537);
    for (int32_t x : {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX}) {
        EXPECT_EQ(qxm::linear_frequency(x), qxm::linear_frequency_direct(x)) << x;
    }
    EXPECT_EQ(qxm::linear_frequency(0), 8363);
    EXPECT_EQ(qxm::linear_frequency(768), 16726);
    EXPECT_EQ(qxm::linear_frequency(-768), 4181);
    EXPECT_EQ(qxm::linear_frequency(-20000), 0);
    EXPECT_EQ(qxm::linear_frequency(20000), INT32_MAX);
}

// The tracks' vibrato and tremolo phases are 8-bit; auto-vibrato positions 0 to 255. Wider ranges are
// compared too: outside the tables the functions are the expressions.
TEST(PitchTables, SinesEqualTheExpressionForEveryPhase) {
    expect_equal_over(qxm::vibrato_sine, qxm::vibrato_sine_direct, -4096, 4096);
    expect_equal_over(qxm::auto_vibrato_sine, qxm::auto_vibrato_sine_direct, -4096, 4096);
    EXPECT_EQ(qxm::auto_vibrato_sine(64), 63);
    EXPECT_EQ(qxm::auto_vibrato_sine(192), -63);
    EXPECT_EQ(qxm::vibrato_sine(16), 255);
}

}  // namespace
