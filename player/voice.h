// Mixer voices: the 64 channels that play samples into the float mix buffer.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

#include "player/song_records.h"

namespace qxm {

enum { VOICE_COUNT = 64, PARTNER_OFFSET = 32 };

// One mixer channel. The sequencer (apply_to_voice) sets targets; the mixer moves position and ramp state.
struct Voice {
    int32_t index;            // number in the song's voice pool
    int32_t applied_volume;   // copy of volume; not read by the player
    int32_t frequency;        // Hz as last computed; not read by the player
    int32_t applied_panning;  // copy of panning; not read by the player
    int32_t volume;           // 0..255
    int32_t panning;          // 0..255
    uint32_t start_offset;    // frame at which the next triggered note starts
    const Sample* sample;     // null = silent
    int32_t volume_left;      // target 0..255
    int32_t volume_right;
    uint32_t position;       // whole frames into sample->data
    uint32_t position_frac;  // units of 2^-32
    uint32_t step_frac;      // 32.32 step together with step_int
    uint32_t step_int;
    int32_t direction;  // DIRECTION_FORWARD or DIRECTION_BACKWARD (player/xm_format.h)
    int32_t ramp_target_left;
    int32_t ramp_target_right;
    uint32_t current_left;  // volume in effect, x256
    uint32_t current_right;
    float ramp_delta_left;  // gain change per output frame
    float ramp_delta_right;
    int32_t ramp_frames_left;  // 0 = no ramp
    int32_t ramp_length;       // output frames of a ramp that starts now; 0 = the playback's ramp_frames, each
                               // frame's gain one addition after the last; above 0 the gains of a direct ramp
                               // (MixDirectRampRun)
};

struct Playback;

// Adds frames stereo frames of every active voice of playback into destination (left, right floats), with
// playback's ramp_frames and ramp_step.
void mix_voices(Playback& playback, float* destination, int32_t frames);

// Starts voice's sample (set by the caller) at whole frame frame, playing forward, from silence: the gains in
// effect are 0, so the mix ramps them in to the voice's targets. Clears the start offset for the next note.
void start_voice_at(Voice* voice, uint32_t frame);

// Makes room for a note on a voice that still sounds: its partner slot (PARTNER_OFFSET away in pool) becomes
// a copy of it under its own index, for the note to go on there, and voice stays with its volumes 0 to ramp
// out. Returns the partner. voice must be one of pool's VOICE_COUNT voices.
Voice* hand_to_partner(Voice* pool, Voice* voice);

}  // namespace qxm
