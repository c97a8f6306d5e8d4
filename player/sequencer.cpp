// The sequencer's row tick: song position, note and instrument starts, volume column and row-tick effects.
// SPDX-License-Identifier: Zlib
#include <cstdint>

#include "player/playback.h"
#include "player/player.h"
#include "player/sequencer_cells.h"
#include "player/track.h"
#include "player/xm_format.h"

namespace qxm {

using namespace sequencer_detail;


namespace {

// The flags a note delay withdraws together. RESTART is not among them, so clearing this mask
// leaves that bit as it was.
enum : uint8_t { UPDATE_BITS_0_TO_3 = UPDATE_FREQUENCY | UPDATE_VOLUME | UPDATE_PANNING | TRIGGER };

// Values a note delay puts back: the track as it stood before the row's cell was read.
struct SavedTrack {
    int32_t period;
    int32_t volume;
    int32_t panning;
};

// Runs after the note, volume column and envelopes of the row and before apply_to_voice, so what
// it changes takes effect in the same tick. For the fine slides a y of 0 repeats the remembered
// amount.
void extended_row_effect(Song* song, TrackChannel* track, uint8_t x, uint8_t y, const Sample* sample,
                         const SavedTrack& saved) {
    switch (x) {
        case E_FINE_PORTA_UP:
            if (y) track->fine_porta_up_memory = y;
            // A lower period is a higher pitch. E13 takes 12 off the period. No flag is needed,
            // since process_row has already set UPDATE_FREQUENCY for the row.
            track->period -= 4 * track->fine_porta_up_memory;
            break;
        case E_FINE_PORTA_DOWN:
            if (y) track->fine_porta_down_memory = y;
            track->period += 4 * track->fine_porta_down_memory;
            break;
        // The low four bits hold the vibrato waveform and the high four the tremolo waveform, so
        // each effect must keep the other's half.
        case E_VIBRATO_WAVEFORM: track->wave_control = (uint8_t)((track->wave_control & 0xF0) | y); break;
        case E_FINETUNE:  // taken with the note beside it (note_finetune); the sample is never written
            break;
        case E_PATTERN_LOOP:
            if (y == 0) {
                track->loop_row = song->row;
            } else {
                // A count of 0 means no loop is running, so y is loaded. With E62 the count goes
                // 2, 1, 0 and the first two visits jump back: the section plays three times. Only
                // next_row is set, so the order stays the same unless another track changes it.
                track->loop_count = track->loop_count == 0 ? y : track->loop_count - 1;
                if (track->loop_count != 0) song->next_row = track->loop_row;
            }
            break;
        case E_TREMOLO_WAVEFORM: track->wave_control = (uint8_t)((track->wave_control & 0x0F) | (y << 4)); break;
        case E_PANNING:
            // Spreads 0..15 over 0..240.
            track->panning = y * 16;
            track->update |= UPDATE_PANNING;
            break;
        case E_FINE_VOLUME_UP:
            if (y) track->fine_volslide_memory = y;
            // Only the upper end is limited here, and only the lower end in the slide down: volume
            // 60 with y = 8 gives 64, volume 3 less 5 gives 0.
            track->volume = limit_to(track->volume + track->fine_volslide_memory, INT32_MIN, 64);
            track->update |= UPDATE_VOLUME;
            break;
        case E_FINE_VOLUME_DOWN:
            if (y) track->fine_volslide_memory = y;
            track->volume = limit_to(track->volume - track->fine_volslide_memory, 0, INT32_MAX);
            track->update |= UPDATE_VOLUME;
            break;
        case E_NOTE_DELAY:
            // By now the row has already set up its note, so the delay takes back the audible
            // part: flags, period, volume and panning. The track's note_period and instrument keep
            // what the row gave them.
            track->update &= (uint8_t)~UPDATE_BITS_0_TO_3;
            track->period = saved.period;
            track->volume = saved.volume;
            track->panning = saved.panning;
            break;
        // sequencer_tick adds this to the speed: at speed 6, E_PATTERN_DELAY with y = 2 gives 12
        // extra ticks, 18 for the row. When several tracks set a delay, the last one counts.
        case E_PATTERN_DELAY: song->pattern_delay = y * song->speed; break;
        default:  // E0y, E3y, E9y, ECy, EFy: nothing on the row tick
            break;
    }
}

// Tracks are handled in index order and share the song's next_row, next_order, speed and tempo, so
// a later track overrides an earlier one. The flag jumped is shared by all tracks of the row, so a
// pattern break knows that a position jump came before it.
void row_effect(Song* song, TrackChannel* track, const NoteCell& cell, const TrackSound& sound, const SavedTrack& saved,
                bool* jumped) {
    const uint8_t param = cell.param;
    const uint8_t x = param >> 4;
    const uint8_t y = param & 0x0F;
    switch (cell.effect) {
        case FX_PORTA_UP:
            if (param) track->porta_up_memory = param;
            break;
        case FX_PORTA_DOWN:
            if (param) track->porta_down_memory = param;
            break;
        case FX_TONE_PORTA:
            if (param) track->porta_speed = param;
            // The row's note becomes the slide's target only. Dropping both flags keeps the
            // current sample running at its current pitch on this tick.
            track->porta_target = track->note_period;
            track->update &= (uint8_t) ~(UPDATE_FREQUENCY | TRIGGER);
            break;
        case FX_VIBRATO:
            // Speed and depth are remembered separately, so parameter 0x40 changes the speed to 4
            // and keeps the depth.
            if (x) track->vibrato_speed = x;
            if (y) track->vibrato_depth = y;
            vibrato_offset(track);
            break;
        case FX_TONE_PORTA_VOLUME_SLIDE:
            track->porta_target = track->note_period;
            if (param) track->volslide_memory = param;
            track->update &= (uint8_t) ~(UPDATE_FREQUENCY | TRIGGER);
            break;
        case FX_VIBRATO_VOLUME_SLIDE:
            if (param) track->volslide_memory = param;
            vibrato_offset(track);
            break;
        case FX_TREMOLO:
            if (x) track->tremolo_speed = x;
            if (y) track->tremolo_depth = y;
            break;
        case FX_PANNING:
            track->panning = param;
            track->update |= UPDATE_PANNING;
            break;
        case FX_SAMPLE_OFFSET: {
            if (param) track->offset_memory = param;
            const uint32_t offset = (uint32_t)track->offset_memory * 256u;
            // An offset at or past the loop's end has no sample data to play. With a loop end of
            // 4096, parameter 0x0F starts at 3840, while 0x10 gives 4096, which drops the trigger
            // and asks for RESTART instead.
            const uint32_t loop_end = sound.sample->loop_start + sound.sample->loop_length;
            if (offset < loop_end) {
                if (track->voice) track->voice->start_offset = offset;
            } else {
                track->update &= (uint8_t)~TRIGGER;
                track->update |= RESTART;
            }
            break;
        }
        case FX_VOLUME_SLIDE:
            if (param) track->volslide_memory = param;
            break;
        case FX_POSITION_JUMP:
            // Also discards a row chosen by a break on an earlier track. A break on a later track
            // can still choose the row, but not the order.
            song->next_row = 0;
            song->next_order = param >= order_limit(song) ? 0 : param;
            *jumped = true;
            break;
        case FX_SET_VOLUME:
            track->volume = param;
            track->update |= UPDATE_VOLUME;
            break;
        case FX_PATTERN_BREAK:
            // The parameter is read as two decimal digits: 0x32 means row 32. Digits above 9 are
            // still added up, so 0x3F gives 45, and results above 63 go to row 0.
            song->next_row = 10 * x + y;
            if (song->next_row > 63) song->next_row = 0;
            if (!*jumped) song->next_order = song->order_pos + 1;
            // Running off the table here leads to order 0, whereas the normal end of a pattern in
            // sequencer_tick goes to restart_position.
            if (song->next_order >= order_limit(song)) song->next_order = 0;
            break;
        case FX_EXTENDED: extended_row_effect(song, track, x, y, sound.sample, saved); break;
        case FX_SPEED_TEMPO:
            // Values 0 to 31 are ticks per row, 32 and up a tempo. Speed 0 still gives one tick
            // per row, because sequencer_tick counts the tick before comparing.
            if (param < 32)
                song->speed = param;
            else
                set_tempo(song, param);
            break;
        case FX_G:
            song->global_volume = param > 64 ? 64 : param;
            track->update |= UPDATE_VOLUME;
            break;
        case FX_H:
            if (param) song->global_volslide_memory = param;
            break;
        case FX_L:
            if (sound.instrument->vol_env_flags & ENVELOPE_ON) set_envelope_position(track, sound.instrument, param);
            break;
        case FX_P:
            if (param) {
                track->panslide_memory = param;
                track->update |= UPDATE_PANNING;
            }
            break;
        case FX_R:
            if (param) {
                track->retrig_mode = x;
                track->retrig_interval = y;
            }
            break;
        case FX_T:
            if (param) {
                // Stored one higher than the digits: parameter 0x23 gives 3 and 4. A zero
                // parameter keeps both values, and tremor_step runs either way.
                track->tremor_on = (uint8_t)(x + 1);
                track->tremor_off = (uint8_t)(y + 1);
            }
            tremor_step(track);
            break;
        case FX_X:
            // These slides move the period by y itself, a quarter of the step E1y and E2y take.
            // Other values of x do nothing here.
            if (x == X_FINE_PORTA_UP) {
                if (y) track->xfine_up_memory = y;
                track->period -= track->xfine_up_memory;
            } else if (x == X_FINE_PORTA_DOWN) {
                if (y) track->xfine_down_memory = y;
                track->period += track->xfine_down_memory;
            }
            break;
        default:  // 0 (arpeggio), K (taken in the key-off step) and the unused numbers
            break;
    }
}

// Channel mutes after the tick: a muted track's voice and its partner get target volume 0 (the mixer
// ramps them down and moves them on silently); a restored track gets its volume back.
void apply_mutes(Song* song) {
    Playback& p = song->playback;
    const uint32_t muted = p.muted_tracks;
    const uint32_t restored = p.restored_tracks;
    const int32_t tracks = track_count(song);
    for (int32_t c = 0; c < tracks; ++c) {
        const uint32_t bit = 1u << c;
        TrackChannel& track = p.tracks[c];
        // Muting wins when a track has both bits set. The zeroing is repeated on every tick while
        // the bit stays set, so it overrides volumes the tick itself has just written.
        if (muted & bit) {
            p.voices[c].volume_left = 0;
            p.voices[c].volume_right = 0;
            p.voices[c + PARTNER_OFFSET].volume_left = 0;
            p.voices[c + PARTNER_OFFSET].volume_right = 0;
        } else if ((restored & bit) && track.voice != nullptr) {
            // The tick has already applied its own flags. Passing UPDATE_VOLUME alone brings back
            // the volume without repeating a trigger, and the saved flags are then put back.
            const uint8_t update = track.update;
            track.update = UPDATE_VOLUME;
            apply_to_voice(&track, track.voice->sample, song);
            track.update = update;
        }
    }
    // A restore is a single request, so it is used up here; muted_tracks stays until its owner
    // changes it.
    p.restored_tracks = 0;
}

// The finetune a note on this row plays with: E5y beside it gives (y - 8) * 16, otherwise the sample's.
int32_t note_finetune(const NoteCell& cell, const Sample* sample) {
    // With the centre at 8, E50 gives -128, E58 gives 0 and E5F gives 112, for this note only.
    if (cell.effect == FX_EXTENDED && (cell.param >> 4) == E_FINETUNE)
        return ((cell.param & 0x0F) - E5_FINETUNE_CENTRE) * E5_FINETUNE_STEP;
    return sample->finetune;
}

}  // namespace

void set_tempo(Song* song, int32_t bpm) {
    // The value is stored as given; only the calculation below uses the limited one.
    song->bpm = bpm;
    // Evaluated in double precision with the single-precision constants 0.4 and 0.001; at 44100 Hz
    // this is floor(110250 / bpm) for bpm 32..255. A bpm below 1 (a file's default) computes as 1.
    const int32_t rate_bpm = bpm < 1 ? 1 : bpm;
    // At 125 bpm and 44100 Hz this comes to 882 frames per tick. The size is tested before the
    // cast, as converting a double too large for int32_t is undefined, and the result is kept at 1
    // or more so that a tick has a length.
    const double frames = 1000.0 / ((double)rate_bpm * (double)0.4f) * (double)song->playback.mix_rate * (double)0.001f;
    int32_t frames_per_tick = frames >= 2147483647.0 ? INT32_MAX : (int32_t)frames;
    song->samples_per_tick = frames_per_tick < 1 ? 1 : frames_per_tick;
}

void process_row(Song* song) {
    // -1 means that no track has chosen a position. sequencer_tick must have taken over the old
    // values before this reset, and it tests for -1 afterwards.
    song->next_row = -1;
    song->next_order = -1;
    bool jumped = false;
    const bool linear = (song->flags & FLAG_LINEAR_FREQUENCIES) != 0;
    const int32_t tracks = track_count(song);
    for (int32_t c = 0; c < tracks; ++c) {
        TrackChannel* track = &song->playback.tracks[c];
        const NoteCell cell = current_cell(song, c);
        const bool has_note = cell.note != 0 && cell.note != NOTE_KEY_OFF;
        // On such a row the note is only a slide target, so the track keeps its instrument, note
        // and current period.
        const bool porta_row = cell.effect == FX_TONE_PORTA || cell.effect == FX_TONE_PORTA_VOLUME_SLIDE ||
                               (cell.volume >> 4) == VOL_TONE_PORTA;

        if (cell.instrument != 0 && !porta_row) track->instrument = (uint8_t)(cell.instrument - 1);
        if (has_note && !porta_row) track->note = (uint8_t)(cell.note - 1);
        const TrackSound sound = resolve_track_sound(song, track);
        // Must be taken before the row touches these three fields, because a note delay returns to
        // them.
        const SavedTrack saved = {track->period, track->volume, track->panning};

        // A tremolo that ends leaves the volume at the level it last gave.
        if (track->last_effect == FX_TREMOLO && cell.effect != FX_TREMOLO) track->volume += track->volume_offset;
        track->volume_offset = 0;
        // Flags gather from here to the end of the loop body, where apply_to_voice receives them.
        track->update = 0;
        track->last_effect = cell.effect;

        if (has_note) {
            // Uses the cell's note and not track->note, which a portamento row leaves unchanged.
            // Note 49 with a relative note of 12 gives 60.
            track->real_note = (uint8_t)(cell.note - 1 + sound.sample->relative_note);
            const int32_t finetune = note_finetune(cell, sound.sample);
            track->note_period =
                linear ? linear_period(track->real_note, finetune) : amiga_period(track->real_note, finetune);
            if (!porta_row) track->period = track->note_period;
            // Set on portamento rows too; row_effect removes it again for the two tone portamento
            // effects.
            track->update = TRIGGER;
        }
        track->period_offset = 0;
        track->update |= UPDATE_FREQUENCY | UPDATE_VOLUME;

        // An instrument number acts even without a note. The volume column follows, so its value
        // is applied on top of the restart.
        if (cell.instrument != 0) restart_instrument(track, sound.sample);
        if (cell.volume != 0) apply_volume_column(track, cell.volume);
        // Comes after the instrument restart, so a key-off on a row with an instrument number is
        // in force for the envelope and fade steps below.
        if (cell.note == NOTE_KEY_OFF || cell.effect == FX_K) track->key_off = 1;

        if (sound.instrument->vol_env_flags & ENVELOPE_ON) {
            if (!track->vol_env_done)
                step_envelope(track, volume_envelope(sound.instrument), volume_envelope_state(track), UPDATE_VOLUME);
        } else if (track->key_off) {
            // Without a volume envelope there is no release to play, so a key-off takes the level
            // straight to 0.
            track->vol_env_value = 0;
        }
        if ((sound.instrument->pan_env_flags & ENVELOPE_ON) && !track->pan_env_done)
            step_envelope(track, panning_envelope(sound.instrument), panning_envelope_state(track), UPDATE_PANNING);
        if (track->key_off) fade_out_step(track, sound.instrument);

        row_effect(song, track, cell, sound, saved, &jumped);
        auto_vibrato_step(track, sound.instrument);
        // Has to be last: it passes on the period, volume, panning and flags that all the steps
        // above have settled.
        apply_to_voice(track, sound.sample, song);
    }
}

// Plays one tick and advances the counter. Tick 0 moves to the position chosen during the previous
// row, processes the row and picks the following position; the other ticks go to process_tick.
void sequencer_tick(Song* song) {
    if (song == nullptr) return;
    if (song->tick != 0) {
        process_tick(song);
    } else {
        // The move is made only now, so order_pos and row name the sounding row through all its
        // ticks. A value of -1 leaves that part of the position alone.
        if (song->next_order >= 0) song->order_pos = song->next_order;
        if (song->next_row >= 0) song->row = song->next_row;
        // Keep the position inside the order table and the pattern: an order index outside the
        // played part of the table goes to order 0, a row beyond the pattern's end to row 0.
        const int32_t limit = order_limit(song);
        if (song->order_pos < 0 || song->order_pos >= limit) song->order_pos = 0;
        if (song->row < 0 || song->row >= pattern_rows(song, song->order_pos)) song->row = 0;

        process_row(song);
        // Reports the row just processed, before the following position is worked out.
        if (song->row_trace) song->row_trace(song->row_trace_user, song->frame_position, song->order_pos, song->row);

        // No track chose a row, so play goes on to the next one. Jumps and breaks set next_row
        // along with next_order, so testing the row is enough. With 10 orders, the last row of
        // order 9 leads to restart_position, or to 0 if that lies outside the table.
        if (song->next_row == -1) {
            song->next_row = song->row + 1;
            if (song->next_row >= pattern_rows(song, song->order_pos)) {
                song->next_order = song->order_pos + 1;
                if (song->next_order >= limit) {
                    const int32_t restart = song->restart_position;
                    song->next_order = (restart >= 0 && restart < limit) ? restart : 0;
                }
                song->next_row = 0;
            }
        }
    }
    song->tick += 1;
    // At speed 6 the ticks run 0 to 5. Testing with >= also ends the row if the speed has dropped
    // below the counter, and the delay is cleared so it lengthens one row only.
    if (song->tick >= song->speed + song->pattern_delay) {
        song->pattern_delay = 0;
        song->tick = 0;
    }
    // Follows all voice updates of the tick, otherwise they would overwrite the muted volumes.
    if ((song->playback.muted_tracks | song->playback.restored_tracks) != 0) apply_mutes(song);
}

}  // namespace qxm
