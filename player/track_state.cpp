// What the row tick and the later ticks both do to a track: find its sound, restart an instrument, apply
// the row part of a volume-column byte. The sequencer and the tick effects call these; they call neither.
// SPDX-License-Identifier: Zlib
#include <cstdint>

#include "player/player.h"
#include "player/sequencer_cells.h"
#include "player/track.h"
#include "player/xm_format.h"

namespace qxm {

using namespace sequencer_detail;

// Track operations that work on TrackChannel fields and leave the voice alone: changes to volume
// or panning also raise update bits, which apply_to_voice transfers at the end of the tick. Sound
// lookup starts from the shared empty records and replaces them only as far as the instrument and
// slot exist, so callers can dereference both results.
TrackSound resolve_track_sound(const Song* song, const TrackChannel* track) {
    TrackSound sound = {&empty_instrument, &empty_sample};
    if (song->instruments == nullptr || track->instrument >= song->instrument_count) return sound;
    sound.instrument = &song->instruments[track->instrument];
    if (track->note < NOTE_MAP_SIZE) {
        const uint8_t slot = sound.instrument->note_map[track->note];
        if (slot < MAX_SAMPLES_PER_INSTRUMENT && sound.instrument->samples[slot] != nullptr)
            sound.sample = sound.instrument->samples[slot];
    }
    return sound;
}

void restart_instrument(TrackChannel* track, const Sample* sample) {
    track->volume = sample->volume;
    track->panning = sample->panning;
    track->vol_env_value = 64;
    track->vol_env_point = 0;
    track->vol_env_tick = 0;
    track->vol_env_step = 0;
    track->vol_env_done = 0;
    // 32 is neutral: apply_to_voice scales by pan_env_value - 32, so the sample's own panning
    // passes unchanged.
    track->pan_env_value = 32;
    track->pan_env_point = 0;
    track->pan_env_tick = 0;
    track->pan_env_step = 0;
    track->pan_env_done = 0;
    track->key_off = 0;
    track->fadeout = 65536;
    track->autovib_sweep = 0;
    track->autovib_pos = 0;
    // A waveform nibble of 4 or more keeps its phase across notes: 0x04 preserves vibrato_pos but
    // still resets tremolo_pos.
    if ((track->wave_control & 0x0F) < 4) track->vibrato_pos = 0;
    if ((track->wave_control >> 4) < 4) track->tremolo_pos = 0;
    track->tremor_count = 0;
    track->update |= UPDATE_VOLUME | UPDATE_PANNING;
}

void apply_volume_column(TrackChannel* track, uint8_t volume_byte) {
    const int32_t y = volume_byte & 0x0F;
    switch (volume_byte >> 4) {
        case VOL_SET_FIRST:
        case VOL_SET_FIRST + 1:
        case VOL_SET_FIRST + 2:
        case VOL_SET_FIRST + 3:
        case VOL_SET_LAST:
            // High nibble 5 also covers 0x51..0x5F, which set nothing; 0x50 gives 64.
            if (volume_byte <= VOL_SET_MAX) {
                track->volume = volume_byte - VOL_SET_BASE;
                track->update |= UPDATE_VOLUME;
            }
            break;
        case VOL_SLIDE_DOWN:
        case VOL_FINE_DOWN:
            track->volume = limit_to(track->volume - y, 0, INT32_MAX);
            track->update |= UPDATE_VOLUME;
            break;
        case VOL_SLIDE_UP:
        case VOL_FINE_UP:
            track->volume = limit_to(track->volume + y, INT32_MIN, 64);
            track->update |= UPDATE_VOLUME;
            break;
        case VOL_VIBRATO_SPEED: track->vibrato_speed = (uint8_t)y; break;
        case VOL_VIBRATO: track->vibrato_depth = (uint8_t)y; break;
        case VOL_PANNING:
            // Reaches 0..240 in steps of 16, so 0xCF stops short of full right.
            track->panning = y * 16;
            track->update |= UPDATE_PANNING;
            break;
        case VOL_PAN_SLIDE_LEFT:
            track->panning -= y;
            track->update |= UPDATE_PANNING;
            break;
        case VOL_PAN_SLIDE_RIGHT:
            track->panning += y;
            track->update |= UPDATE_PANNING;
            break;
        case VOL_TONE_PORTA:
            // Zero keeps the earlier speed. With y = 2 the speed is 32, and tone_porta_step then
            // moves 128 period units, two semitones on the linear scale.
            if (y) track->porta_speed = (uint8_t)(y * 16);
            track->porta_target = track->note_period;
            // Without TRIGGER, apply_to_voice starts no new note, so the sounding sample continues
            // while its period slides to the target. A caller must therefore raise TRIGGER before
            // this call, not after.
            track->update &= (uint8_t)~TRIGGER;
            break;
        default: break;
    }
}

}  // namespace qxm
