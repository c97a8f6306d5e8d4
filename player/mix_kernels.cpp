// The voice mixer's inner loops: the scalar reference, SSE2, AVX2 and AVX-512 forms, and the choice among them.
// SPDX-License-Identifier: Zlib
#include "player/mix_kernels.h"

#include <cstring>

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
#define MIX_KERNELS_X86 1
#include <immintrin.h>
#include <x86intrin.h>
#else
#define MIX_KERNELS_X86 0
#endif

namespace qxm {

namespace {

// 2^31: the interpolation weight's denominator; s0 * 2^31 is exact in a double.
constexpr double weight_unit = 2147483648.0;

// The position of the frame after p: the fraction's lowest bit is cleared, then the step added.
inline uint64_t next_position(uint64_t p, uint64_t step) { return (p & ~static_cast<uint64_t>(1)) + step; }

// From the second frame of a run on, the position moves by this fixed amount per frame: the lowest bit is
// already that of the step, so clearing it takes one unit off an odd step.
inline uint64_t later_step(uint64_t step) { return step - (step & 1); }

// The frame's interpolated value in units of 2^-31 (see the header); exact, below 2^49 in magnitude.
inline double frame_value(const int16_t* data, uint64_t p) {
    const uint32_t index = static_cast<uint32_t>(p >> 32);
    const uint32_t frac = static_cast<uint32_t>(p);
    const int64_t s0 = data[index];
    const int64_t s1 = data[index + 1u];
    return static_cast<double>(s0 * (int64_t(1) << 31) + static_cast<int64_t>(frac >> 1) * (s1 - s0));
}

inline void add_scalar(float* out, double value, double gain_left, double gain_right) {
    out[0] = static_cast<float>(static_cast<double>(out[0]) + value * gain_left);
    out[1] = static_cast<float>(static_cast<double>(out[1]) + value * gain_right);
}

uint64_t scalar_constant(const int16_t* data, uint64_t p, uint64_t step, float* out, int32_t frames, double gain_left,
                         double gain_right) {
    for (int32_t i = 0; i < frames; ++i) {
        add_scalar(out, frame_value(data, p), gain_left, gain_right);
        p = next_position(p, step);
        out += 2;
    }
    return p;
}

uint64_t scalar_ramp(const int16_t* data, uint64_t p, uint64_t step, float* out, int32_t frames, float* gains,
                     const float* deltas) {
    float left = gains[0];
    float right = gains[1];
    for (int32_t i = 0; i < frames; ++i) {
        add_scalar(out, frame_value(data, p), static_cast<double>(left), static_cast<double>(right));
        left += deltas[0];
        right += deltas[1];
        p = next_position(p, step);
        out += 2;
    }
    gains[0] = left;
    gains[1] = right;
    return p;
}

// Frames of a direct ramp from phase (the frame's place in its block of eight) on, with R_b in running[]:
// the reference every form's direct ramp ends with. Hands back the gains of the frame after the last.
uint64_t direct_ramp_tail(const int16_t* data, uint64_t p, uint64_t step, float* out, int32_t frames, double* running,
                          int32_t phase, float* gains, const float* deltas) {
    const double delta_left = deltas[0];
    const double delta_right = deltas[1];
    for (int32_t i = 0; i < frames; ++i) {
        add_scalar(out, frame_value(data, p), running[0] + phase * delta_left, running[1] + phase * delta_right);
        if (++phase == 8) {
            phase = 0;
            running[0] += 8.0 * delta_left;
            running[1] += 8.0 * delta_right;
        }
        p = next_position(p, step);
        out += 2;
    }
    gains[0] = static_cast<float>(running[0] + phase * delta_left);
    gains[1] = static_cast<float>(running[1] + phase * delta_right);
    return p;
}

uint64_t scalar_direct_ramp(const int16_t* data, uint64_t p, uint64_t step, float* out, int32_t frames, float* gains,
                            const float* deltas) {
    double running[2] = {gains[0], gains[1]};
    return direct_ramp_tail(data, p, step, out, frames, running, 0, gains, deltas);
}

// Clamping first gives the same result as rounding first; a NaN ends at -32768 like an out-of-range
// conversion would. Adding and subtracting 1.5 * 2^23 rounds to the nearest integer, ties to even, in
// float arithmetic for every clamped value.
inline int16_t clip_value(float value) {
    const float rounder = 12582912.0f;
    const float high = value > 32767.0f ? 32767.0f : value;
    const float clamped = high >= -32768.0f ? high : -32768.0f;
    return static_cast<int16_t>(static_cast<int32_t>((clamped + rounder) - rounder));
}

// Four values at once by the same steps as clip_value: the same comparisons pick the same clamp (a NaN
// fails both and ends at -32768), the same float additions round, and the conversions of values already
// inside the 16-bit range are exact. Written with the compiler's vector types, so every target builds it.
typedef float clip_float4 __attribute__((vector_size(16)));
typedef int32_t clip_int4 __attribute__((vector_size(16)));
typedef int16_t clip_short4 __attribute__((vector_size(8)));

inline void clip_four(int16_t* destination, const float* source) {
    const clip_float4 highest = {32767.0f, 32767.0f, 32767.0f, 32767.0f};
    const clip_float4 lowest = {-32768.0f, -32768.0f, -32768.0f, -32768.0f};
    const clip_float4 rounder = {12582912.0f, 12582912.0f, 12582912.0f, 12582912.0f};
    clip_float4 value;
    std::memcpy(&value, source, sizeof value);
    const clip_float4 high = value > highest ? highest : value;
    const clip_float4 clamped = high >= lowest ? high : lowest;
    const clip_float4 rounded = (clamped + rounder) - rounder;
    const clip_short4 result = __builtin_convertvector(__builtin_convertvector(rounded, clip_int4), clip_short4);
    std::memcpy(destination, &result, sizeof result);
}

// count values (left and right interleaved) from the float sums to 16-bit; every form's clip gives these bits.
void clip_generic(int16_t* destination, const float* source, int64_t count) {
    int64_t i = 0;
    for (; i + 4 <= count; i += 4) clip_four(destination + i, source + i);
    for (; i < count; ++i) destination[i] = clip_value(source[i]);
}

const MixKernels scalar_kernels{"scalar", scalar_constant, scalar_ramp, clip_generic, scalar_direct_ramp};

#if MIX_KERNELS_X86

// A 64-bit integer below 2^51 in magnitude as a double without a conversion instruction: added to the bits of
// 1.5 * 2^52 it lands in that double's mantissa, and subtracting 1.5 * 2^52 leaves exactly the integer.
constexpr double magic = 6755399441055744.0;
constexpr int64_t magic_bits = 0x4338000000000000;

// The frame's value as an integer, s0 * 2^31 + weight * (s1 - s0), formed on the integer units.
inline int64_t frame_numerator(const int16_t* data, uint64_t p) {
    const uint32_t index = static_cast<uint32_t>(p >> 32);
    const int64_t s0 = data[index];
    const int64_t s1 = data[index + 1u];
    return s0 * (int64_t(1) << 31) + static_cast<int64_t>(static_cast<uint32_t>(p) >> 1) * (s1 - s0);
}

// The vector loops place a run's frames on a progression: frame k at base + k * later. Frame 0's own position
// may differ from base in its lowest bit, which no value reads; from frame 1 on the positions are exact, so
// after k >= 1 frames base + k * later is the position the scalar loop reaches.
inline uint64_t progression_base(uint64_t p, uint64_t step) { return (p & ~static_cast<uint64_t>(1)) | (step & 1); }

// Two frames' values.
inline __m128d values_sse2(const int16_t* data, uint64_t p0, uint64_t p1) {
    const __m128i numerators = _mm_set_epi64x(frame_numerator(data, p1), frame_numerator(data, p0));
    return _mm_sub_pd(_mm_castsi128_pd(_mm_add_epi64(numerators, _mm_set1_epi64x(magic_bits))), _mm_set1_pd(magic));
}

// Adds two frames (four floats): frame a's value times gains_a, frame b's times gains_b.
inline void add_two_sse2(float* out, __m128d values, __m128d gains_a, __m128d gains_b) {
    const __m128 sums = _mm_loadu_ps(out);
    const __m128d a = _mm_add_pd(_mm_cvtps_pd(sums), _mm_mul_pd(_mm_unpacklo_pd(values, values), gains_a));
    const __m128d b =
        _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(sums, sums)), _mm_mul_pd(_mm_unpackhi_pd(values, values), gains_b));
    _mm_storeu_ps(out, _mm_movelh_ps(_mm_cvtpd_ps(a), _mm_cvtpd_ps(b)));
}

