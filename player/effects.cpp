// The sequencer's later ticks of a row: slides, portamentos, vibrato, tremolo, arpeggio, retriggers,
// note cut and delay, tremor, and the modulation steps the row tick shares.
// SPDX-License-Identifier: Zlib
#include <cstdint>

#include "player/pitch_tables.h"
#include "player/sequencer_cells.h"
#include "player/track.h"
#include "player/xm_format.h"

namespace qxm {

using namespace sequencer_detail;

namespace {

// Signed 8-bit phase step shared by vibrato and tremolo: one cycle is 64 steps, phase -32..31.
int8_t advance_phase(int8_t phase, uint8_t speed) {
    int8_t next = (int8_t)(uint8_t)(phase + speed);
    // The cast keeps the sum in 8 bits, and a sum above 31 moves down a whole cycle: 28 + 8 = 36
    // becomes -28. The sign tells vibrato_offset and tremolo_step which half of the wave they are
    // in.
    if (next > 31) next = (int8_t)(next - 64);
    return next;
}

// New volume of a multi retrigger for modes 1..15 (mode 0 leaves the volume alone).
int32_t retrigger_volume(int32_t volume, int32_t mode) {
    switch (mode) {
        case 1:
        case 2:
        case 3:
        case 4:
        // Modes 1..5 subtract 1, 2, 4, 8 and 16; modes 9..13 below add the same amounts. Results
        // may leave 0..64 (mode 5 at volume 10 gives -6), so the caller limits them.
        case 5: return volume - (1 << (mode - 1));
        case 6: return (2 * volume) / 3;
        case 7: return volume >> 1;
        case 9:
        case 10:
        case 11:
        case 12:
        case 13: return volume + (1 << (mode - 9));
        case 14: return (3 * volume) / 2;
        case 15: return 2 * volume;
        default:  // 8
            return volume;
    }
}

void extended_tick_effect(const Song* song, TrackChannel* track, const NoteCell& cell, const Sample* sample) {
    const int32_t y = cell.param & 0x0F;
    switch (cell.param >> 4) {
        case E_RETRIGGER:
            // The test for 0 also guards the modulo. With y = 3 the note restarts on ticks 3, 6, 9
            // and so on.
            if (y != 0 && song->tick % y == 0) track->update |= TRIGGER | UPDATE_VOLUME | UPDATE_FREQUENCY;
            break;
        case E_NOTE_CUT:
            if (song->tick == y) {
                // Only the volume drops; the period and the trigger bit stay as they are, so a
                // later volume command can make the note audible again.
                track->volume = 0;
                track->update |= UPDATE_VOLUME;
            }
            break;
        case E_NOTE_DELAY:
            if (song->tick == y) {
                restart_instrument(track, sample);
                track->period = track->note_period;
                track->update |= UPDATE_FREQUENCY;
                // Comes after restart_instrument so that the cell's own volume column has the last
                // word.
                if (cell.volume != 0) apply_volume_column(track, cell.volume);
                track->update |= TRIGGER;
            } else {
                // On a tick other than y this drops the bits that the envelopes, fade-out and
                // volume column set earlier in process_tick. Their state has still moved on.
                track->update &= (uint8_t) ~(UPDATE_FREQUENCY | UPDATE_VOLUME | UPDATE_PANNING | TRIGGER);
            }
            break;
        default: break;
    }
}

void tick_effect(Song* song, TrackChannel* track, const NoteCell& cell, const Sample* sample) {
    const uint8_t param = cell.param;
    switch (cell.effect) {
        case FX_ARPEGGIO:
            if (param != 0) {
                // Cycles through base note, high nibble, low nibble: with param 0x47, n is 4 on
                // tick 1 and 7 on tick 2. Phase 0 sets no offset because process_tick has already
                // cleared it.
                const int32_t phase = song->tick % 3;
                if (phase != 0) {
                    const int32_t n = phase == 1 ? (param >> 4) : (param & 0x0F);
                    if (song->flags & FLAG_LINEAR_FREQUENCIES)
                        track->period_offset = 64 * n;
                    else
                        track->period_offset = amiga_period(track->real_note + n, sample->finetune) -
                                               amiga_period(track->real_note, sample->finetune);
                }
                // Set in phase 0 too, or the return to the base note would not be announced.
                track->update |= UPDATE_FREQUENCY;
            }
            break;
        case FX_PORTA_UP:
            // A smaller period is a higher pitch. The step comes from the memory rather than from
            // this cell's param, and the period stops at 56.
            track->period -= 4 * track->porta_up_memory;
            if (track->period < 56) track->period = 56;
            track->update |= UPDATE_FREQUENCY;
            break;
        case FX_PORTA_DOWN:
            track->period += 4 * track->porta_down_memory;
            track->update |= UPDATE_FREQUENCY;
            break;
        case FX_TONE_PORTA: tone_porta_step(track); break;
        case FX_VIBRATO:
            // Offset first, then advance: the tick sounds at the phase reached so far, and the new
            // phase counts from the next step.
            vibrato_offset(track);
            vibrato_advance(track);
            break;
        case FX_TONE_PORTA_VOLUME_SLIDE:
            tone_porta_step(track);
            volume_slide(track);
            break;
        case FX_VIBRATO_VOLUME_SLIDE:
            vibrato_offset(track);
            vibrato_advance(track);
            volume_slide(track);
            break;
        case FX_TREMOLO: tremolo_step(track); break;
        case FX_VOLUME_SLIDE: volume_slide(track); break;
        case FX_EXTENDED: extended_tick_effect(song, track, cell, sample); break;
        case FX_H: {
            // The high nibble slides up and wins when both are set; the low one slides down. This
            // is song state: tracks earlier in process_tick's loop have already been through
            // apply_to_voice when it changes.
            const int32_t x = song->global_volslide_memory >> 4;
            const int32_t y = song->global_volslide_memory & 0x0F;
            if (x != 0)
                song->global_volume = limit_to(song->global_volume + x, INT32_MIN, 64);
            else if (y != 0)
                song->global_volume = limit_to(song->global_volume - y, 0, INT32_MAX);
            break;
        }
        case FX_P: {
            // Same nibble rule as the volume slides, but with panning's range of 0..255.
            const int32_t x = track->panslide_memory >> 4;
            const int32_t y = track->panslide_memory & 0x0F;
            if (x != 0)
                track->panning = limit_to(track->panning + x, INT32_MIN, 255);
            else if (y != 0)
                track->panning = limit_to(track->panning - y, 0, INT32_MAX);
            track->update |= UPDATE_PANNING;
            break;
        }
        case FX_R:
            if (track->retrig_interval != 0 && song->tick % track->retrig_interval == 0) {
                if (track->retrig_mode != 0) {
                    // Limited on both sides because modes go both ways: mode 15 at volume 40 gives
                    // 80, held at 64. Mode 0 skips this and leaves the volume bit alone.
                    track->volume = limit_to(retrigger_volume(track->volume, track->retrig_mode), 0, 64);
                    track->update |= UPDATE_VOLUME;
                }
                track->update |= TRIGGER;
            }
            break;
        case FX_T: tremor_step(track); break;
        default: break;
    }
}

void volume_column_tick(TrackChannel* track, uint8_t volume_byte) {
    const int32_t y = volume_byte & 0x0F;
    switch (volume_byte >> 4) {
        case VOL_SLIDE_DOWN:
            track->volume = limit_to(track->volume - y, 0, INT32_MAX);
            track->update |= UPDATE_VOLUME;
            break;
        case VOL_SLIDE_UP:
            track->volume = limit_to(track->volume + y, INT32_MIN, 64);
            track->update |= UPDATE_VOLUME;
            break;
        case VOL_VIBRATO:
            track->vibrato_depth = (uint8_t)y;
            vibrato_offset(track);
            vibrato_advance(track);
            break;
        case VOL_PAN_SLIDE_LEFT:
            track->panning -= y;
            track->update |= UPDATE_PANNING;
            break;
        case VOL_PAN_SLIDE_RIGHT:
            track->panning += y;
            track->update |= UPDATE_PANNING;
            break;
        case VOL_TONE_PORTA: tone_porta_step(track); break;
        default: break;
    }
}

}  // namespace

int32_t waveform_value(int32_t shape, int32_t phase) {
    switch (shape) {
        case 0: return vibrato_sine(phase);
        // Magnitude only; the callers apply the sign. It climbs from 0 to 248 over phases 0..31,
        // then falls from 255 at -32 to 7 at -1, which with the sign makes a sawtooth.
        case 1: return phase >= 0 ? ((phase * 8) & 255) : 255 - ((phase * 8) & 255);
        default: return 255;
    }
}

void tone_porta_step(TrackChannel* track) {
    const int32_t step = 4 * track->porta_speed;
    if (track->period < track->porta_target) {
        track->period += step;
        // Never overshoots: period 4600, target 4608 and speed 5 would reach 4620, so it lands on
        // 4608. Once there, neither branch moves it.
        if (track->period > track->porta_target) track->period = track->porta_target;
    } else if (track->period > track->porta_target) {
        track->period -= step;
        if (track->period < track->porta_target) track->period = track->porta_target;
    }
    track->update |= UPDATE_FREQUENCY;
}

void vibrato_offset(TrackChannel* track) {
    // Vibrato waveforms by bits 0 and 1: 0 sine, 1 ramp, 2 and 3 square.
    const int32_t shape = track->wave_control & 3;
    const int32_t v = waveform_value(shape >= 2 ? 2 : shape, track->vibrato_pos);
    // Rounded down to a multiple of 4: v = 255 at depth 15 gives 119, then 116.
    const int32_t d = ((v * track->vibrato_depth) >> 5) & ~3;
    // Assigned, not added, so it replaces any offset set earlier in the tick. The running period
    // itself stays untouched.
    track->period_offset = track->vibrato_pos >= 0 ? -d : d;
    track->update |= UPDATE_FREQUENCY;
}

void vibrato_advance(TrackChannel* track) {
    track->vibrato_pos = advance_phase(track->vibrato_pos, track->vibrato_speed);
}

void tremolo_step(TrackChannel* track) {
    // Tremolo waveforms by bits 4 and 5: 0 and 3 sine, 1 ramp, 2 square.
    const int32_t bits = (track->wave_control >> 4) & 3;
    const int32_t shape = bits == 3 ? 0 : bits;
    const int32_t d = (track->tremolo_depth * waveform_value(shape, track->tremolo_pos)) >> 6;
    if (track->tremolo_pos >= 0) {
        // Trims the offset so that volume plus offset stays within 0..64: at volume 50, d = 59
        // becomes 14 here and -50 in the other half. track->volume itself does not change.
        track->volume_offset = track->volume + d > 64 ? 64 - track->volume : d;
    } else {
        track->volume_offset = -d < -track->volume ? -track->volume : -d;
    }
    track->tremolo_pos = advance_phase(track->tremolo_pos, track->tremolo_speed);
    track->update |= UPDATE_VOLUME;
}

void tremor_step(TrackChannel* track) {
    // Cancels the volume exactly while the count is in the off part. With on = 2 and off = 1,
    // counts 0 and 1 sound, 2 is silent, and the count then returns to 0.
    if (track->tremor_count >= track->tremor_on) track->volume_offset = -track->volume;
    track->tremor_count = (uint8_t)(track->tremor_count + 1);
    if (track->tremor_count >= track->tremor_on + track->tremor_off) track->tremor_count = 0;
    track->update |= UPDATE_VOLUME;
}

void volume_slide(TrackChannel* track) {
    const int32_t x = track->volslide_memory >> 4;
    const int32_t y = track->volslide_memory & 0x0F;
    // Up wins over down: 0x24 adds 2 and ignores the 4.
    if (x != 0)
        track->volume = limit_to(track->volume + x, INT32_MIN, 64);
    else if (y != 0)
        track->volume = limit_to(track->volume - y, 0, INT32_MAX);
    track->update |= UPDATE_VOLUME;
}

void process_tick(Song* song) {
    const int32_t tracks = track_count(song);
    for (int32_t c = 0; c < tracks; ++c) {
        TrackChannel* track = &song->playback.tracks[c];
        const NoteCell cell = current_cell(song, c);
        const TrackSound sound = resolve_track_sound(song, track);

        // Offsets and update bits last one tick. The steps below build them anew, so a tremolo or
        // vibrato that stops leaves nothing behind.
        track->volume_offset = 0;
        track->period_offset = 0;
        track->update = 0;

        // step_envelope sets the done flag at the last point; from then on the envelope's value is
        // simply held.
        if ((sound.instrument->vol_env_flags & ENVELOPE_ON) && !track->vol_env_done)
            step_envelope(track, volume_envelope(sound.instrument), volume_envelope_state(track), UPDATE_VOLUME);
        if ((sound.instrument->pan_env_flags & ENVELOPE_ON) && !track->pan_env_done)
            step_envelope(track, panning_envelope(sound.instrument), panning_envelope_state(track), UPDATE_PANNING);
        if (track->key_off) fade_out_step(track, sound.instrument);

        // Runs before the effect column, so both can act in one tick, the effect on the volume or
        // period the column left.
        volume_column_tick(track, cell.volume);
        tick_effect(song, track, cell, sound.sample);
        // Must follow the effects: it adds to period_offset, while arpeggio and vibrato overwrite
        // it.
        auto_vibrato_step(track, sound.instrument);
        // Last, once volume, period, offsets and update bits are final for this tick.
        apply_to_voice(track, sound.sample, song);
    }
}

}  // namespace qxm
