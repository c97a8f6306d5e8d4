// The voice mixer's inner loops: the scalar reference, SSE2 and AVX2 forms, and the choice among them.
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

uint64_t scalar_constant(const int16_t* data, uint64_t p, uint64_t step, float* out, int32_t frames,
                         double gain_left, double gain_right) {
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

const MixKernels scalar_kernels{"scalar", scalar_constant, scalar_ramp};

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
    const __m128d b = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(sums, sums)), _mm_mul_pd(_mm_unpackhi_pd(values, values), gains_b));
    _mm_storeu_ps(out, _mm_movelh_ps(_mm_cvtpd_ps(a), _mm_cvtpd_ps(b)));
}

// A ramp's left and right values in lanes 0 and 1; lanes 2 and 3 stay 0.
inline __m128 ramp_lanes(const float* left_right) { return _mm_set_ps(0.0f, 0.0f, left_right[1], left_right[0]); }

// Ends a vector ramp: hands the running gains back in gains[] and mixes the frames left over (fewer than one
// step's worth) from position p with the scalar loop.
inline uint64_t finish_ramp(const int16_t* data, uint64_t p, uint64_t step, float* out, int32_t frames,
                            __m128 running, float* gains, const float* deltas) {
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

const MixKernels sse2_kernels{"sse2", sse2_constant, sse2_ramp};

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
    const __m256d first = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out)),
                                        _mm256_mul_pd(_mm256_unpacklo_pd(values, values), gains_01));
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

MIX_AVX2 uint64_t avx2_ramp(const int16_t* data, uint64_t p, uint64_t step, float* out, int32_t frames,
                            float* gains, const float* deltas) {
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

const MixKernels avx2_kernels{"avx2", avx2_constant, avx2_ramp};

bool cpu_has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

#endif

const MixKernels* widest_kernels() {
    for (int path = MIX_PATH_COUNT - 1; path > MIX_PATH_SCALAR; --path) {
        if (const MixKernels* kernels = mix_kernels_for(static_cast<MixPath>(path))) return kernels;
    }
    return &scalar_kernels;
}

// The scalar form until start-up has run the CPU check below, so no caller ever finds it unset.
const MixKernels* chosen_kernels = &scalar_kernels;
MixPath chosen_path = MIX_PATH_SCALAR;

struct ChooseAtStartUp {
    ChooseAtStartUp() {
        chosen_kernels = widest_kernels();
        for (int path = 0; path < MIX_PATH_COUNT; ++path) {
            if (mix_kernels_for(static_cast<MixPath>(path)) == chosen_kernels) chosen_path = static_cast<MixPath>(path);
        }
    }
} choose_at_start_up;

}  // namespace

const MixKernels* mix_kernels_for(MixPath path) {
    switch (path) {
        case MIX_PATH_SCALAR:
            return &scalar_kernels;
#if MIX_KERNELS_X86
        case MIX_PATH_SSE2:
            return &sse2_kernels;
        case MIX_PATH_AVX2:
            return cpu_has_avx2() ? &avx2_kernels : nullptr;
#endif
        default:
            return nullptr;
    }
}

const MixKernels& mix_kernels() { return *chosen_kernels; }

bool select_mix_path(MixPath path) {
    const MixKernels* kernels = mix_kernels_for(path);
    if (kernels == nullptr) return false;
    chosen_kernels = kernels;
    chosen_path = path;
    return true;
}

MixPath selected_mix_path() { return chosen_path; }

uint64_t mix_cycle_counter() {
#if MIX_KERNELS_X86
    return __rdtsc();
#else
    return 0;
#endif
}

}  // namespace qxm
