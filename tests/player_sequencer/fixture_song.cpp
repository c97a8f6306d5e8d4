// The every-command fixture song.
#include "fixture_song.h"

#include <cstddef>

namespace fixture {

namespace {

// Deterministic pseudo-random numbers, so the fixture is the same on every run.
struct Random {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

// Effects for the note tracks: everything except the position effects B, D, E6y, EEy and F, which
// the flow tracks use at chosen rows. 14 stands for the E commands listed below.
const uint8_t NOTE_EFFECTS[] = {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xC, 0xE, 16, 17,
                                20,  21,  25,  27,  29,  33,  33,  18,  19,  22,  23,  24,  26,  28,  30,
                                31,  32,  34,  35,  255};
const uint8_t E_COMMANDS[] = {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x7, 0x8, 0x9, 0xA, 0xB, 0xC, 0xD, 0xF};
// First byte of each volume-column command; the low nibble (or the volume) is random.
const uint8_t VOLUME_COMMANDS[] = {0x00, 0x10, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0};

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
                          0, 10, 6, 20, 0x200};
    // 2: ping-pong loop, no envelopes, square auto-vibrato.
    InstrumentShape second{{{1000, Loop::ping_pong, 200, 600, 48, 20, 60, 0}},
                           map_all(0), envelope({}, 0, 0, 0, 0), envelope({}, 0, 0, 0, 0), 1, 0, 4, 40, 0x80};
    // 3: no loop, relative note and finetune, a decaying envelope, ramp-down auto-vibrato.
    InstrumentShape third{{{3000, Loop::none, 0, 0, 40, -40, 200, 12}},
                          map_all(0), envelope({{0, 64}, {40, 0}}, 0, 0, 0, 1),
                          envelope({{0, 0}, {20, 64}}, 0, 0, 0, 1), 2, 5, 15, 255, 0xFFF};
    // 4: two samples split by note, a few notes mapped to a slot that does not exist, ramp-up vibrato.
    InstrumentShape fourth{{{64, Loop::forward, 0, 64, 64, 0, 128, 0}, {500, Loop::none, 0, 0, 50, 5, 30, -12}},
                           map_all(0), envelope({{0, 64}, {4, 64}}, 0, 0, 0, 3),
                           envelope({}, 0, 0, 0, 0), 3, 0, 8, 3, 0x1000};
    for (int n = 48; n < 96; ++n) fourth.note_map[n] = 1;
    for (int n : {10, 30, 60, 90}) fourth.note_map[n] = 20;
    // 5: no samples.
    InstrumentShape fifth{{}, map_all(0), envelope({}, 0, 0, 0, 0), envelope({}, 0, 0, 0, 0), 0, 0, 0, 0, 0};
    song.instruments = {first, second, third, fourth, fifth};

    Random random{linear ? 12345u : 54321u};
    size_t effect_index = 0, e_index = 0, volume_index = 0;
    for (int p = 0; p < 4; ++p) {
        std::vector<NoteCell> cells((size_t)(song.rows * song.channels), NoteCell{0, 0, 0, 0, 0});
        for (int r = 0; r < song.rows; ++r) {
            for (int c = 0; c < 6; ++c) {
                NoteCell& cell = cells[(size_t)(r * song.channels + c)];
                if ((r + c) % 3 == 0) {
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
                const uint8_t command = VOLUME_COMMANDS[volume_index++ % sizeof VOLUME_COMMANDS];
                if (command == 0x10)
                    cell.volume = (uint8_t)(0x10 + random.below(0x41));
                else if (command == 0x50)
                    cell.volume = (uint8_t)(0x51 + random.below(15));  // the unused 0x51..0x5F
                else if (command != 0x00)
                    cell.volume = (uint8_t)(command | random.below(16));
                cell.effect = NOTE_EFFECTS[effect_index++ % sizeof NOTE_EFFECTS];
                cell.param = (uint8_t)random.below(256);
                if (cell.effect == 0xE) cell.param = (uint8_t)(E_COMMANDS[e_index++ % sizeof E_COMMANDS] << 4 | (cell.param & 15));
                if (cell.effect == 33) cell.param = (uint8_t)((1 + random.below(3)) << 4 | (cell.param & 15));
                if (cell.effect == 16 && random.below(4) != 0) cell.param = (uint8_t)(32 + random.below(33));
            }
        }
        auto flow = [&](int row, int track, uint8_t effect, uint8_t param) {
            NoteCell& cell = cells[(size_t)(row * song.channels + track)];
            cell.effect = effect;
            cell.param = param;
        };
        switch (p) {
            case 0:
                flow(0, 6, 0xF, 0x06);
                flow(0, 7, 0xF, 0x7D);
                flow(16, 6, 0xE, 0xE2);
                flow(20, 7, 0xE, 0x60);
                flow(24, 7, 0xE, 0x62);
                flow(40, 6, 0xF, 0x03);
                flow(41, 7, 0xF, 0x20);
                flow(48, 6, 0xF, 0x06);
                flow(49, 7, 0xF, 0xFF);
                break;
            case 1:
                flow(10, 6, 0xF, 0x00);
                flow(11, 6, 0xF, 0x05);
                flow(12, 7, 0xF, 0x90);
                flow(30, 6, 0xD, 0x3A);  // row 40 of the next order
                break;
            case 2:
                flow(3, 6, 0xF, 0x1F);
                flow(4, 6, 0xF, 0x04);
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
        song.cells.push_back(std::move(cells));
    }
    return song;
}

}  // namespace fixture