// A ramp's left and right values in lanes 0 and 1; lanes 2 and 3 stay 0.
inline __m128 ramp_lanes(const float* left_right) { return _mm_set_ps(0.0f, 0.0f, left_right[1], left_right[0]); }

// Ends a vector ramp: hands the running gains back in gains[] and mixes the frames left over (fewer than one
// step's worth) from position p with the scalar loop.
inline uint64_t finish_ramp(const int16_t* data, uint64_t p, uint64_t step, float* out, int32_t frames, __m128 running,
                            float* gains, const float* deltas) {
    float left_right[4];
    _mm_storeu_ps(left_right, running);
    gains[0] = left_right[0];
    gains[1] = left_right[1];
    return scalar_ramp(data, p, step, out, frames, gains, deltas);
}

uint64_t sse2_constant(const int16_t* data, uint64_t p, uint64_t step, float* out, int32_t frames, double gain_left,
                       double gain_right) {
    const __m128d gains = _mm_set_pd(gain_right, gain_left);
    const uint64_t later = later_step(step);
    uint64_t base = progression_base(p, step);
    int32_t i = 0;
    for (; i + 2 <= frames; i += 2) {
        add_two_sse2(out, values_sse2(data, base, base + later), gains, gains);
        base += 2 * later;
        out += 4;
    }
    if (i > 0) p = base;
    return scalar_constant(data, p, step, out, frames - i, gain_left, gain_right);
}

