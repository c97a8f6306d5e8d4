// A song that uses every effect and every volume-column command, described independently of how it is
// built (in memory for the sequencer alone, or as an XM file for the whole player).
// SPDX-License-Identifier: Zlib
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "player/player.h"
#include "tests/support/test_song.h"

namespace fixture {

enum class Loop { none, forward, ping_pong };

struct SampleShape {
    uint32_t length;  // frames
    Loop loop;
    uint32_t loop_start, loop_length;  // frames, for a loop
    uint8_t volume;
    int8_t finetune;
    uint8_t panning;
    int8_t relative_note;
};

struct EnvelopeShape {
    std::vector<std::pair<uint16_t, uint16_t>> points;
    uint8_t sustain, loop_start, loop_end, flags;
};

struct InstrumentShape {
    std::vector<SampleShape> samples;
    std::array<uint8_t, 96> note_map;
    EnvelopeShape volume, panning;
    uint8_t vibrato_type, vibrato_sweep, vibrato_depth, vibrato_rate;
    uint16_t fadeout;  // as in the file (the loader doubles it)
};

struct SongShape {
    int channels;
    bool linear;
    int speed, bpm;
    std::vector<int> orders;
    int restart_position;
    int rows;                                  // of every pattern
    std::vector<std::vector<NoteCell>> cells;  // per pattern, rows x channels; key-off is note 97 as in a file
    std::vector<InstrumentShape> instruments;
};

// Eight tracks over four patterns: tracks 0 to 5 carry notes, instruments (some missing), key-offs and
// every effect and volume-column command with varied parameters; tracks 6 and 7 carry speed, tempo,
// pattern delay, loops, jumps and breaks. The song loops without end.
SongShape every_command_song(bool linear);

// The frames of a sample: a saw-tooth within the 8-bit range.
std::vector<int16_t> sample_values(const SampleShape& sample);

// The song as in-memory records (what the loader would make of the file, with other sample frames).
void build_in_memory(const SongShape& shape, TestSong& song);

// The song as an XM file.
std::vector<uint8_t> build_file(const SongShape& shape);

}  // namespace fixture
