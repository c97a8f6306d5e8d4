// Writes the fuzzer's seed corpus: small modules from the test XM writer, one file each, into a folder.
// SPDX-License-Identifier: Zlib
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "writers/xm_writer.h"

namespace {

xm::Module base(uint16_t channels, int rows) {
    xm::Module m;
    m.channels = channels;
    m.orders = {0};
    m.patterns.emplace_back(rows);
    return m;
}

// Effect numbers as stored in a cell: 0-9, then A = 0x0A up to X = 0x21; E and X carry a sub-command in the
// parameter's high nibble.
constexpr uint8_t effect_count = 0x22;
constexpr uint8_t effect_extended = 0x0E;
constexpr uint8_t effect_extra_fine = 0x21;
constexpr uint8_t effect_params[] = {0x00, 0x01, 0x37, 0xF0, 0x0F, 0xFF, 0x80, 0x44};

// Two tracks over a 32-row pattern played twice: track 0 a note every 8 rows (one a key-off), track 1 a
// second instrument with tone porta towards new notes. Looping samples, envelopes with sustain and loop,
// fade-out and auto-vibrato, so every effect meets a sounding voice.
xm::Module effect_module() {
    xm::Module m = base(2, 32);
    m.orders = {0, 0};
    for (int r = 0; r < 32; r += 8) m.patterns[0].at(r, 0) = {static_cast<uint8_t>(r == 24 ? 97 : 37 + r), 1, 0, 0, 0};
    m.patterns[0].at(4, 0).note = 60;
    m.patterns[0].at(0, 1) = {49, 2, 0x40, 0, 0};
    m.patterns[0].at(16, 1) = {61, 0, 0, 0x03, 0x10};
    xm::Instrument& a = m.instruments.emplace_back();
    a.samples.push_back(xm::Sample::make8({0, 60, 120, 60, 0, -60, -120, -60}));
    a.samples[0].loop = xm::Loop::forward;
    a.samples[0].loop_length = 8;
    a.volume_envelope = {{{0, 64}, {4, 48}, {8, 56}, {20, 16}}, 2, 1, 2, 7, {}};
    a.panning_envelope = {{{0, 0}, {6, 64}, {12, 32}}, 1, 0, 2, 5, {}};
    a.fadeout = 0x0800;
    a.vibrato_type = 2;
    a.vibrato_sweep = 3;
    a.vibrato_depth = 6;
    a.vibrato_rate = 30;
    xm::Instrument& b = m.instruments.emplace_back();
    std::vector<int16_t> wave(64);
    for (int i = 0; i < 64; ++i) wave[static_cast<size_t>(i)] = static_cast<int16_t>((i - 32) * 900);
    b.samples.push_back(xm::Sample::make16(wave));
    b.samples[0].loop = xm::Loop::ping_pong;
    b.samples[0].loop_start = 8;
    b.samples[0].loop_length = 40;
    return m;
}

std::vector<std::pair<std::string, xm::Module>> seeds() {
    std::vector<std::pair<std::string, xm::Module>> out;

    out.emplace_back("minimal", base(1, 1));

    {
        xm::Module m = base(4, 16);
        m.orders = {0, 1, 2, 1};
        m.restart_position = 1;
        for (int r = 0; r < 16; ++r) m.patterns[0].at(r, r % 4) = {static_cast<uint8_t>(37 + r), 1, 0x40, 0x0A, 0x0F};
        m.patterns.emplace_back(8).encoding = xm::PatternEncoding::unpacked;
        m.patterns[1].at(3, 2) = {97, 0, 0, 0x0D, 0x00};
        m.patterns[1].at(7, 0) = {0, 2, 0x65, 0x03, 0x20};
        m.patterns.emplace_back(64).encoding = xm::PatternEncoding::empty;
        out.emplace_back("patterns", m);
    }

    {
        xm::Module m = base(2, 4);
        m.patterns[0].at(0, 0) = {49, 1, 0, 0, 0};
        m.patterns[0].at(1, 1) = {61, 2, 0, 0, 0};
        xm::Instrument& a = m.instruments.emplace_back();
        a.samples.push_back(xm::Sample::make8({0, 40, 80, 40, 0, -40, -80, -40}));
        a.samples[0].loop = xm::Loop::forward;
        a.samples[0].loop_start = 2;
        a.samples[0].loop_length = 4;
        a.fadeout = 0x0400;
        a.volume_envelope = {{{0, 64}, {10, 40}, {30, 20}, {60, 0}}, 1, 1, 2, 7, {}};
        a.panning_envelope = {{{0, 32}, {20, 0}, {40, 64}}, 0, 0, 2, 5, {}};
        a.vibrato_type = 1;
        a.vibrato_depth = 8;
        a.vibrato_rate = 20;
        a.vibrato_sweep = 4;
        xm::Instrument& b = m.instruments.emplace_back();
        b.samples.push_back(xm::Sample::make16({0, 1000, 2000, 1000, 0, -1000}));
        b.samples[0].loop = xm::Loop::ping_pong;
        b.samples[0].loop_start = 1;
        b.samples[0].loop_length = 4;
        b.samples.push_back(xm::Sample::make8({5, 4, 3, 2, 1}));
        for (size_t n = 48; n < 96; ++n) b.note_map[n] = 1;
        m.instruments.emplace_back();  // no samples
        out.emplace_back("instruments", m);
    }

    {
        xm::Module m = base(8, 2);
        m.orders = {0, 5, 2};
        m.flags = 0;
        m.default_speed = 3;
        m.default_bpm = 200;
        m.patterns.emplace_back(1);
        out.emplace_back("missing_patterns", m);
    }

    {
        xm::Module m = base(32, 2);
        m.header_size = 300;
        m.instruments.emplace_back().header_size = 263;
        m.instruments.emplace_back().samples.push_back(xm::Sample::make16({1, -1}));
        m.instruments[1].header_size = 270;
        out.emplace_back("odd_headers", m);
    }

    {
        xm::Module m = base(2, 2);
        xm::Instrument& ins = m.instruments.emplace_back();
        for (int j = 0; j < 16; ++j) ins.samples.push_back(xm::Sample::make8({static_cast<int16_t>(j), 0}));
        out.emplace_back("sixteen_samples", m);
    }

    // One module per effect number (0-9, A-X as 0x00..0x21): the effect on every row of a track, its
    // parameter swept over both nibbles (so E and X sub-commands all appear), under notes, key-offs and a
    // tone-porta partner track.
    for (uint8_t effect = 0; effect < effect_count; ++effect) {
        xm::Module m = effect_module();
        for (int r = 0; r < 32; ++r) {
            const uint8_t param = effect_params[static_cast<size_t>(r) % std::size(effect_params)];
            m.patterns[0].at(r, 0).effect = effect;
            m.patterns[0].at(r, 0).param = (effect == effect_extended || effect == effect_extra_fine)
                                               ? static_cast<uint8_t>((r % 16) << 4 | (param & 0x0F))
                                               : param;
        }
        char name[32];
        snprintf(name, sizeof name, "effect_%02X", effect);
        out.emplace_back(name, m);
    }
    {
        // Every volume-column byte from 0x10 (volume 0) up to 0xFF (tone porta F), one per row.
        xm::Module m = effect_module();
        m.patterns[0] = xm::Pattern(240);
        for (int r = 0; r < 240; ++r) {
            m.patterns[0].at(r, 0) = {static_cast<uint8_t>(r % 24 == 0 ? 49 + r / 24 : 0), 0,
                                      static_cast<uint8_t>(0x10 + r), 0, 0};
            if (r % 24 == 0) m.patterns[0].at(r, 0).instrument = 1;
        }
        out.emplace_back("volume_column", m);
    }

    // The format variants: the older layouts, ADPCM samples, instruments with more than 16 samples.
    {
        xm::Module m = effect_module();
        m.patterns.emplace_back(16).at(3, 1) = {50, 2, 0, 0x0A, 0x21};
        m.orders = {0, 1};
        for (const uint16_t version : {0x0102, 0x0103}) {
            m.version = version;
            char name[32];
            snprintf(name, sizeof name, "version_%04X", version);
            out.emplace_back(name, m);
        }
    }
    {
        xm::Module m = effect_module();
        m.instruments[0].samples[0].adpcm = true;
        xm::Sample& s = m.instruments[0].samples.emplace_back(xm::Sample::make8({1, 3, 7, 3, 1, -1, -5, -1, 0}));
        s.adpcm = true;
        s.loop = xm::Loop::ping_pong;
        s.loop_start = 2;
        s.loop_length = 5;
        for (size_t n = 40; n < 96; ++n) m.instruments[0].note_map[n] = 1;
        out.emplace_back("adpcm", m);
        m.version = 0x0102;
        out.emplace_back("adpcm_version_0102", m);
    }
    {
        xm::Module m = base(4, 32);
        xm::Instrument& ins = m.instruments.emplace_back();
        for (int j = 0; j < 32; ++j) {
            ins.samples.push_back(xm::Sample::make8({static_cast<int16_t>(4 * j), static_cast<int16_t>(-4 * j), 0}));
            ins.samples.back().loop = xm::Loop::forward;
            ins.samples.back().loop_length = 2;
        }
        for (size_t n = 0; n < 96; ++n) ins.note_map[n] = static_cast<uint8_t>(n % 32);
        for (int r = 0; r < 32; ++r) m.patterns[0].at(r, r % 4) = {static_cast<uint8_t>(1 + 3 * r), 1, 0, 0, 0};
        out.emplace_back("thirty_two_samples", m);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    for (const auto& [name, module] : seeds()) {
        const std::vector<uint8_t> bytes = xm::build(module);
        const std::string path = std::string(argv[1]) + "/" + name + ".xm";
        FILE* f = fopen(path.c_str(), "wb");
        if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
            fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