uint64_t sse2_ramp(const int16_t* data, uint64_t p, uint64_t step, float* out, int32_t frames, float* gains,
                   const float* deltas) {
    __m128 running = ramp_lanes(gains);
    const __m128 steps = ramp_lanes(deltas);
    const uint64_t later = later_step(step);
    uint64_t base = progression_base(p, step);
    int32_t i = 0;
    for (; i + 2 <= frames; i += 2) {
        const __m128d gains_a = _mm_cvtps_pd(running);
        running = _mm_add_ps(running, steps);
        const __m128d gains_b = _mm_cvtps_pd(running);
        running = _mm_add_ps(running, steps);
        add_two_sse2(out, values_sse2(data, base, base + later), gains_a, gains_b);
        base += 2 * later;
        out += 4;
    }
    return finish_ramp(data, i > 0 ? base : p, step, out, frames - i, running, gains, deltas);
}

uint64_t sse2_direct_ramp(const int16_t* data, uint64_t p, uint64_t step, float* out, int32_t frames, float* gains,
                          const float* deltas) {
    __m128d running = _mm_set_pd(gains[1], gains[0]);
    __m128d offsets[8];
    for (int j = 0; j < 8; ++j)
        offsets[j] = _mm_set_pd(j * static_cast<double>(deltas[1]), j * static_cast<double>(deltas[0]));
    const __m128d block = _mm_set_pd(8.0 * deltas[1], 8.0 * deltas[0]);
    const uint64_t later = later_step(step);
    uint64_t base = progression_base(p, step);
    int32_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        for (int j = 0; j < 8; j += 2) {
            add_two_sse2(out, values_sse2(data, base, base + later), _mm_add_pd(running, offsets[j]),
                         _mm_add_pd(running, offsets[j + 1]));
            base += 2 * later;
            out += 4;
        }
        running = _mm_add_pd(running, block);
    }
    double left_right[2];
    _mm_storeu_pd(left_right, running);
    return direct_ramp_tail(data, i > 0 ? base : p, step, out, frames - i, left_right, 0, gains, deltas);
}

const MixKernels sse2_kernels{"sse2", sse2_constant, sse2_ramp, clip_generic, sse2_direct_ramp};

#define MIX_AVX2 __attribute__((target("avx2")))

// Both interpolation partners of a frame in one 32-bit load: data[index] in the low half, data[index + 1]
// in the high half (x86 is little-endian).
inline int32_t frame_pair(const int16_t* data, uint64_t p) {
    int32_t pair;
    std::memcpy(&pair, data + (p >> 32), sizeof pair);
    return pair;
}

// Four frames' values in the lane order 0, 2, 1, 3, which lets add_four_avx2 pair them with their outputs
// without crossing the vector's 128-bit halves (costly on some CPUs). positions holds base + k * later in the
// same lane order. s0 * 2^31 + weight * (s1 - s0) is formed in 64-bit vector lanes, exactly.
// The weight is bits 1 to 31 of a position: shifted right by one, these are its bits.
constexpr int64_t weight_mask = 0x7FFFFFFF;

MIX_AVX2 inline __m256d values_avx2(const int16_t* data, __m256i positions, uint64_t base, uint64_t later) {
    const __m128i pairs = _mm_set_epi32(frame_pair(data, base + 3 * later), frame_pair(data, base + later),
                                        frame_pair(data, base + 2 * later), frame_pair(data, base));
    const __m128i s0 = _mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16);
    const __m128i difference = _mm_sub_epi32(_mm_srai_epi32(pairs, 16), s0);
    const __m256i weights = _mm256_and_si256(_mm256_srli_epi64(positions, 1), _mm256_set1_epi64x(weight_mask));
    // The product's operands are the low 32 bits of each lane, signed: weights are below 2^31.
    const __m256i numerators = _mm256_add_epi64(_mm256_slli_epi64(_mm256_cvtepi32_epi64(s0), 31),
                                                _mm256_mul_epi32(weights, _mm256_cvtepu32_epi64(difference)));
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_add_epi64(numerators, _mm256_set1_epi64x(magic_bits))),
                         _mm256_set1_pd(magic));
}

