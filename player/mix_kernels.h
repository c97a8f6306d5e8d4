// The voice mixer's inner loops (interpolate, scale, add) and its 16-bit conversion, in scalar and vector forms.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

namespace qxm {

// A run is a stretch of frames of one voice whose every sample read (the frame at the position and its
// interpolation partner) lies inside the sample buffer, so the loops test nothing:
// - data: the sample's 16-bit frames; position: the 32.32 position of the first frame;
// - step: the signed 32.32 step, two's complement when moving backward;
// - out: frames float stereo pairs (left, right) that the run adds into.
// Each frame's value is s0 * 2^31 + (position_frac >> 1) * (s1 - s0), an exact integer below 2^49 held in a
// double, so the gains are the single-precision gains multiplied by 2^-31. Every output float becomes
// float(double(out) + value * gain). After each frame the position's lowest bit is cleared and the step added.
// The vector forms do the same operations in the same order on each frame, so every form gives the same bits.

// Adds frames frames at constant gains; returns the position after the run.
typedef uint64_t (*MixConstantRun)(const int16_t* data, uint64_t position, uint64_t step, float* out, int32_t frames,
                                   double gain_left, double gain_right);

// Adds frames frames at running gains: frame k uses gains[] after k additions of deltas[], in single
// precision, one addition per frame in sequence. gains[0..1] (left, right, times 2^-31) are updated to the
// values after the last frame. Returns the position after the run.
typedef uint64_t (*MixRampRun)(const int16_t* data, uint64_t position, uint64_t step, float* out, int32_t frames,
                               float* gains, const float* deltas);

// Adds frames frames at gains that move in a straight line, each frame's taken from the start of its block of
// eight rather than by one addition per frame, in double precision: frame 8 * b + j of the run uses
// R_b + j * d, where R_0 = gains[], R_b+1 = R_b + 8 * d and d = deltas[] (j * d and 8 * d are exact). Only one
// addition per eight frames waits for the one before. gains[] are updated to float(R_b + j * d) for the frame
// after the last. Returns the position after the run.
typedef uint64_t (*MixDirectRampRun)(const int16_t* data, uint64_t position, uint64_t step, float* out, int32_t frames,
                                     float* gains, const float* deltas);

// Converts count float sums to 16-bit output values: rounded to nearest, ties to even, clamped to
// -32768 ... 32767 (a NaN gives -32768).
typedef void (*ClipRun)(int16_t* destination, const float* source, int64_t count);

struct MixKernels {
    const char* name;
    MixConstantRun constant;
    MixRampRun ramp;
    ClipRun clip;
    MixDirectRampRun direct_ramp;
};

// The forms: the scalar reference (every machine), SSE2 (every x86-64), AVX2 and AVX-512 (F, DQ, BW and VL)
// where the CPU has them.
enum MixPath { MIX_PATH_SCALAR = 0, MIX_PATH_SSE2 = 1, MIX_PATH_AVX2 = 2, MIX_PATH_AVX512 = 3, MIX_PATH_COUNT = 4 };

// The kernels of a form, or null when this build or this CPU lacks it.
const MixKernels* mix_kernels_for(MixPath path);

// The kernels the mixer uses: the widest form this CPU runs, chosen once at start-up.
const MixKernels& mix_kernels();

// Makes the mixer use another form (tests and benchmarks); false, with no change, when it is unavailable.
// Only while no mixer thread runs: the mixer reads the choice without synchronisation.
bool select_mix_path(MixPath path);
MixPath selected_mix_path();

// The CPU's time-stamp counter (reference cycles at the nominal clock), or 0 where there is none.
uint64_t mix_cycle_counter();

}  // namespace qxm
