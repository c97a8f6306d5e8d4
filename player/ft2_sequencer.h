// FT2 playback: a sequencer that plays the song model the way FastTracker 2 does, driving the shared voices.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/song.h"

namespace qxm {

struct Ft2Sequencer;

// Allocates the FT2 sequencer's state for song (zero-filled; null when out of memory). It belongs in
// song->playback.sequencer_state while FT2 playback is chosen; ft2_release frees it.
Ft2Sequencer* ft2_create();
void ft2_release(Ft2Sequencer* sequencer);

// The song's tick_handler for FT2 playback: one tick of the whole song. The state comes from
// song->playback.sequencer_state. A tick after playback_prepare (which leaves song->next_order at -1) starts
// the song afresh from song->order_pos and song->row; every later tick keeps next_order at 0 or above.
// Voices: track c plays on voice c or its partner c + PARTNER_OFFSET, as in the intro's playback, with
// volumes in FT2_VOLUME_UNIT.
void ft2_tick(Song* song);

// What the C interface shows of one channel in FT2 playback.
struct Ft2ChannelView {
    const Voice* voice;  // the voice the channel's note plays on; null before the channel's first tick
    int32_t note;        // the last note started, 1..96 (0 none)
    int32_t instrument;  // that note's instrument, 0-based (-1 none or not in the song)
    int32_t volume;      // the channel volume, 0..64
    int32_t panning;     // the channel panning before the envelope, 0..255
};
// False when the playback has no FT2 state or channel is outside 0..TRACK_COUNT - 1.
bool ft2_channel_view(const Song* song, int32_t channel, Ft2ChannelView* view);

// Copies of the sequencer's state for a song of `channels` tracks, as the seek map keeps them:
// ft2_state_bytes(channels) bytes each, the channels beyond the song's left out. The voices the channels play
// on are kept as slot numbers, so a copy saved from one playback (a scan's scratch song) can be restored into
// another (the song that renders). channels is clamped to 0..TRACK_COUNT.
size_t ft2_state_bytes(int32_t channels);
void ft2_save(const Ft2Sequencer* sequencer, int32_t channels, const Playback& playback, void* out);
void ft2_restore(Ft2Sequencer* sequencer, int32_t channels, const void* in, Playback& playback);

// FastTracker 2 ramps every volume change over 5 ms: sets playback's ramp_frames and ramp_step so (after
// playback_prepare, which derives the intro's).
void ft2_set_ramp(Playback& playback);

// The voice volume that stands for full gain in FT2 playback (Playback::volume_unit).
constexpr int32_t FT2_VOLUME_UNIT = 65536;

}  // namespace qxm