MIX_AVX2 inline __m256i progression_lanes(uint64_t base, uint64_t later) {
    return _mm256_set_epi64x(static_cast<int64_t>(base + 3 * later), static_cast<int64_t>(base + later),
                             static_cast<int64_t>(base + 2 * later), static_cast<int64_t>(base));
}

// Adds four frames (eight floats): values (frames 0, 2, 1, 3) times the gains of their frame, where gains_01
// holds frames 0 and 1 (left, right, left, right) and gains_23 frames 2 and 3.
MIX_AVX2 inline void add_four_avx2(float* out, __m256d values, __m256d gains_01, __m256d gains_23) {
    const __m256d first =
        _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out)), _mm256_mul_pd(_mm256_unpacklo_pd(values, values), gains_01));
    const __m256d second = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out + 4)),
                                         _mm256_mul_pd(_mm256_unpackhi_pd(values, values), gains_23));
    _mm_storeu_ps(out, _mm256_cvtpd_ps(first));
    _mm_storeu_ps(out + 4, _mm256_cvtpd_ps(second));
}

MIX_AVX2 uint64_t avx2_constant(const int16_t* data, uint64_t p, uint64_t step, float* out, int32_t frames,
                                double gain_left, double gain_right) {
    const __m256d gains = _mm256_set_pd(gain_right, gain_left, gain_right, gain_left);
    const uint64_t later = later_step(step);
    uint64_t base = progression_base(p, step);
    __m256i positions = progression_lanes(base, later);
    const __m256i four_steps = _mm256_set1_epi64x(static_cast<int64_t>(4 * later));
    int32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        add_four_avx2(out, values_avx2(data, positions, base, later), gains, gains);
        positions = _mm256_add_epi64(positions, four_steps);
        base += 4 * later;
        out += 8;
    }
    if (i > 0) p = base;
    // The upper halves of the vector registers are cleared before any SSE or scalar code runs: left dirty,
    // they make every later SSE instruction wait on them (several times slower on some CPUs).
    _mm256_zeroupper();
    return scalar_constant(data, p, step, out, frames - i, gain_left, gain_right);
}

MIX_AVX2 uint64_t avx2_ramp(const int16_t* data, uint64_t p, uint64_t step, float* out, int32_t frames, float* gains,
                            const float* deltas) {
    __m128 running = ramp_lanes(gains);
    const __m128 steps = ramp_lanes(deltas);
    const uint64_t later = later_step(step);
    uint64_t base = progression_base(p, step);
    __m256i positions = progression_lanes(base, later);
    const __m256i four_steps = _mm256_set1_epi64x(static_cast<int64_t>(4 * later));
    int32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        const __m128 g0 = running;
        const __m128 g1 = _mm_add_ps(g0, steps);
        const __m128 g2 = _mm_add_ps(g1, steps);
        const __m128 g3 = _mm_add_ps(g2, steps);
        running = _mm_add_ps(g3, steps);
        add_four_avx2(out, values_avx2(data, positions, base, later), _mm256_cvtps_pd(_mm_movelh_ps(g0, g1)),
                      _mm256_cvtps_pd(_mm_movelh_ps(g2, g3)));
        positions = _mm256_add_epi64(positions, four_steps);
        base += 4 * later;
        out += 8;
    }
    _mm256_zeroupper();  // as in avx2_constant
    return finish_ramp(data, i > 0 ? base : p, step, out, frames - i, running, gains, deltas);
}

