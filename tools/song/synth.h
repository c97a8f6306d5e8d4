// Deterministic signal helpers for the instrument synthesis: every result depends only on IEEE basic
// operations (no libm), so the generated module is byte-identical on every host.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>
#include <vector>

namespace synth {

const double pi = 3.14159265358979323846;

double sine(double x);       // sin(x) to about 1e-9
double exp_(double x);       // e^x for |x| < 50
double pow2(double x);       // 2^x
double soft_clip(double x);  // smooth limiter to (-1, 1)

// xorshift32 noise in [-1, 1).
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed) {}
    double next();
};

// Scales values so the largest magnitude is peak, then rounds to integers.
std::vector<int16_t> normalise(const std::vector<double>& values, double peak);

// Playback rate of C-4 for a sample with this relative note and finetune (linear frequency table).
double c4_rate(int relative_note, int finetune);

}  // namespace synth
