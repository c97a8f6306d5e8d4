// Period scales and the transfer of a track's state to its voice: note starts, volumes, panning, frequency.
// SPDX-License-Identifier: Zlib
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "player/pitch_tables.h"
#include "player/song.h"
#include "player/track.h"
#include "player/xm_format.h"

namespace qxm {

void start_voice_at(Voice* voice, uint32_t frame) {
    voice->position = frame;
    voice->position_frac = 0;
    voice->direction = DIRECTION_FORWARD;
    voice->start_offset = 0;
    voice->current_left = 0;
    voice->current_right = 0;
    voice->ramp_frames_left = 0;
}

Voice* hand_to_partner(Voice* pool, Voice* voice) {
    const ptrdiff_t slot = voice - pool;
    const int32_t partner_slot =
        slot < PARTNER_OFFSET ? (int32_t)slot + PARTNER_OFFSET : (int32_t)slot - PARTNER_OFFSET;
    Voice* partner = &pool[partner_slot];
    std::memcpy(partner, voice, sizeof(Voice));
    partner->index = partner_slot;
    voice->volume = 0;
    voice->volume_left = 0;
    voice->volume_right = 0;
    return partner;
}

int32_t linear_period(int32_t note, int32_t finetune) { return 7680 - 64 * note - finetune / 2; }

int32_t amiga_period(int32_t note, int32_t finetune) {
    const int32_t p0 = amiga_base_period(note);
    if (finetune >= 0 || note == 0)
        return p0 + (int32_t)(((int64_t)(p0 - amiga_base_period(note + 1)) * finetune) / -128);
    return p0 + (int32_t)(((int64_t)(p0 - amiga_base_period(note - 1)) * -finetune) / -128);
}

void apply_to_voice(TrackChannel* track, const Sample* sample, Song* song) {
    Voice* voice = track->voice;
    Voice* const voice_pool = song->playback.voices;
    const int32_t mix_rate = song->playback.mix_rate;
    if (voice == nullptr) return;
    uint8_t update = track->update;
    if (track->period + track->period_offset == 0) update &= (uint8_t)~UPDATE_FREQUENCY;

    if (update & TRIGGER) {
        // A sounding voice is handed to its partner to ramp out; the note starts on a fresh voice.
        const ptrdiff_t slot = voice - voice_pool;
        if (voice->sample != nullptr && slot >= 0 && slot < VOICE_COUNT) {
            Voice* partner = hand_to_partner(voice_pool, voice);
            voice->applied_volume = 0;
            track->voice = partner;
            voice = partner;
        }
        voice->sample = sample;
        if (voice->start_offset >= sample->loop_start + sample->loop_length) voice->start_offset = 0;
        start_voice_at(voice, voice->start_offset);
    }

    // Panning 0 is full left, 255 full right: the left side takes the (255 - panning) share.
    if (update & UPDATE_VOLUME) {
        const int64_t product = (int64_t)(track->volume + track->volume_offset) * track->vol_env_value *
                                track->fadeout * song->global_volume * 255;
        int64_t v = product / ((int64_t)1 << 35);
        // The voice's range; only volumes far above 64 (Cxx above 0x80) or envelope values far
        // above 64 reach beyond it.
        if (v < 0) v = 0;
        if (v > 255) v = 255;
        voice->volume = (int32_t)v;
        voice->applied_volume = (int32_t)v;
        voice->volume_left = (255 - voice->panning) * voice->volume / 255;
        voice->volume_right = voice->panning * voice->volume / 255;
    }

    if (update & UPDATE_PANNING) {
        const int32_t distance = track->panning >= 128 ? track->panning - 128 : 128 - track->panning;
        int32_t p = track->panning + ((128 - distance) / 32) * (track->pan_env_value - 32);
        if (p < 0) p = 0;
        if (p > 255) p = 255;
        voice->panning = p;
        voice->applied_panning = p;
        voice->volume_left = (255 - p) * voice->volume / 255;
        voice->volume_right = voice->volume * p / 255;
    }

    if ((update & UPDATE_FREQUENCY) && mix_rate > 0) {
        int32_t f;
        if (song->flags & FLAG_LINEAR_FREQUENCIES) {
            f = linear_frequency(4608 - track->period + track->period_offset);
        } else {
            f = 14317056 / (track->period + track->period_offset);
        }
        voice->frequency = f;
        // Steps of 256 frames and more (a tiny Amiga period) are fine: the mixer works in 64 bits.
        const int64_t g = f < 100 ? 100 : f;
        voice->step_int = (uint32_t)(g / mix_rate);
        voice->step_frac = (uint32_t)(((uint64_t)(g % mix_rate) << 32) / (uint64_t)mix_rate);
    }

    // The playing sample starts again from its first frame, so it plays forward again even when a
    // ping-pong loop had turned it backward (backward from frame 0 it would run out of the sample).
    if (update & RESTART) {
        voice->position = 0;
        voice->position_frac = 0;
        voice->start_offset = 0;
        voice->direction = DIRECTION_FORWARD;
    }
}

}  // namespace qxm