MIX_AVX2 uint64_t avx2_direct_ramp(const int16_t* data, uint64_t p, uint64_t step, float* out, int32_t frames,
                                   float* gains, const float* deltas) {
    const double dl = deltas[0];
    const double dr = deltas[1];
    __m256d running = _mm256_set_pd(gains[1], gains[0], gains[1], gains[0]);
    // Frames 0 and 1, 2 and 3, ... of a block: j * d for each (left, right, left, right).
    const __m256d offsets_01 = _mm256_set_pd(1.0 * dr, 1.0 * dl, 0.0 * dr, 0.0 * dl);
    const __m256d offsets_23 = _mm256_set_pd(3.0 * dr, 3.0 * dl, 2.0 * dr, 2.0 * dl);
    const __m256d offsets_45 = _mm256_set_pd(5.0 * dr, 5.0 * dl, 4.0 * dr, 4.0 * dl);
    const __m256d offsets_67 = _mm256_set_pd(7.0 * dr, 7.0 * dl, 6.0 * dr, 6.0 * dl);
    const __m256d block = _mm256_set_pd(8.0 * dr, 8.0 * dl, 8.0 * dr, 8.0 * dl);
    const uint64_t later = later_step(step);
    uint64_t base = progression_base(p, step);
    __m256i positions = progression_lanes(base, later);
    const __m256i four_steps = _mm256_set1_epi64x(static_cast<int64_t>(4 * later));
    int32_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        add_four_avx2(out, values_avx2(data, positions, base, later), _mm256_add_pd(running, offsets_01),
                      _mm256_add_pd(running, offsets_23));
        positions = _mm256_add_epi64(positions, four_steps);
        base += 4 * later;
        add_four_avx2(out + 8, values_avx2(data, positions, base, later), _mm256_add_pd(running, offsets_45),
                      _mm256_add_pd(running, offsets_67));
        positions = _mm256_add_epi64(positions, four_steps);
        base += 4 * later;
        out += 16;
        running = _mm256_add_pd(running, block);
    }
    double lanes[4];
    _mm256_storeu_pd(lanes, running);
    _mm256_zeroupper();  // as in avx2_constant
    return direct_ramp_tail(data, i > 0 ? base : p, step, out, frames - i, lanes, 0, gains, deltas);
}

const MixKernels avx2_kernels{"avx2", avx2_constant, avx2_ramp, clip_generic, avx2_direct_ramp};

bool cpu_has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// GCC 12 warns about the placeholder operand inside its own AVX-512 intrinsics (GCC bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define MIX_AVX512 __attribute__((target("avx512f,avx512dq,avx512bw,avx512vl")))

// Steps (in 32.32) below this many frames keep eight frames' reads inside one 32-frame stretch: frames 0 and 7
// lie at most 30 whole frames apart, so the stretch from the lower one to the higher one's partner holds at
// most 32 frames.
constexpr uint64_t window_step_limit = (uint64_t(30) << 32) / 7;

// Eight frames' pairs (data[index] in the low half of each 32-bit lane, data[index + 1] in the high half) of
// the first count frames of the progression base + k * later, k = 0 to 7; lanes from count on are 0 or
// ignored. positions holds base + k * later in lane k.
// Small steps: one load of the stretch of frames the reads span, masked so that nothing outside it is read,
// and one permute that picks every frame's pair out of it.
MIX_AVX512 inline __m256i pairs_from_window(const int16_t* data, __m512i positions, uint64_t base, uint64_t later,
                                            int count) {
    const uint32_t first = static_cast<uint32_t>(base >> 32);
    const uint32_t last = static_cast<uint32_t>((base + static_cast<uint64_t>(count - 1) * later) >> 32);
    const uint32_t low = first < last ? first : last;
    const uint32_t span = (first < last ? last - first : first - last) + 2;  // frames read, partners included
    const __mmask32 stretch = static_cast<__mmask32>((uint64_t(1) << span) - 1);
    const __m512i window = _mm512_maskz_loadu_epi16(stretch, data + low);
    // Each lane's word indices into the window: the frame's own in the low half, its partner's in the high.
    const __m512i offsets = _mm512_sub_epi64(_mm512_srli_epi64(positions, 32), _mm512_set1_epi64(low));
    const __m512i indices =
        _mm512_or_si512(offsets, _mm512_slli_epi64(_mm512_add_epi64(offsets, _mm512_set1_epi64(1)), 16));
    return _mm512_castsi512_si256(
        _mm512_permutexvar_epi16(_mm512_castsi256_si512(_mm512_cvtepi64_epi32(indices)), window));
}

// Larger steps: one 32-bit load per frame, put together in registers (a vector load of values just stored to
// memory one by one would wait for the stores).
MIX_AVX512 inline __m256i pairs_one_by_one(const int16_t* data, uint64_t base, uint64_t later, int count) {
    if (count == 8) {
        const __m128i low = _mm_set_epi32(frame_pair(data, base + 3 * later), frame_pair(data, base + 2 * later),
                                          frame_pair(data, base + later), frame_pair(data, base));
        const __m128i high = _mm_set_epi32(frame_pair(data, base + 7 * later), frame_pair(data, base + 6 * later),
                                           frame_pair(data, base + 5 * later), frame_pair(data, base + 4 * later));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }
    int32_t pairs[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < count; ++k) pairs[k] = frame_pair(data, base + static_cast<uint64_t>(k) * later);
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs));
}

