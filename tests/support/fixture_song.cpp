// The every-command fixture song.
// SPDX-License-Identifier: Zlib
#include "tests/support/fixture_song.h"

#include "writers/xm_writer.h"

#include <algorithm>
#include <cstddef>

namespace fixture {

namespace {

// Deterministic pseudo-random numbers, so the fixture is the same on every run.
struct Random {
    // Starting value, and the only input to the sequence: the same seed and the same order of
    // calls give the same song, so adding or removing a draw changes every later random value.
    uint32_t state;
    uint32_t next() {
        // Unsigned 32-bit arithmetic wraps by definition, so the sequence does not depend on the
        // compiler or platform.
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so eight are dropped; the
        // result is 0 to 0xFFFFFF.
        return state >> 8;
    }
    // Gives 0 to n - 1. n must not be 0, which would divide by zero.
    uint32_t below(uint32_t n) { return next() % n; }
};

// Effects for the note tracks: everything except the position effects B, D, E6y, EEy and F, which
// the flow tracks use at chosen rows. 14 stands for the E commands listed below.
const uint8_t NOTE_EFFECTS[] = {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xC, 0xE, 16, 17, 20, 21, 25,
                                27,  29,  33,  33,  18,  19,  22,  23,  24,  26,  28,  30,  31,  32, 34, 35, 255};
// Each value becomes the high nibble of the parameter of an 0xE effect; 0x6 and 0xE are left to
// the flow tracks.
const uint8_t E_COMMANDS[] = {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x7, 0x8, 0x9, 0xA, 0xB, 0xC, 0xD, 0xF};
// First byte of each volume-column command; the low nibble (or the volume) is random.
const uint8_t VOLUME_COMMANDS[] = {0x00, 0x10, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0};

// Flags are stored as given, even for an empty point list; build_in_memory clears them when there
// are fewer than two points.
EnvelopeShape envelope(std::vector<std::pair<uint16_t, uint16_t>> points, uint8_t sustain, uint8_t loop_start,
                       uint8_t loop_end, uint8_t flags) {
    return EnvelopeShape{std::move(points), sustain, loop_start, loop_end, flags};
}

std::array<uint8_t, 96> map_all(uint8_t slot) {
    std::array<uint8_t, 96> map;
    map.fill(slot);
    return map;
}

}  // namespace

std::vector<int16_t> sample_values(const SampleShape& sample) {
    std::vector<int16_t> values(sample.length);
    // Frames climb by 7 and wrap at 200: frame 0 is -100, frame 1 is -93, frame 28 is 96 and frame
    // 29 is -97. The cast to int comes before the subtraction, as unsigned arithmetic would wrap
    // below zero. Values stay within -100 to 99, which the 8-bit samples in build_file need.
    for (uint32_t i = 0; i < sample.length; ++i) values[i] = (int16_t)((int)(i * 7 % 200) - 100);
    return values;
}

SongShape every_command_song(bool linear) {
    SongShape song;
    song.channels = 8;
    song.linear = linear;
    song.speed = 6;
    song.bpm = 125;
    song.orders = {0, 1, 2, 3};
    song.restart_position = 1;
    song.rows = 64;

    // 1: forward loop, volume envelope with sustain and loop, looping panning envelope, sine auto-vibrato.
    InstrumentShape first{{{2000, Loop::forward, 500, 1000, 64, 0, 128, 0}},
                          map_all(0),
                          envelope({{0, 64}, {8, 40}, {16, 56}, {30, 20}, {60, 0}}, 1, 2, 3, 7),
                          envelope({{0, 32}, {10, 0}, {20, 64}, {30, 32}}, 0, 0, 3, 5),
                          0,
                          10,
                          6,
                          20,
                          0x200};
    // 2: ping-pong loop, no envelopes, square auto-vibrato.
    InstrumentShape second{{{1000, Loop::ping_pong, 200, 600, 48, 20, 60, 0}},
                           map_all(0),
                           envelope({}, 0, 0, 0, 0),
                           envelope({}, 0, 0, 0, 0),
                           1,
                           0,
                           4,
                           40,
                           0x80};
    // 3: no loop, relative note and finetune, a decaying envelope, ramp-down auto-vibrato.
    InstrumentShape third{{{3000, Loop::none, 0, 0, 40, -40, 200, 12}},
                          map_all(0),
                          envelope({{0, 64}, {40, 0}}, 0, 0, 0, 1),
                          envelope({{0, 0}, {20, 64}}, 0, 0, 0, 1),
                          2,
                          5,
                          15,
                          255,
                          0xFFF};
    // 4: two samples split by note, a few notes mapped to a slot that does not exist, ramp-up vibrato.
    InstrumentShape fourth{{{64, Loop::forward, 0, 64, 64, 0, 128, 0}, {500, Loop::none, 0, 0, 50, 5, 30, -12}},
                           map_all(0),
                           envelope({{0, 64}, {4, 64}}, 0, 0, 0, 3),
                           envelope({}, 0, 0, 0, 0),
                           3,
                           0,
                           8,
                           3,
                           0x1000};
    // Zero-based notes 48 to 95 use the second sample. This must run before the next loop, which
    // overwrites entries 60 and 90 in the same range.
    for (int n = 48; n < 96; ++n) fourth.note_map[n] = 1;
    for (int n : {10, 30, 60, 90}) fourth.note_map[n] = 20;
    // 5: no samples.
    InstrumentShape fifth{{}, map_all(0), envelope({}, 0, 0, 0, 0), envelope({}, 0, 0, 0, 0), 0, 0, 0, 0, 0};
    // The position here sets the instrument number in the cells: first is 1 and fifth is 5.
    song.instruments = {first, second, third, fourth, fifth};

    // The flag also picks the seed, so the two variants differ in their random notes and
    // parameters as well as in the frequency mode.
    Random random{linear ? 12345u : 54321u};
    // These live outside the pattern loop so the cycles carry on from one pattern to the next. The
    // effect and volume tables have 35 and 13 entries, with no common factor, and both advance
    // once per cell, so every pairing turns up within 455 cells; the four patterns have 1536
    // note-track cells.
    size_t effect_index = 0, e_index = 0, volume_index = 0;
    for (int p = 0; p < 4; ++p) {
        std::vector<NoteCell> cells((size_t)(song.rows * song.channels), NoteCell{0, 0, 0, 0, 0});
        for (int r = 0; r < song.rows; ++r) {
            for (int c = 0; c < 6; ++c) {
                NoteCell& cell = cells[(size_t)(r * song.channels + c)];
                // Notes fall on a diagonal, two tracks a row: tracks 0 and 3 in row 0, tracks 2
                // and 5 in row 1. The other cells still get a volume command and an effect, which
                // then act on whatever is already playing.
                if ((r + c) % 3 == 0) {
                    // Out of ten: 0 is a key-off, 1 an instrument alone, 2 a note without
                    // instrument, and 3 to 9 a note with instrument.
                    const uint32_t kind = random.below(10);
                    if (kind == 0) {
                        cell.note = 97;
                    } else if (kind == 1) {
                        cell.instrument = (uint8_t)(1 + random.below(7));  // instrument only; 6 and 7 are missing
                    } else {
                        cell.note = (uint8_t)(1 + random.below(96));
                        cell.instrument = kind == 2 ? 0 : (uint8_t)(1 + random.below(7));
                    }
                }
                // sizeof counts entries here only because the tables hold single bytes. Command
                // 0x00 matches no branch that writes, so the volume column stays empty.
                const uint8_t command = VOLUME_COMMANDS[volume_index++ % sizeof VOLUME_COMMANDS];
                // Setting the volume takes 65 values, 0x10 to 0x50 for volumes 0 to 64. That is
                // more than a nibble holds, so the random part is added and not OR-ed in as for
                // the later commands.
                if (command == 0x10)
                    cell.volume = (uint8_t)(0x10 + random.below(0x41));
                else if (command == 0x50)
                    cell.volume = (uint8_t)(0x51 + random.below(15));  // the unused 0x51..0x5F
                else if (command != 0x00)
                    cell.volume = (uint8_t)(command | random.below(16));
                // The table index moves in step with the volume index, one entry per cell, whether
                // or not the cell has a note.
                cell.effect = NOTE_EFFECTS[effect_index++ % sizeof NOTE_EFFECTS];
                // Drawn for every cell, even where the lines below replace all or part of it.
                cell.param = (uint8_t)random.below(256);
                // Only the high nibble is replaced: with table entry 0x9 a random 0xA7 becomes
                // 0x97. The separate index moves on 0xE cells alone, so the 14 commands are taken
                // in turn; 44 such cells reach each at least three times.
                if (cell.effect == 0xE)
                    cell.param = (uint8_t)(E_COMMANDS[e_index++ % sizeof E_COMMANDS] << 4 | (cell.param & 15));
                // The high nibble is limited to 1, 2 or 3, while the low nibble stays random.
                if (cell.effect == 33) cell.param = (uint8_t)((1 + random.below(3)) << 4 | (cell.param & 15));
                // Three times in four the parameter is 32 to 64; otherwise it keeps its full
                // random range, so values above 64 are met too.
                if (cell.effect == 16 && random.below(4) != 0) cell.param = (uint8_t)(32 + random.below(33));
            }
        }
        // Writes the effect and parameter alone. Tracks 6 and 7 are skipped by the loop above, so
        // their cells have no note, instrument or volume. It refers to cells, so it must be called
        // before they are moved into the song.
        auto flow = [&](int row, int track, uint8_t effect, uint8_t param) {
            NoteCell& cell = cells[(size_t)(row * song.channels + track)];
            cell.effect = effect;
            cell.param = param;
        };
        // The order list is 0, 1, 2, 3, so the pattern number here is also its position in the
        // song.
        switch (p) {
            case 0:
                // An F parameter below 0x20 sets the speed and one from 0x20 up sets the tempo.
                // This row repeats the song's defaults, speed 6 and tempo 0x7D = 125.
                flow(0, 6, 0xF, 0x06);
                flow(0, 7, 0xF, 0x7D);
                flow(16, 6, 0xE, 0xE2);
                // Parameter 0x60 marks row 20 as the loop start; 0x62 on row 24 goes back twice,
                // so rows 20 to 24 play three times.
                flow(20, 7, 0xE, 0x60);
                flow(24, 7, 0xE, 0x62);
                flow(40, 6, 0xF, 0x03);
                // 0x20 is the lowest tempo, 32; row 49 sets the highest, 255.
                flow(41, 7, 0xF, 0x20);
                flow(48, 6, 0xF, 0x06);
                flow(49, 7, 0xF, 0xFF);
                break;
            case 1:
                flow(10, 6, 0xF, 0x00);
                flow(11, 6, 0xF, 0x05);
                flow(12, 7, 0xF, 0x90);
                // The break parameter is read as decimal digits, tens in the high nibble: 3 * 10 +
                // 10 = 40.
                flow(30, 6, 0xD, 0x3A);  // row 40 of the next order
                break;
            case 2:
                // 0x1F is 31, the highest value still taken as a speed.
                flow(3, 6, 0xF, 0x1F);
                flow(4, 6, 0xF, 0x04);
                // Jump on the lower track and break on the higher one; pattern 3 has them the
                // other way round, so both orders within a row are covered.
                flow(50, 6, 0xB, 0x03);
                flow(50, 7, 0xD, 0x70);  // above 63: row 0
                break;
            default:
                flow(2, 6, 0xE, 0x60);
                flow(5, 6, 0xE, 0x63);
                flow(32, 7, 0xE, 0xE3);
                flow(50, 6, 0xD, 0x05);
                flow(50, 7, 0xB, 0x7F);  // beyond the song: order 0, row 0 after the earlier break
                break;
        }
        // Leaves cells empty, so this comes after the last flow call; the next pass builds a new
        // vector.
        song.cells.push_back(std::move(cells));
    }
    return song;
}

// Builds the fixture as in-memory records, converting what the loader would convert.
void build_in_memory(const SongShape& shape, TestSong& t) {
    // Starts at 1 although the next loop also fills pattern 0, so t is expected to come with its
    // first pattern, with enough rows for the shape.
    for (size_t p = 1; p < shape.cells.size(); ++p) t.add_pattern(shape.rows);
    for (size_t p = 0; p < shape.cells.size(); ++p) {
        for (int r = 0; r < shape.rows; ++r) {
            for (int c = 0; c < shape.channels; ++c) {
                NoteCell cell = shape.cells[p][(size_t)(r * shape.channels + c)];
                // Key-off is 255 in memory. cell is a copy, so the shape keeps 97 and can still be
                // given to build_file.
                if (cell.note == 97) cell.note = 255;
                t.cell((int)p, r, c) = cell;
            }
        }
    }
    t.set_orders(shape.orders);
    t.song.restart_position = (int16_t)shape.restart_position;
    for (const InstrumentShape& in : shape.instruments) {
        std::vector<SampleDesc> descs;
        for (const SampleShape& s : in.samples) {
            SampleDesc desc;
            desc.length = s.length;
            // In-memory loop modes are 1 for none, 2 for forward and 4 for ping-pong.
            desc.loop_mode = s.loop == Loop::none ? 1 : (s.loop == Loop::forward ? 2 : 4);
            desc.loop_start = s.loop == Loop::none ? 0 : s.loop_start;
            // Without a loop the span covers the whole sample: the third instrument gets start 0
            // and length 3000. build_file writes length 0 for the same sample.
            desc.loop_length = s.loop == Loop::none ? s.length : s.loop_length;
            desc.volume = s.volume;
            desc.finetune = s.finetune;
            desc.panning = s.panning;
            desc.relative_note = s.relative_note;
            desc.saw = true;
            descs.push_back(desc);
        }
        Instrument& ins = t.instrument(t.add_instrument(descs));
        std::copy(in.note_map.begin(), in.note_map.end(), ins.note_map);
        // Writes through the pointer and references into one envelope of the instrument. points
        // needs room for every point of the shape, as nothing here checks the size.
        auto envelope = [](const EnvelopeShape& e, EnvelopePoint* points, uint8_t& count, uint8_t& sustain,
                           uint8_t& loop_start, uint8_t& loop_end, uint8_t& flags) {
            for (size_t i = 0; i < e.points.size(); ++i) points[i] = {e.points[i].first, e.points[i].second};
            count = (uint8_t)e.points.size();
            sustain = e.sustain;
            loop_start = e.loop_start;
            loop_end = e.loop_end;
            // Uses the count set above, so it has to follow it. An envelope with fewer than two
            // points is switched off whatever its flags say.
            flags = count < 2 ? 0 : e.flags;
        };
        envelope(in.volume, ins.vol_points, ins.vol_point_count, ins.vol_sustain, ins.vol_loop_start, ins.vol_loop_end,
                 ins.vol_env_flags);
        envelope(in.panning, ins.pan_points, ins.pan_point_count, ins.pan_sustain, ins.pan_loop_start, ins.pan_loop_end,
                 ins.pan_env_flags);
        ins.vibrato_type = in.vibrato_type;
        ins.vibrato_sweep = in.vibrato_sweep;
        ins.vibrato_depth = in.vibrato_depth;
        ins.vibrato_rate = in.vibrato_rate;
        // Doubled here because no loader runs on this path: 0x200 becomes 0x400. A value of 0x8000
        // or more would lose its top bit in the cast.
        ins.fadeout = (uint16_t)(in.fadeout << 1);
    }
}

// Mostly copies field by field, since the shape already holds values in file form: key-off stays
// 97 and the fadeout is not doubled.
std::vector<uint8_t> build_file(const SongShape& shape) {
    xm::Module m;
    m.channels = (uint16_t)shape.channels;
    m.flags = shape.linear ? 1 : 0;
    m.default_speed = (uint16_t)shape.speed;
    m.default_bpm = (uint16_t)shape.bpm;
    m.restart_position = (uint16_t)shape.restart_position;
    // Orders are stored as single bytes, so a shape's pattern numbers must be within 0 to 255.
    for (int order : shape.orders) m.orders.push_back((uint8_t)order);
    for (const std::vector<NoteCell>& cells : shape.cells) {
        // The reference is good only until the next emplace_back, so it is used within this pass
        // alone.
        xm::Pattern& pattern = m.patterns.emplace_back(shape.rows);
        for (int r = 0; r < shape.rows; ++r) {
            for (int c = 0; c < shape.channels; ++c) {
                const NoteCell& cell = cells[(size_t)(r * shape.channels + c)];
                pattern.at(r, c) = {cell.note, cell.instrument, cell.volume, cell.effect, cell.param};
            }
        }
    }
    for (const InstrumentShape& in : shape.instruments) {
        xm::Instrument& ins = m.instruments.emplace_back();
        ins.note_map = in.note_map;
        ins.volume_envelope.points = in.volume.points;
        ins.volume_envelope.sustain = in.volume.sustain;
        ins.volume_envelope.loop_start = in.volume.loop_start;
        ins.volume_envelope.loop_end = in.volume.loop_end;
        // Passed on unchanged even with fewer than two points, unlike in build_in_memory.
        ins.volume_envelope.flags = in.volume.flags;
        ins.panning_envelope.points = in.panning.points;
        ins.panning_envelope.sustain = in.panning.sustain;
        ins.panning_envelope.loop_start = in.panning.loop_start;
        ins.panning_envelope.loop_end = in.panning.loop_end;
        ins.panning_envelope.flags = in.panning.flags;
        ins.vibrato_type = in.vibrato_type;
        ins.vibrato_sweep = in.vibrato_sweep;
        ins.vibrato_depth = in.vibrato_depth;
        ins.vibrato_rate = in.vibrato_rate;
        ins.fadeout = in.fadeout;
        for (const SampleShape& s : in.samples) {
            xm::Sample sample = xm::Sample::make8(sample_values(s));
            sample.loop = s.loop == Loop::none ? xm::Loop::none
                                               : (s.loop == Loop::forward ? xm::Loop::forward : xm::Loop::ping_pong);
            sample.loop_start = s.loop == Loop::none ? 0 : s.loop_start;
            // No loop is written as start 0 and length 0, whatever the shape holds in those
            // fields.
            sample.loop_length = s.loop == Loop::none ? 0 : s.loop_length;
            sample.volume = s.volume;
            sample.finetune = s.finetune;
            sample.panning = s.panning;
            sample.relative_note = s.relative_note;
            ins.samples.push_back(sample);
        }
    }
    return xm::build(m);
}

}  // namespace fixture
