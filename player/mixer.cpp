// The voice mixer: renders the 64 voices of a song's playback into float stereo with interpolation, loops and ramps.
// SPDX-License-Identifier: Zlib
#include <cstdint>

#include "player/mix_kernels.h"
#include "player/playback.h"
#include "player/voice.h"
#include "player/xm_format.h"

namespace qxm {

namespace {

// Gains are single-precision: volume v (0..255) gives v * (1/255), a current volume c (x256) c * (1/256) * (1/255).
// That is the intro's voice volume scale; a playback may choose another (Playback::volume_unit).
constexpr int32_t intro_volume_unit = 255;
constexpr float inv255 = 1.0f / 255.0f;
constexpr float inv256 = 1.0f / 256.0f;
// 2^-31: the weight's unit, position_frac >> 1 counts it.
constexpr double frac_scale = 1.0 / 2147483648.0;
// A run of passes that mix nothing: every boundary handling leaves a positive distance, which takes at
// least one frame, except with loop points the loader never produces (a loop end at or beyond 2^31, where
// the signed test picks the sample's length as the boundary). Past this many the voice is stopped rather
// than spinning.
constexpr int max_empty_passes = 16;
// Mirrors of one ping-pong boundary crossing; a loop inside the sample needs at most two after the jump below.
constexpr int max_mirrors = 8;

// x rounded to the nearest integer, ties to even, as llrint does in the default rounding mode, for
// |x| < 2^51: adding 1.5 * 2^52 leaves no fraction bits, so the addition itself rounds. Inline, where llrint
// is a library call made twice per ramp pass.
inline int64_t nearest_integer(double x) {
    const double magic = 6755399441055744.0;
    return static_cast<int64_t>((x + magic) - magic);
}

inline uint64_t position_of(const Voice& v) { return (static_cast<uint64_t>(v.position) << 32) | v.position_frac; }

inline void store_position(Voice& v, uint64_t p) {
    v.position = static_cast<uint32_t>(p >> 32);
    v.position_frac = static_cast<uint32_t>(p);
}

// Source of one pass: the sample frames, the number of frames that may be read (length plus the 16 zero bytes
// behind them), and the running 32.32 position with its signed step.
struct Cursor {
    const int16_t* data;
    uint64_t readable;
    uint64_t p;
    uint64_t step;
};

// Reads outside the buffer (a position mirrored below frame 0 wraps to 2^32 - 1) give 0.
template <bool Checked>
inline int32_t read_frame(const Cursor& c, uint32_t index) {
    if (Checked) return index < c.readable ? c.data[index] : 0;
    return c.data[index];
}

// The interpolated value at the cursor in units of 2^-31, then one step on. s0 + w * (s1 - s0) with
// w = (position_frac >> 1) * 2^-31 is (s0 * 2^31 + (position_frac >> 1) * (s1 - s0)) * 2^-31; the numerator
// has fewer than 49 bits, so both the integer form and the double form are exact and give the same value.
template <bool Checked>
inline double next_value(Cursor& c) {
    const uint32_t index = static_cast<uint32_t>(c.p >> 32);
    const uint32_t frac = static_cast<uint32_t>(c.p);
    const int64_t s0 = read_frame<Checked>(c, index);
    const int64_t s1 = read_frame<Checked>(c, index + 1u);
    const int64_t numerator = s0 * (int64_t(1) << 31) + static_cast<int64_t>(frac >> 1) * (s1 - s0);
    c.p = (c.p & ~static_cast<uint64_t>(1)) + c.step;
    return static_cast<double>(numerator);
}

// Both sides at once: two lanes of double, each exactly the scalar left or right sum. The gains carry the
// 2^-31 of the sample value (an exact scaling), so value * gain is the product of sample and gain.
typedef double double2 __attribute__((vector_size(16)));
typedef float float2 __attribute__((vector_size(8)));

inline void add_frame(float* out, double value, double2 gains) {
    float2 pair;
    __builtin_memcpy(&pair, out, sizeof pair);
    const double2 sum = __builtin_convertvector(pair, double2) + value * gains;
    pair = __builtin_convertvector(sum, float2);
    __builtin_memcpy(out, &pair, sizeof pair);
}

inline double2 gains_of(float left, float right) {
    return double2{static_cast<double>(left), static_cast<double>(right)} * frac_scale;
}

typedef float float4 __attribute__((vector_size(16)));

// Two frames at once: four floats in one load and one store, each lane summed as in add_frame.
inline void add_two_frames(float* out, double a, double2 gains_a, double b, double2 gains_b) {
    float4 quad;
    __builtin_memcpy(&quad, out, sizeof quad);
    const double2 first = __builtin_convertvector(__builtin_shufflevector(quad, quad, 0, 1), double2) + a * gains_a;
    const double2 second = __builtin_convertvector(__builtin_shufflevector(quad, quad, 2, 3), double2) + b * gains_b;
    quad = __builtin_convertvector(__builtin_shufflevector(first, second, 0, 1, 2, 3), float4);
    __builtin_memcpy(out, &quad, sizeof quad);
}

// Constant gains: pairs of frames at the target gains; an odd last frame at the current gains.
template <bool Checked>
void mix_constant(Cursor& c, float* out, int32_t n, float gl, float gr, float cl, float cr) {
    const double2 target = gains_of(gl, gr);
    int32_t i = 0;
    // Unchecked passes go to the kernels (the pairs; their frames are independent), checked ones stay below.
    if (!Checked) {
        i = n & ~1;
        c.p = mix_kernels().constant(c.data, c.p, c.step, out, i, target[0], target[1]);
        out += 2 * i;
    }
    for (; i + 1 < n; i += 2) {
        const double a = next_value<Checked>(c);
        const double b = next_value<Checked>(c);
        add_two_frames(out, a, target, b, target);
        out += 4;
    }
    if (i < n) add_frame(out, next_value<Checked>(c), gains_of(cl, cr));
}

// A ramp: every frame at the running gains, which then move by the deltas (single precision).
// The running gains are kept multiplied by 2^-31 (the sample value's unit): scaling by a power of two is
// exact for these magnitudes, so stepping the scaled float gives exactly the scaled stepped gain.
template <bool Checked>
void mix_ramp(Cursor& c, float* out, int32_t n, float& cl, float& cr, float dl, float dr) {
    const float scale = 1.0f / 2147483648.0f;
    float2 gains = float2{cl, cr} * scale;
    const float2 deltas = float2{dl, dr} * scale;
    int32_t i = 0;
    // Unchecked passes go to the kernels, which step the gains frame by frame as below.
    if (!Checked) {
        float running[2] = {gains[0], gains[1]};
        const float steps[2] = {deltas[0], deltas[1]};
        c.p = mix_kernels().ramp(c.data, c.p, c.step, out, n, running, steps);
        gains = float2{running[0], running[1]};
        i = n;
    }
    for (; i + 1 < n; i += 2) {
        const double a = next_value<Checked>(c);
        const double2 gains_a = __builtin_convertvector(gains, double2);
        gains += deltas;
        const double b = next_value<Checked>(c);
        const double2 gains_b = __builtin_convertvector(gains, double2);
        gains += deltas;
        add_two_frames(out, a, gains_a, b, gains_b);
        out += 4;
    }
    if (i < n) {
        add_frame(out, next_value<Checked>(c), __builtin_convertvector(gains, double2));
        gains += deltas;
    }
    cl = gains[0] * 2147483648.0f;
    cr = gains[1] * 2147483648.0f;
}

// A direct ramp (MixDirectRampRun): each frame's gains from the start of its block of eight, in double
// precision; a checked pass does the same frame by frame.
template <bool Checked>
void mix_direct_ramp(Cursor& c, float* out, int32_t n, float& cl, float& cr, float dl, float dr) {
    const float scale = 1.0f / 2147483648.0f;
    float gains[2] = {cl * scale, cr * scale};
    const float deltas[2] = {dl * scale, dr * scale};
    if (!Checked) {
        c.p = mix_kernels().direct_ramp(c.data, c.p, c.step, out, n, gains, deltas);
    } else {
        double running[2] = {gains[0], gains[1]};
        int32_t phase = 0;
        for (int32_t i = 0; i < n; ++i) {
            const double value = next_value<Checked>(c);
            add_frame(out, value,
                      double2{running[0] + phase * static_cast<double>(deltas[0]),
                              running[1] + phase * static_cast<double>(deltas[1])});
            if (++phase == 8) {
                phase = 0;
                running[0] += 8.0 * static_cast<double>(deltas[0]);
                running[1] += 8.0 * static_cast<double>(deltas[1]);
            }
            out += 2;
        }
        gains[0] = static_cast<float>(running[0] + phase * static_cast<double>(deltas[0]));
        gains[1] = static_cast<float>(running[1] + phase * static_cast<double>(deltas[1]));
    }
    cl = gains[0] * 2147483648.0f;
    cr = gains[1] * 2147483648.0f;
}

// The position after n frames without mixing them: each frame clears the fraction's lowest bit and adds the
// step, so after the first frame an odd step adds one unit less.
inline uint64_t advance(uint64_t p, int32_t n, uint64_t step) {
    if (n <= 0) return p;
    const uint64_t first = (p & ~static_cast<uint64_t>(1)) + step;
    const uint64_t later = step & 1 ? step - 1 : step;
    return first + static_cast<uint64_t>(n - 1) * later;
}

// True when every frame index read by n frames from c (both interpolation partners) lies inside the buffer
// without the position wrapping; then the reads need no test. Clearing the fraction's lowest bit before each
// step can lower a backward position by one unit per frame, hence the margin of n.
bool pass_in_buffer(const Cursor& c, int32_t n, bool forward) {
    if (n <= 0) return true;
    uint64_t span = 0;
    if (__builtin_mul_overflow(static_cast<uint64_t>(n - 1), forward ? c.step : (~c.step + 1), &span)) return false;
    uint64_t highest = c.p;
    if (forward) {
        if (__builtin_add_overflow(c.p, span, &highest)) return false;
    } else {
        uint64_t need = 0;
        if (__builtin_add_overflow(span, static_cast<uint64_t>(n), &need) || need > c.p) return false;
    }
    return (highest >> 32) + 1 < c.readable;
}

// Ping-pong boundary: mirror the 32.32 position at the loop end (moving forward) or start (moving backward),
// again at the other end while it lies outside, with wrapping arithmetic and signed comparisons.
// Returns false when the loop is degenerate (its end not after its start) and the voice must stop.
bool mirror_ping_pong(Voice& v, uint32_t loop_start, uint32_t loop_end) {
    if (static_cast<int32_t>(loop_end) <= static_cast<int32_t>(loop_start)) return false;
    const uint64_t lo = static_cast<uint64_t>(loop_start) << 32;
    const uint64_t hi = static_cast<uint64_t>(loop_end) << 32;
    uint64_t p = position_of(v);
    bool at_end = v.direction == DIRECTION_FORWARD;
    // Every pair of mirrors moves the position by twice the loop
    // length; jump over whole pairs at once so a large step costs no more than a small one.
    // Within these bounds every mirror below is exact in signed 64-bit arithmetic.
    if (loop_end < (1u << 29)) {
        const uint64_t twice = 2 * (hi - lo);
        if (at_end && static_cast<int64_t>(p) >= static_cast<int64_t>(hi)) {
            const uint64_t past = p - hi;
            if (past >= twice) p = hi + past % twice;
        } else if (!at_end && static_cast<int64_t>(p) <= static_cast<int64_t>(lo) &&
                   static_cast<int64_t>(p) >= -(static_cast<int64_t>(1) << 61)) {
            const uint64_t past = lo - p;
            if (past > twice) p = lo - ((past - 1) % twice + 1);
        }
    }
    for (int mirrors = 0; mirrors < max_mirrors; ++mirrors) {
        if (at_end) {
            p = 2 * hi - p - 1;
            v.direction = DIRECTION_BACKWARD;
            if (static_cast<int64_t>(p) >= static_cast<int64_t>(lo)) {
                store_position(v, p);
                return true;
            }
        } else {
            p = 2 * lo - p - 1;
            v.direction = DIRECTION_FORWARD;
            if (static_cast<int64_t>(p) < static_cast<int64_t>(hi)) {
                store_position(v, p);
                return true;
            }
        }
        at_end = !at_end;
    }
    return false;
}

void silence(Voice& v) {
    v.position = 0;
    v.position_frac = 0;
    v.sample = nullptr;
}

// unit: the voice volume of full gain (Playback::volume_unit); inv_unit is 1 / unit in single precision.
void mix_voice(Voice& v, float* destination, int32_t frames, int32_t ramp_frames, float ramp_step, double unit,
               float inv_unit) {
    float* cursor = destination;
    int32_t remaining = frames;
    int empty_passes = 0;
    while (remaining > 0 && v.sample != nullptr) {
        const Sample& sample = *v.sample;
        const uint32_t loop_start = sample.loop_start;
        const uint32_t loop_end = sample.loop_start + sample.loop_length;
        const bool forward = v.direction == DIRECTION_FORWARD;

        // Frames to the boundary: distance in 32.32 divided by the step in 8.24, rounded up.
        int32_t n = remaining;
        bool hit = false;
        const uint64_t p = position_of(v);
        uint64_t distance;
        if (forward) {
            uint32_t boundary = loop_end;
            if (static_cast<int32_t>(v.position) > static_cast<int32_t>(loop_end)) boundary = sample.length;
            distance = (static_cast<uint64_t>(boundary) << 32) - p;
        } else {
            distance = p - (static_cast<uint64_t>(loop_start) << 32);
        }
        if ((distance >> 32) < (1u << 24)) {
            const uint64_t step_824 = (static_cast<uint64_t>(v.step_int) << 24) + (v.step_frac >> 8);
            // A step below 2^-24 frames per output frame never reaches the boundary within one call.
            if (step_824 != 0) {
                const uint64_t shifted = distance >> 8;
                uint64_t count = shifted / step_824;
                if (shifted % step_824 != 0) ++count;
                // A distance below 2^-24 frame vanishes in the 8.24 shift; it still takes one frame to cross.
                // Without this a forward loop puts the position back where it was and the pass repeats.
                if (count == 0 && distance != 0) count = 1;
                if (count <= static_cast<uint64_t>(n)) {
                    n = static_cast<int32_t>(count);
                    hit = true;
                }
            }
        }

        // Volume ramp: continue the running one, or start a new one towards changed targets.
        int32_t ramp;
        float delta_left;
        float delta_right;
        if (v.ramp_frames_left != 0 && v.volume_left == v.ramp_target_left && v.volume_right == v.ramp_target_right) {
            ramp = v.ramp_frames_left;
            delta_left = v.ramp_delta_left;
            delta_right = v.ramp_delta_right;
        } else {
            ramp = 0;
            delta_left = 0.0f;
            delta_right = 0.0f;
            // A voice may ask for a ramp of its own length (FT2 playback's ramps last 5 ms or a tick).
            if (v.ramp_length > 0) {
                ramp_frames = v.ramp_length;
                ramp_step = 1.0f / static_cast<float>(v.ramp_length);
            }
            v.ramp_target_left = v.volume_left;
            const int32_t in_effect_left = static_cast<int32_t>(v.current_left / 256);
            if (v.volume_left != in_effect_left) {
                v.ramp_delta_left = static_cast<float>(v.volume_left - in_effect_left) * inv_unit * ramp_step;
                delta_left = v.ramp_delta_left;
                ramp = ramp_frames;
            }
            v.ramp_target_right = v.volume_right;
            const int32_t in_effect_right = static_cast<int32_t>(v.current_right / 256);
            if (v.volume_right != in_effect_right) {
                v.ramp_delta_right = static_cast<float>(v.volume_right - in_effect_right) * inv_unit * ramp_step;
                delta_right = v.ramp_delta_right;
                ramp = ramp_frames;
            }
        }
        bool ended_by_ramp = false;
        if (ramp > 0) {
            v.ramp_frames_left = ramp;
            if (n > ramp) {
                // The ramp ends before the boundary and before the end of the range.
                n = ramp;
                hit = false;
                ended_by_ramp = true;
            }
        }

        const float gain_left = static_cast<float>(v.volume_left) * inv_unit;
        const float gain_right = static_cast<float>(v.volume_right) * inv_unit;
        float current_left = (static_cast<float>(v.current_left) * inv256) * inv_unit;
        float current_right = (static_cast<float>(v.current_right) * inv256) * inv_unit;

        uint64_t step = (static_cast<uint64_t>(v.step_int) << 32) | v.step_frac;
        if (!forward) step = ~step + 1;
        Cursor c{sample.data, sample.data != nullptr ? static_cast<uint64_t>(sample.length) + 8 : 0, p, step};
        const bool fast = pass_in_buffer(c, n, forward);
        if (ramp > 0 && v.ramp_length > 0) {
            // A voice that sets its own ramp length (FT2 playback, whose ramps may last a tick) ramps directly.
            if (fast)
                mix_direct_ramp<false>(c, cursor, n, current_left, current_right, delta_left, delta_right);
            else
                mix_direct_ramp<true>(c, cursor, n, current_left, current_right, delta_left, delta_right);
            v.current_left = static_cast<uint32_t>(nearest_integer(static_cast<double>(current_left) * unit * 256.0));
            v.current_right = static_cast<uint32_t>(nearest_integer(static_cast<double>(current_right) * unit * 256.0));
        } else if (ramp > 0) {
            if (fast)
                mix_ramp<false>(c, cursor, n, current_left, current_right, delta_left, delta_right);
            else
                mix_ramp<true>(c, cursor, n, current_left, current_right, delta_left, delta_right);
            v.current_left = static_cast<uint32_t>(nearest_integer(static_cast<double>(current_left) * unit * 256.0));
            v.current_right = static_cast<uint32_t>(nearest_integer(static_cast<double>(current_right) * unit * 256.0));
        } else if (gain_left == 0.0f && gain_right == 0.0f && current_left == 0.0f && current_right == 0.0f) {
            // A silent voice adds only zeros, which leave every sum as it was (the buffer never holds -0.0):
            // just move the position.
            c.p = advance(c.p, n, c.step);
        } else {
            if (fast)
                mix_constant<false>(c, cursor, n, gain_left, gain_right, current_left, current_right);
            else
                mix_constant<true>(c, cursor, n, gain_left, gain_right, current_left, current_right);
        }
        store_position(v, c.p);
        cursor += 2 * static_cast<int64_t>(n);
        remaining -= n;
        empty_passes = n == 0 ? empty_passes + 1 : 0;
        if (empty_passes > max_empty_passes) {
            silence(v);
            break;
        }

        if (ramp > 0) {
            v.ramp_frames_left -= n;
            if (v.ramp_frames_left == 0) {
                v.ramp_delta_left = 0.0f;
                v.ramp_delta_right = 0.0f;
                v.current_left = static_cast<uint32_t>(v.volume_left) * 256u;
                v.current_right = static_cast<uint32_t>(v.volume_right) * 256u;
            }
            if (ended_by_ramp) continue;
        }
        if (!hit) break;

        switch (sample.loop_mode) {
            case LOOP_FORWARD: {
                const uint32_t length = sample.loop_length;
                if (length == 0) {
                    silence(v);
                    break;
                }
                // Subtract the loop length at least once, until the position is below the loop end.
                uint32_t position = v.position - length;
                if (position >= loop_end) position -= ((position - loop_end) / length + 1) * length;
                v.position = position;
                break;
            }
            case LOOP_PING_PONG:
                if (!mirror_ping_pong(v, loop_start, loop_end)) silence(v);
                break;
            default: silence(v); break;
        }
    }
}

}  // namespace

void mix_voices(Playback& playback, float* destination, int32_t frames) {
    if (frames <= 0 || destination == nullptr) return;
    const int32_t ramp_frames = playback.ramp_frames;
    const float ramp_step = playback.ramp_step;
    const bool intro_unit = playback.volume_unit <= 0 || playback.volume_unit == intro_volume_unit;
    const double unit = intro_unit ? intro_volume_unit : playback.volume_unit;
    const float inv_unit = intro_unit ? inv255 : static_cast<float>(1.0 / playback.volume_unit);
    for (Voice& v : playback.voices) {
        if (v.sample != nullptr) mix_voice(v, destination, frames, ramp_frames, ramp_step, unit, inv_unit);
    }
}

}  // namespace qxm
