// Deterministic sine, exponential and noise for the instrument synthesis.
// SPDX-License-Identifier: Zlib
#include "tools/song/synth.h"

#include <cstddef>

namespace synth {

namespace {

double round_half_away(double x) {
    return x < 0 ? -static_cast<double>(static_cast<int64_t>(-x + 0.5))
                 : static_cast<double>(static_cast<int64_t>(x + 0.5));
}

}  // namespace

double sine(double x) {
    const double two_pi = 2.0 * pi;
    x -= two_pi * round_half_away(x / two_pi);  // now within [-pi, pi]
    // Since sin(pi - x) = sin(x), folding the outer quarters inward keeps x where the short series
    // is accurate.
    if (x > pi / 2) x = pi - x;
    if (x < -pi / 2) x = -pi - x;
    double x2 = x * x;
    // Taylor series to x^15: error below 1e-10 on [-pi/2, pi/2].
    double term = x, sum = x;
    for (int n = 1; n <= 7; n++) {
        // Each term comes from the one before: n = 1 turns x into -x^3 / 6.
        term = -term * x2 / static_cast<double>((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

double exp_(double x) {
    // e^x = (e^(x / 1024))^1024; the small argument converges fast.
    double y = x / 1024.0;
    double term = 1.0, sum = 1.0;
    for (int n = 1; n < 12; n++) {
        term = term * y / n;
        sum += term;
    }
    // Ten squarings raise the sum to the power 2^10 = 1024, undoing the division.
    for (int i = 0; i < 10; i++) sum *= sum;
    return sum;
}

double pow2(double x) { return exp_(x * 0.69314718055994530942); }

double soft_clip(double x) { return x / (1.0 + (x < 0 ? -x : x)); }

double Noise::next() {
    // Zero would stay zero forever, so the seed must be nonzero.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
}

std::vector<int16_t> normalise(const std::vector<double>& values, double peak) {
    double largest = 0;
    for (double v : values) largest = v > largest ? v : (-v > largest ? -v : largest);
    std::vector<int16_t> out(values.size());
    // Silent or empty input has no peak to divide by. A peak above 32767 would not fit the int16_t
    // cast.
    double gain = largest > 0 ? peak / largest : 0;
    for (size_t i = 0; i < values.size(); i++) out[i] = static_cast<int16_t>(round_half_away(values[i] * gain));
    return out;
}

// Twelve semitones double the rate, and 128 finetune steps make one semitone: (12, 0) gives about
// 16726.
double c4_rate(int relative_note, int finetune) { return 8363.0 * pow2((relative_note + finetune / 128.0) / 12.0); }

}  // namespace synth
