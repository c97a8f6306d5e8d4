// The sequencer's powers and sines as tables, filled on first use from the very expressions they replace.
// SPDX-License-Identifier: Zlib
#include "player/pitch_tables.h"

#include <cmath>
#include <cstdint>

namespace qxm {

namespace {

// Truncation toward zero into the 32-bit range.
int32_t to_int32(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return (int32_t)value;
}

// Amiga base periods of k = amiga_first ... amiga_first + amiga_count - 1: every note, relative note and
// arpeggio offset a song can reach, and more (outside, the values are the largest int32 or 0 anyway).
constexpr int32_t amiga_first = -256;
constexpr int32_t amiga_count = 512;

// The linear frequency of x is the product of two powers of two, 8363 * 2^(a * c) for x's group of
// linear_group values (a = linear_first + group * linear_group) and 2^(b * c) for its place b in the group.
// The groups span every x whose frequency lies between 0 and the int32 limit, with some to spare.
constexpr int32_t linear_group_bits = 7;
constexpr int32_t linear_group = 1 << linear_group_bits;
constexpr int32_t linear_first = -79 * linear_group;  // 8363 * 2^(x * c) < 1 below about x = -10007
constexpr int32_t linear_groups = 188;                // up to 13951; above about x = 13801 it passes 2^31
// Both table entries and the power in linear_frequency_direct lie within a few units in the last place of the
// exact value 8363 * 2^(x * c), so their product lies within 2^-48 of it (relative). Where the product is
// farther than linear_margin (2^-40, relative) from an integer and from the int32 limit, the exact value and
// the direct expression truncate to the same integer; the rare others take the direct expression.
constexpr double linear_margin = 1.0 / 1099511627776.0;

constexpr int32_t vibrato_first = -128;  // the range of the tracks' 8-bit phases
constexpr int32_t vibrato_count = 256;

constexpr int32_t auto_vibrato_count = 256;

double linear_exponent(int32_t x) { return (double)x * (double)(1.0f / 768.0f); }

// Every table, filled once from the direct expressions and read-only afterwards.
struct Tables {
    int32_t amiga[amiga_count];
    double linear_group_power[linear_groups];
    double linear_place_power[linear_group];
    int32_t vibrato[vibrato_count];
    int32_t auto_vibrato[auto_vibrato_count];

    Tables() {
        for (int32_t i = 0; i < amiga_count; ++i) amiga[i] = amiga_base_period_direct(amiga_first + i);
        for (int32_t i = 0; i < linear_groups; ++i) {
            linear_group_power[i] = 8363.0 * std::pow(2.0, linear_exponent(linear_first + i * linear_group));
        }
        for (int32_t i = 0; i < linear_group; ++i) linear_place_power[i] = std::pow(2.0, linear_exponent(i));
        for (int32_t i = 0; i < vibrato_count; ++i) vibrato[i] = vibrato_sine_direct(vibrato_first + i);
        for (int32_t i = 0; i < auto_vibrato_count; ++i) auto_vibrato[i] = auto_vibrato_sine_direct(i);
    }
};

// Filled on the first call from whichever thread makes it (the language makes that one fill thread-safe).
const Tables& tables() {
    static const Tables t;
    return t;
}

}  // namespace

int32_t amiga_base_period_direct(int32_t k) {
    const double exponent = (double)(132 - k) * (double)(1.0f / 12.0f);
    const double period = 13.375 * std::pow(2.0, exponent);
    return period >= 2147483647.0 ? INT32_MAX : (int32_t)period;
}

int32_t amiga_base_period(int32_t k) {
    const uint32_t i = (uint32_t)k - (uint32_t)amiga_first;
    return i < (uint32_t)amiga_count ? tables().amiga[i] : amiga_base_period_direct(k);
}

int32_t linear_frequency_direct(int32_t x) { return to_int32(8363.0 * std::pow(2.0, linear_exponent(x))); }

int32_t linear_frequency(int32_t x) {
    const uint32_t i = (uint32_t)x - (uint32_t)linear_first;
    if (i >= (uint32_t)(linear_groups * linear_group)) return linear_frequency_direct(x);
    const Tables& t = tables();
    const double product = t.linear_group_power[i >> linear_group_bits] * t.linear_place_power[i & (linear_group - 1)];
    const double below = product * (1.0 - linear_margin);
    const double above = product * (1.0 + linear_margin);
    if (below >= 2147483647.0) return INT32_MAX;
    if (above < 2147483647.0 && (int32_t)below == (int32_t)above) return (int32_t)below;
    return linear_frequency_direct(x);
}

int32_t vibrato_sine_direct(int32_t phase) {
    // 0.049087375 is close to 2 pi / 128; 64 phase steps make one cycle.
    return (int32_t)std::fabs(std::sin(2.0 * phase * 0.049087375) * 256.0);
}

int32_t vibrato_sine(int32_t phase) {
    const uint32_t i = (uint32_t)phase - (uint32_t)vibrato_first;
    return i < (uint32_t)vibrato_count ? tables().vibrato[i] : vibrato_sine_direct(phase);
}

int32_t auto_vibrato_sine_direct(int32_t position) {
    // The phase is scaled in single precision (0.024543688 is slightly below 2 pi / 256) and the sine taken
    // in double precision: 63 at 64, 0 at 128, -63 at 192.
    return (int32_t)(std::sin((double)((float)position * 0.024543688f)) * 64.0);
}

int32_t auto_vibrato_sine(int32_t position) {
    return (uint32_t)position < (uint32_t)auto_vibrato_count ? tables().auto_vibrato[position]
                                                             : auto_vibrato_sine_direct(position);
}

}  // namespace qxm