// Eight frames' values, frame k in lane k, from their pairs: s0 * 2^31 + weight * (s1 - s0) in 64-bit lanes,
// exactly, then converted to double (exact: below 2^49).
MIX_AVX512 inline __m512d values_avx512(__m256i pairs, __m512i positions) {
    const __m256i s0 = _mm256_srai_epi32(_mm256_slli_epi32(pairs, 16), 16);
    const __m256i difference = _mm256_sub_epi32(_mm256_srai_epi32(pairs, 16), s0);
    const __m512i weights = _mm512_and_si512(_mm512_srli_epi64(positions, 1), _mm512_set1_epi64(weight_mask));
    const __m512i numerators = _mm512_add_epi64(_mm512_slli_epi64(_mm512_cvtepi32_epi64(s0), 31),
                                                _mm512_mul_epi32(weights, _mm512_cvtepi32_epi64(difference)));
    return _mm512_cvtepi64_pd(numerators);
}

// Adds the first count of eight frames (frame k's value in lane k of values) into out: each float becomes
// float(double(out) + value * gain), gains_0123 holding frames 0 to 3 (left, right, ...) and gains_4567
// frames 4 to 7. Floats of frames from count on are neither read nor written.
MIX_AVX512 inline void add_eight_avx512(float* out, __m512d values, __m512d gains_0123, __m512d gains_4567, int count) {
    const __mmask16 floats = static_cast<__mmask16>((uint32_t(1) << (2 * count)) - 1);
    const __m512 sums = _mm512_maskz_loadu_ps(floats, out);
    const __m512d first = _mm512_add_pd(
        _mm512_cvtps_pd(_mm512_castps512_ps256(sums)),
        _mm512_mul_pd(_mm512_permutexvar_pd(_mm512_set_epi64(3, 3, 2, 2, 1, 1, 0, 0), values), gains_0123));
    const __m512d second = _mm512_add_pd(
        _mm512_cvtps_pd(_mm512_extractf32x8_ps(sums, 1)),
        _mm512_mul_pd(_mm512_permutexvar_pd(_mm512_set_epi64(7, 7, 6, 6, 5, 5, 4, 4), values), gains_4567));
    _mm512_mask_storeu_ps(
        out, floats, _mm512_insertf32x8(_mm512_castps256_ps512(_mm512_cvtpd_ps(first)), _mm512_cvtpd_ps(second), 1));
}

MIX_AVX512 inline __m512i progression_lanes_8(uint64_t base, uint64_t later) {
    return _mm512_add_epi64(
        _mm512_set1_epi64(static_cast<int64_t>(base)),
        _mm512_mullox_epi64(_mm512_set1_epi64(static_cast<int64_t>(later)), _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0)));
}

// The first count of eight frames' pairs, by the way that suits the step.
MIX_AVX512 inline __m256i pairs_avx512(const int16_t* data, __m512i positions, uint64_t base, uint64_t later,
                                       bool small_step, int count) {
    return small_step ? pairs_from_window(data, positions, base, later, count)
                      : pairs_one_by_one(data, base, later, count);
}

// |later| below window_step_limit, in either direction.
inline bool small_step(uint64_t later) {
    const uint64_t magnitude = static_cast<int64_t>(later) < 0 ? ~later + 1 : later;
    return magnitude < window_step_limit;
}

MIX_AVX512 uint64_t avx512_constant(const int16_t* data, uint64_t p, uint64_t step, float* out, int32_t frames,
                                    double gain_left, double gain_right) {
    if (frames <= 0) return p;
    const __m512d gains =
        _mm512_set_pd(gain_right, gain_left, gain_right, gain_left, gain_right, gain_left, gain_right, gain_left);
    const uint64_t later = later_step(step);
    const bool small = small_step(later);
    uint64_t base = progression_base(p, step);
    __m512i positions = progression_lanes_8(base, later);
    const __m512i eight_steps = _mm512_set1_epi64(static_cast<int64_t>(8 * later));
    int32_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        add_eight_avx512(out, values_avx512(pairs_avx512(data, positions, base, later, small, 8), positions), gains,
                         gains, 8);
        positions = _mm512_add_epi64(positions, eight_steps);
        base += 8 * later;
        out += 16;
    }
    const int rest = frames - i;
    if (rest > 0) {
        add_eight_avx512(out, values_avx512(pairs_avx512(data, positions, base, later, small, rest), positions), gains,
                         gains, rest);
        base += static_cast<uint64_t>(rest) * later;
    }
    _mm256_zeroupper();  // as in avx2_constant
    return base;
}

