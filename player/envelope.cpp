// Instrument envelopes with sustain and loop, the envelope-position effect, fade-out and auto-vibrato.
// SPDX-License-Identifier: Zlib
#include <cstdint>

#include "player/pitch_tables.h"
#include "player/track.h"
#include "player/xm_format.h"

namespace qxm {

namespace {


// An XM instrument describes at most ENVELOPE_POINTS points per envelope; larger counts read as that many.
int32_t point_count(uint8_t count) { return count > ENVELOPE_POINTS ? static_cast<int32_t>(ENVELOPE_POINTS) : count; }

// Increment per tick from point a to point b, 16.16. A segment whose x does not increase has no slope:
// the envelope then holds point a's value.
int32_t segment_step(const EnvelopePoint& a, const EnvelopePoint& b) {
    const int32_t dx = (int32_t)b.x - (int32_t)a.x;
    if (dx <= 0) return 0;
    const int64_t dy = ((int64_t)b.y - (int64_t)a.y) * 65536;
    return (int32_t)(uint32_t)(dy / dx);
}

// Point values are 16-bit; 16.16 arithmetic wraps in 32 bits the way the running value is stored.
int32_t fixed_of(uint16_t y) { return (int32_t)((uint32_t)y << 16); }

// The integer part of a 16.16 value, taken as a signed 16-bit number.
int32_t integer_part(int32_t fixed) { return (int16_t)(uint16_t)((uint32_t)fixed >> 16); }

}  // namespace

EnvelopeShape volume_envelope(const Instrument* instrument) {
    return {instrument->vol_points,   point_count(instrument->vol_point_count),
            instrument->vol_sustain,  instrument->vol_loop_start,
            instrument->vol_loop_end, instrument->vol_env_flags};
}

EnvelopeShape panning_envelope(const Instrument* instrument) {
    return {instrument->pan_points,   point_count(instrument->pan_point_count),
            instrument->pan_sustain,  instrument->pan_loop_start,
            instrument->pan_loop_end, instrument->pan_env_flags};
}

EnvelopeState volume_envelope_state(TrackChannel* track) {
    return {&track->vol_env_tick,  &track->vol_env_point, &track->vol_env_fixed,
            &track->vol_env_value, &track->vol_env_step,  &track->vol_env_done};
}

EnvelopeState panning_envelope_state(TrackChannel* track) {
    return {&track->pan_env_tick,  &track->pan_env_point, &track->pan_env_fixed,
            &track->pan_env_value, &track->pan_env_step,  &track->pan_env_done};
}

void step_envelope(TrackChannel* track, const EnvelopeShape& shape, const EnvelopeState& state, uint8_t update_bit) {
    const EnvelopePoint* p = shape.points;
    const int32_t n = shape.count;
    int32_t i = *state.point;
    int32_t t = *state.tick;
    if (i >= 0 && i < n) {
        if (t == p[i].x) {
            // A loop whose start point does not exist is not taken.
            if ((shape.flags & ENVELOPE_LOOP) && i == shape.loop_end && shape.loop_start < n) {
                i = shape.loop_start;
                t = p[i].x;
            }
            if (i == n - 1) {
                *state.point = i;
                *state.tick = t;
                *state.value = p[i].y;
                *state.done = 1;
                track->update |= update_bit;
                return;
            }
            if ((shape.flags & ENVELOPE_SUSTAIN) && i == shape.sustain && !track->key_off) {
                *state.point = i;
                *state.tick = t;
                *state.value = p[i].y;
                track->update |= update_bit;
                return;
            }
            *state.step = segment_step(p[i], p[i + 1]);
            *state.fixed = fixed_of(p[i].y);
            i += 1;
        } else {
            *state.fixed = (int32_t)((uint32_t)*state.fixed + (uint32_t)*state.step);
        }
    }
    *state.value = integer_part(*state.fixed);
    *state.point = i;
    // The counter stops at its top instead of wrapping (only an envelope stuck on a
    // non-increasing segment counts that far).
    *state.tick = t < INT32_MAX ? t + 1 : t;
    track->update |= update_bit;
}

void set_envelope_position(TrackChannel* track, const Instrument* instrument, int32_t position) {
    const EnvelopeShape shape = volume_envelope(instrument);
    const EnvelopePoint* p = shape.points;
    const int32_t n = shape.count;
    if (n < 1) return;
    int32_t j = n - 1;
    for (int32_t k = 0; k < n - 1; ++k) {
        if (position <= p[k + 1].x) {
            j = k;
            break;
        }
    }
    if (j == n - 1) {
        track->vol_env_point = n - 1;
        track->vol_env_value = p[n - 1].y;
        track->vol_env_done = 1;
        return;
    }
    track->vol_env_done = 0;
    track->vol_env_tick = position;
    track->vol_env_step = segment_step(p[j], p[j + 1]);
    const int64_t fixed = (int64_t)(position - p[j].x) * track->vol_env_step + (int64_t)p[j].y * 65536;
    track->vol_env_fixed = (int32_t)(uint32_t)(uint64_t)fixed;
    track->vol_env_point = j + 1;
    track->vol_env_value = integer_part(track->vol_env_fixed);
}

void fade_out_step(TrackChannel* track, const Instrument* instrument) {
    track->fadeout -= instrument->fadeout;
    if (track->fadeout < 0) track->fadeout = 0;
    track->update |= UPDATE_VOLUME;
}

int32_t auto_vibrato_value(int32_t type, int32_t position) {
    const int32_t pos = position & 255;
    switch (type) {
        case 0: return auto_vibrato_sine(pos);
        case 1: return pos < 128 ? 64 : -64;
        case 2: return (128 - ((pos + 128) % 256)) >> 1;
        case 3: return (128 - ((384 - pos) % 256)) >> 1;
        default:  // types above 3 have no waveform: no auto-vibrato
            return 0;
    }
}

void auto_vibrato_step(TrackChannel* track, const Instrument* instrument) {
    const int32_t sweep = instrument->vibrato_sweep;
    int32_t d = auto_vibrato_value(instrument->vibrato_type, track->autovib_pos) * instrument->vibrato_depth;
    if (sweep != 0) d = d * track->autovib_sweep / sweep;
    track->period_offset += d >> 6;
    track->autovib_sweep += 1;
    if (track->autovib_sweep > sweep) track->autovib_sweep = sweep;
    track->autovib_pos += instrument->vibrato_rate;
    if (track->autovib_pos > 255) track->autovib_pos -= 256;
    track->update |= UPDATE_FREQUENCY;
}

}  // namespace qxm
