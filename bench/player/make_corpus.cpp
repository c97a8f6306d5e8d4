// Writes a corpus of generated XM modules (4 to 32 tracks, over a minute each) for timing module players.
// SPDX-License-Identifier: Zlib
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "player/xm_format.h"
#include "writers/xm_writer.h"

namespace {

using namespace qxm;

// One module of the corpus. The name becomes both the module's title and its file name, so it must
// be unique in the table, and every is used as a divisor, so it must be at least 1; 1 puts a note
// in each row.
struct Recipe {
    const char* name;
    int channels;
    int every;  // a note on a track every this many rows (offset per track)
    bool sixteen_bit;
    bool effects;
};

std::vector<int16_t> waveform(int kind, size_t length, int scale) {
    std::vector<int16_t> values(length);
    // Seeding from kind gives kinds 3, 7 and 11 different noise, yet the same noise on each run.
    uint32_t noise = 7 + static_cast<uint32_t>(kind);
    for (size_t k = 0; k < length; ++k) {
        double v = 0;
        switch (kind % 4) {
            case 0: v = std::sin(k * 0.07) + 0.3 * std::sin(k * 0.31); break;
            case 1: v = (static_cast<double>(k % 100) / 50.0) - 1.0; break;
            case 2: v = std::sin(k * 0.02) * std::exp(-static_cast<double>(k) / length); break;
            default:
                noise = noise * 1103515245u + 12345u;
                v = (static_cast<double>(noise >> 16) / 32768.0 - 1.0) * (1.0 - static_cast<double>(k) / length);
        }
        values[k] = static_cast<int16_t>(std::lround(v * scale * 0.8));
    }
    return values;
}

xm::Module compose(const Recipe& r, int seed) {
    xm::Module m;
    m.name = r.name;
    m.channels = static_cast<uint16_t>(r.channels);
    // Eight different patterns of 64 rows at speed 6, 125 BPM: 7.68 s each; sixteen orders last 123 s.
    for (int p = 0; p < 8; ++p) {
        m.patterns.push_back(xm::Pattern(64));
        for (int row = 0; row < 64; ++row) {
            for (int track = 0; track < r.channels; ++track) {
                // For every = 4 and pattern 0, track 0 plays on rows 0, 4, 8 and track 1 on rows
                // 1, 5, 9, since 1 + 3 = 4. Skipped cells keep the pattern's initial contents.
                if ((row + track * 3 + p) % r.every != 0) continue;
                // The remainder keeps notes within 25 to 72 whatever the seed.
                const uint8_t note = static_cast<uint8_t>(25 + (row * 7 + track * 5 + p * 11 + seed) % 48);
                // Instrument numbers count from 1 and stay within the four instruments built
                // below.
                xm::Cell cell{note, static_cast<uint8_t>(1 + (track + p) % 4), 0, 0, 0};
                // Volumes run from 24 to 64, so no note is silent from its volume column.
                cell.volume = static_cast<uint8_t>(VOL_SET_BASE + 24 + (row * 13 + track) % 41);
                if (r.effects) {
                    // Remainders 0 and 5 leave the note without an effect.
                    switch ((row + track) % 6) {
                        case 1:
                            cell.effect = FX_VIBRATO;
                            cell.param = 0x46;
                            break;
                        case 2:
                            cell.effect = FX_VOLUME_SLIDE;
                            cell.param = 0x02;
                            break;
                        case 3:
                            cell.effect = FX_PORTA_UP;
                            cell.param = 0x03;
                            break;
                        case 4:
                            cell.effect = FX_PANNING;
                            // The cast wraps modulo 256: track 7 gives 259, stored as 3.
                            cell.param = static_cast<uint8_t>(track * 37);
                            break;
                        default: break;
                    }
                }
                m.patterns[p].at(row, track) = cell;
            }
        }
    }
    // As 3 and 8 share no factor, eight successive orders visit each pattern once; seed 0 gives 0,
    // 3, 6, 1, 4, 7, 2, 5, then repeats.
    for (int o = 0; o < 16; ++o) m.orders.push_back(static_cast<uint8_t>((o * 3 + seed) % 8));
    for (int i = 0; i < 4; ++i) {
        xm::Instrument& instrument = m.instruments.emplace_back();
        const size_t length = 1500 + static_cast<size_t>(i) * 900 + static_cast<size_t>(seed) * 37;
        // Four consecutive kinds give each module all four shapes; the seed only shifts which
        // instrument gets which.
        const std::vector<int16_t> values = waveform(i + seed, length, r.sixteen_bit ? 32767 : 127);
        xm::Sample sample = r.sixteen_bit ? xm::Sample::make16(values) : xm::Sample::make8(values);
        sample.loop = i == 3 ? xm::Loop::none : (i == 1 ? xm::Loop::ping_pong : xm::Loop::forward);
        // The loop covers the middle half, from one quarter to three quarters of the length, so it
        // stays inside the sample.
        sample.loop_start = static_cast<uint32_t>(length / 4);
        sample.loop_length = static_cast<uint32_t>(length / 2);
        sample.relative_note = static_cast<int8_t>(12 - 6 * i);
        instrument.samples.push_back(sample);
        // The last point is 20 rather than 0, so the envelope alone does not silence a looping
        // note.
        instrument.volume_envelope.points = {{0, 64}, {8, 48}, {40, 36}, {120, 20}};
        instrument.volume_envelope.flags = 1;
        instrument.fadeout = 300;
    }
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus FOLDER\n");
        return 2;
    }
    const Recipe recipes[] = {
        {"sparse4", 4, 4, false, false}, {"busy4", 4, 2, true, true},      {"sparse8", 8, 4, true, false},
        {"busy8", 8, 2, false, true},    {"dense8", 8, 1, true, true},     {"mid12", 12, 3, true, true},
        {"busy16", 16, 2, true, true},   {"sparse16", 16, 5, false, true}, {"busy24", 24, 2, true, true},
        {"dense32", 32, 1, true, false}, {"busy32", 32, 2, false, true},   {"sparse32", 32, 6, true, true},
    };
    // The seed is the recipe's place in the table, so inserting or reordering recipes changes the
    // contents of the files after that point.
    int seed = 0;
    for (const Recipe& r : recipes) {
        const std::vector<uint8_t> file = xm::build(compose(r, seed++));
        const std::string path = std::string(argv[1]) + "/" + r.name + ".xm";
        FILE* out = std::fopen(path.c_str(), "wb");
        // The close is checked too, because buffered bytes may fail to reach the disk only then.
        // The first failure ends the run, leaving the files already written.
        if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
            std::fprintf(stderr, "make_corpus: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