// Eight frames' gains from running, the gains of the first: frame k's are frame k - 1's plus the deltas,
// one single-precision addition per frame. after[k] receives the gains after k + 1 additions.
MIX_AVX512 inline void ramp_gains_8(__m128 running, __m128 steps, __m512d& gains_0123, __m512d& gains_4567,
                                    __m128 (&after)[8]) {
    const __m128 g0 = running;
    const __m128 g1 = after[0] = _mm_add_ps(g0, steps);
    const __m128 g2 = after[1] = _mm_add_ps(g1, steps);
    const __m128 g3 = after[2] = _mm_add_ps(g2, steps);
    const __m128 g4 = after[3] = _mm_add_ps(g3, steps);
    const __m128 g5 = after[4] = _mm_add_ps(g4, steps);
    const __m128 g6 = after[5] = _mm_add_ps(g5, steps);
    const __m128 g7 = after[6] = _mm_add_ps(g6, steps);
    after[7] = _mm_add_ps(g7, steps);
    gains_0123 =
        _mm512_cvtps_pd(_mm256_insertf128_ps(_mm256_castps128_ps256(_mm_movelh_ps(g0, g1)), _mm_movelh_ps(g2, g3), 1));
    gains_4567 =
        _mm512_cvtps_pd(_mm256_insertf128_ps(_mm256_castps128_ps256(_mm_movelh_ps(g4, g5)), _mm_movelh_ps(g6, g7), 1));
}

MIX_AVX512 uint64_t avx512_ramp(const int16_t* data, uint64_t p, uint64_t step, float* out, int32_t frames,
                                float* gains, const float* deltas) {
    if (frames <= 0) return p;
    __m128 running = ramp_lanes(gains);
    const __m128 steps = ramp_lanes(deltas);
    const uint64_t later = later_step(step);
    const bool small = small_step(later);
    uint64_t base = progression_base(p, step);
    __m512i positions = progression_lanes_8(base, later);
    const __m512i eight_steps = _mm512_set1_epi64(static_cast<int64_t>(8 * later));
    __m512d gains_0123, gains_4567;
    __m128 after[8];
    int32_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        ramp_gains_8(running, steps, gains_0123, gains_4567, after);
        running = after[7];
        add_eight_avx512(out, values_avx512(pairs_avx512(data, positions, base, later, small, 8), positions),
                         gains_0123, gains_4567, 8);
        positions = _mm512_add_epi64(positions, eight_steps);
        base += 8 * later;
        out += 16;
    }
    const int rest = frames - i;
    if (rest > 0) {
        ramp_gains_8(running, steps, gains_0123, gains_4567, after);
        running = after[rest - 1];
        add_eight_avx512(out, values_avx512(pairs_avx512(data, positions, base, later, small, rest), positions),
                         gains_0123, gains_4567, rest);
        base += static_cast<uint64_t>(rest) * later;
    }
    float left_right[4];
    _mm_storeu_ps(left_right, running);
    gains[0] = left_right[0];
    gains[1] = left_right[1];
    _mm256_zeroupper();  // as in avx2_constant
    return base;
}

// clip_generic sixteen values a step: the same comparisons, the same float additions and the conversions of
// values already inside the 16-bit range (vpmovdw truncates them exactly).
MIX_AVX512 void clip_avx512(int16_t* destination, const float* source, int64_t count) {
    const __m512 highest = _mm512_set1_ps(32767.0f);
    const __m512 lowest = _mm512_set1_ps(-32768.0f);
    const __m512 rounder = _mm512_set1_ps(12582912.0f);
    int64_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512 value = _mm512_loadu_ps(source + i);
        const __m512 high = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(value, highest, _CMP_GT_OQ), value, highest);
        const __m512 clamped = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(high, lowest, _CMP_GE_OQ), lowest, high);
        const __m512 rounded = _mm512_sub_ps(_mm512_add_ps(clamped, rounder), rounder);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i),
                            _mm512_cvtepi32_epi16(_mm512_cvttps_epi32(rounded)));
    }
    _mm256_zeroupper();  // as in avx2_constant
    for (; i < count; ++i) destination[i] = clip_value(source[i]);
}

