// Bounded access to the song's order table, patterns and cells for the sequencer's own files.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

#include "player/song.h"
#include "player/track.h"

namespace qxm {

namespace sequencer_detail {

// Order indices run 0 .. limit - 1: song_length kept within the 256 entries of orders, at least 1.
inline int32_t order_limit(const Song* song) {
    int32_t length = song->song_length;
    if (length < 1) return 1;
    if (length > 256) return 256;
    return length;
}

// Tracks driven per row: channel_count kept within 0 .. TRACK_COUNT; data of further tracks is never read.
inline int32_t track_count(const Song* song) {
    int32_t count = song->channel_count;
    if (count < 0) return 0;
    if (count > TRACK_COUNT) return TRACK_COUNT;
    return count;
}

// The pattern an order entry names, or null when the entry is outside the table, names a pattern
// beyond pattern_count, or the pattern has no rows. A null pattern plays as one empty row.
inline const Pattern* pattern_at(const Song* song, int32_t order) {
    if (order < 0 || order >= 256 || song->patterns == nullptr) return nullptr;
    int32_t number = song->orders[order];
    if (number >= song->pattern_count) return nullptr;
    const Pattern* pattern = &song->patterns[number];
    if (pattern->rows <= 0 || pattern->cells == nullptr || song->channel_count <= 0) return nullptr;
    return pattern;
}

inline int32_t pattern_rows(const Song* song, int32_t order) {
    const Pattern* pattern = pattern_at(song, order);
    return pattern ? pattern->rows : 1;
}

// The cell of track c in the current row; an empty cell where the row does not exist.
// Notes 97 to 254 are not XM notes and read as no note.
inline NoteCell current_cell(const Song* song, int32_t c) {
    NoteCell cell = {0, 0, 0, 0, 0};
    const Pattern* pattern = pattern_at(song, song->order_pos);
    if (pattern == nullptr || song->row < 0 || song->row >= pattern->rows) return cell;
    cell = pattern->cells[song->row * song->channel_count + c];
    if (cell.note > NOTE_MAP_SIZE && cell.note != 255) cell.note = 0;
    return cell;
}

inline int32_t limit_to(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : (value > high ? high : value);
}

}  // namespace sequencer_detail

}  // namespace qxm