MIX_AVX512 uint64_t avx512_direct_ramp(const int16_t* data, uint64_t p, uint64_t step, float* out, int32_t frames,
                                       float* gains, const float* deltas) {
    if (frames <= 0) return p;
    const double dl = deltas[0];
    const double dr = deltas[1];
    __m512d running = _mm512_set_pd(gains[1], gains[0], gains[1], gains[0], gains[1], gains[0], gains[1], gains[0]);
    // j * d of frames 0 to 3 and 4 to 7 of a block (left, right, ...).
    const __m512d offsets_0123 =
        _mm512_set_pd(3.0 * dr, 3.0 * dl, 2.0 * dr, 2.0 * dl, 1.0 * dr, 1.0 * dl, 0.0 * dr, 0.0 * dl);
    const __m512d offsets_4567 =
        _mm512_set_pd(7.0 * dr, 7.0 * dl, 6.0 * dr, 6.0 * dl, 5.0 * dr, 5.0 * dl, 4.0 * dr, 4.0 * dl);
    const __m512d block = _mm512_set_pd(8.0 * dr, 8.0 * dl, 8.0 * dr, 8.0 * dl, 8.0 * dr, 8.0 * dl, 8.0 * dr, 8.0 * dl);
    const uint64_t later = later_step(step);
    const bool small = small_step(later);
    uint64_t base = progression_base(p, step);
    __m512i positions = progression_lanes_8(base, later);
    const __m512i eight_steps = _mm512_set1_epi64(static_cast<int64_t>(8 * later));
    int32_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        add_eight_avx512(out, values_avx512(pairs_avx512(data, positions, base, later, small, 8), positions),
                         _mm512_add_pd(running, offsets_0123), _mm512_add_pd(running, offsets_4567), 8);
        positions = _mm512_add_epi64(positions, eight_steps);
        base += 8 * later;
        out += 16;
        running = _mm512_add_pd(running, block);
    }
    const int rest = frames - i;
    if (rest > 0) {
        add_eight_avx512(out, values_avx512(pairs_avx512(data, positions, base, later, small, rest), positions),
                         _mm512_add_pd(running, offsets_0123), _mm512_add_pd(running, offsets_4567), rest);
        base += static_cast<uint64_t>(rest) * later;
    }
    double lanes[8];
    _mm512_storeu_pd(lanes, running);
    gains[0] = static_cast<float>(lanes[0] + rest * dl);
    gains[1] = static_cast<float>(lanes[1] + rest * dr);
    _mm256_zeroupper();  // as in avx2_constant
    return base;
}

const MixKernels avx512_kernels{"avx512", avx512_constant, avx512_ramp, clip_avx512, avx512_direct_ramp};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool cpu_has_avx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
}

#endif

const MixKernels* widest_kernels() {
    for (int path = MIX_PATH_COUNT - 1; path > MIX_PATH_SCALAR; --path) {
        if (const MixKernels* kernels = mix_kernels_for(static_cast<MixPath>(path))) return kernels;
    }
    return &scalar_kernels;
}

// The process-wide choice of the inner loops' form, a global because the CPU is the same for every song. The
// scalar form until start-up has run the CPU check below, so no caller ever finds it unset; set before main,
// while no other thread runs, and afterwards only by select_mix_path (tests and benchmarks, while no mixer
// runs).
struct ChosenKernels {
    const MixKernels* kernels;
    MixPath path;
};
ChosenKernels chosen = {&scalar_kernels, MIX_PATH_SCALAR};

struct ChooseAtStartUp {
    ChooseAtStartUp() {
        chosen.kernels = widest_kernels();
        for (int path = 0; path < MIX_PATH_COUNT; ++path) {
            if (mix_kernels_for(static_cast<MixPath>(path)) == chosen.kernels) chosen.path = static_cast<MixPath>(path);
        }
    }
} choose_at_start_up;

}  // namespace

const MixKernels* mix_kernels_for(MixPath path) {
    switch (path) {
        case MIX_PATH_SCALAR: return &scalar_kernels;
#if MIX_KERNELS_X86
        case MIX_PATH_SSE2: return &sse2_kernels;
        case MIX_PATH_AVX2: return cpu_has_avx2() ? &avx2_kernels : nullptr;
        case MIX_PATH_AVX512: return cpu_has_avx512() ? &avx512_kernels : nullptr;
#endif
        default: return nullptr;
    }
}

const MixKernels& mix_kernels() { return *chosen.kernels; }

bool select_mix_path(MixPath path) {
    const MixKernels* kernels = mix_kernels_for(path);
    if (kernels == nullptr) return false;
    chosen.kernels = kernels;
    chosen.path = path;
    return true;
}

MixPath selected_mix_path() { return chosen.path; }

uint64_t mix_cycle_counter() {
#if MIX_KERNELS_X86
    return __rdtsc();
#else
    return 0;
#endif
}

}  // namespace qxm
