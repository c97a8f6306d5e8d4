// Builds complete XM (FastTracker 2 "Extended Module") files in memory, for tests and for composing songs.
// SPDX-License-Identifier: Zlib
//
// Fill an xm::Module and call xm::build(). Every field has a sensible default, so a minimal module is
//
//     xm::Module m;                       // 4 channels, speed 6, BPM 125, linear frequencies
//     m.orders = {0};
//     m.patterns.push_back(xm::Pattern(64));
//     m.patterns[0].at(0, 0) = {49, 1, 0, 0, 0};   // C-4, instrument 1 on row 0, track 0
//     xm::Instrument& ins = m.instruments.emplace_back();
//     ins.samples.push_back(xm::Sample::make8({0, 10, 20, 10}));
//     std::vector<uint8_t> file = xm::build(m);
//
// The files carry the header sizes established trackers write and expect: module header 276 (counted from
// offset 60), pattern header 9, instrument header 263 with samples and 29 without, sample header 40.
//
// Layouts by `Module::version`: 0x0104 (and any other value) writes each instrument's header, sample
// headers and sample data after the patterns. 0x0102 and 0x0103 write the older layout: every instrument
// header with its sample headers first, then the patterns, then the sample data of every instrument in
// instrument and sample order; 0x0102 also writes 8-byte pattern headers whose row count is one byte
// holding rows - 1.
//
// Hostile files: the `*_override` fields write a value into the file without changing what else is
// written (a lying count or length); `header_size` fields change the size field and pad or cut the block
// to match (up to 1 MiB). For anything else (such as a header size that lies), build() reports where each part landed
// (Layout) and put_u8/put_u16/put_u32 patch the finished bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace xm {

// One pattern cell as the file stores it: note 0 none, 1..96 C-0..B-7, 97 key-off; instrument 0 none or
// 1..128; the volume-column byte, effect and parameter as stored.
struct Cell {
    uint8_t note = 0;
    uint8_t instrument = 0;
    uint8_t volume = 0;
    uint8_t effect = 0;
    uint8_t param = 0;
};

enum class PatternEncoding {
    packed,    // FT2 compression: a mask byte and the present fields, or all five bytes when all are present
    unpacked,  // five bytes per cell
    empty,     // packed data size 0 and no data; the cells are not written (readers give empty rows)
};

struct Pattern {
    explicit Pattern(int row_count = 64) : rows(static_cast<size_t>(row_count)) {}

    // The cell at row, track; grows the pattern as needed. Rows shorter than the module's channel count
    // are padded with empty cells when written.
    Cell& at(int row, int track);

    std::vector<std::vector<Cell>> rows;
    PatternEncoding encoding = PatternEncoding::packed;
    uint8_t packing_type = 0;

    std::optional<uint32_t> header_length_override;  // default 9 (8 in version 0x0102)
    std::optional<uint16_t> row_count_override;      // default rows.size(); 0x0102 stores it minus 1 in a byte
    std::optional<uint16_t> packed_size_override;    // default the size of the written data
    std::optional<std::vector<uint8_t>> raw_data;    // written instead of encoding the cells
};

struct Envelope {
    std::vector<std::pair<uint16_t, uint16_t>> points;  // (x in ticks, y 0..64); at most 12 are written
    uint8_t sustain = 0;
    uint8_t loop_start = 0;
    uint8_t loop_end = 0;
    uint8_t flags = 0;                      // bit 0 on, bit 1 sustain, bit 2 loop
    std::optional<uint8_t> count_override;  // default points.size()
};

enum class Loop : uint8_t { none = 0, forward = 1, ping_pong = 2 };

struct Sample {
    // 8-bit samples take values -128..127 (the low byte is written); 16-bit samples any int16_t.
    static Sample make8(std::vector<int16_t> values);
    static Sample make16(std::vector<int16_t> values);

    std::string name;
    std::vector<int16_t> values;  // plain sample values; build() writes them delta-coded
    bool sixteen_bit = false;
    Loop loop = Loop::none;
    uint32_t loop_start = 0;   // frames
    uint32_t loop_length = 0;  // frames
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relative_note = 0;

    // Written into the sample header instead of the values derived above (bytes, as in the file).
    std::optional<uint32_t> length_override;
    std::optional<uint32_t> loop_start_override;
    std::optional<uint32_t> loop_length_override;
    std::optional<uint8_t> type_override;
    std::optional<std::vector<uint8_t>> raw_data;  // written as the sample data instead of the coded values

    // ADPCM compression of an 8-bit sample: the reserved byte before the name is 0xAD and the data is a
    // table of 16 signed 8-bit deltas, then (length + 1) / 2 bytes of 4-bit table indices, low nibble first
    // (a running 8-bit value adds the indexed delta; each result is a frame). Every difference between
    // successive values (the first taken from 0, modulo 256) must be an entry of the table; without a
    // table, the differences in order of appearance make one (at most 16 distinct ones).
    bool adpcm = false;
    std::optional<std::array<int8_t, 16>> adpcm_table;
    std::optional<uint8_t> reserved_override;  // the byte before the name; default 0 (0xAD with adpcm)
};

struct Instrument {
    Instrument();  // note map all 0 (every note plays sample 0)

    std::string name;
    uint8_t type = 0;
    std::array<uint8_t, 96> note_map;
    Envelope volume_envelope;
    Envelope panning_envelope;
    uint8_t vibrato_type = 0;
    uint8_t vibrato_sweep = 0;
    uint8_t vibrato_depth = 0;
    uint8_t vibrato_rate = 0;
    uint16_t fadeout = 0;         // as in the file
    std::vector<Sample> samples;  // any number; trackers that extend the format write up to 32

    std::optional<uint32_t> header_size;                  // default 263, or 29 without samples; pads or cuts
    std::optional<uint16_t> sample_count_override;        // default samples.size()
    std::optional<uint32_t> sample_header_size_override;  // default 40
};

struct Module {
    std::string name;
    std::string tracker_name = "FastTracker v2.00";
    uint16_t version = 0x0104;
    uint16_t channels = 4;
    uint16_t restart_position = 0;
    uint16_t flags = 1;  // bit 0: linear frequency table
    uint16_t default_speed = 6;
    uint16_t default_bpm = 125;
    std::vector<uint8_t> orders;  // song length = orders.size() (at most 256 are written)
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;

    std::optional<uint32_t> header_size;                // default 276; pads or cuts the header block
    std::optional<uint16_t> song_length_override;       // default orders.size()
    std::optional<uint16_t> pattern_count_override;     // default patterns.size()
    std::optional<uint16_t> instrument_count_override;  // default instruments.size()
};

// Byte offsets of each part in the built file.
struct Layout {
    size_t patterns_start = 0;                        // 60 + header size (the first instrument in 1.02 and 1.03)
    std::vector<size_t> patterns;                     // each pattern header
    std::vector<size_t> instruments;                  // each instrument header
    std::vector<std::vector<size_t>> sample_headers;  // [instrument][sample]
    std::vector<std::vector<size_t>> sample_data;     // [instrument][sample]
};

std::vector<uint8_t> build(const Module& module, Layout* layout = nullptr);

// The delta coding XM uses for sample data: 8-bit (low bytes of values) or 16-bit little-endian.
std::vector<uint8_t> delta_encode(const std::vector<int16_t>& values, bool sixteen_bit);

// The ADPCM data of 8-bit values (low bytes): the 16-byte table, then the packed indices. Throws
// std::invalid_argument when a difference is not in the table (or, without one, more than 16 are distinct).
std::vector<uint8_t> adpcm_encode(const std::vector<int16_t>& values,
                                  const std::optional<std::array<int8_t, 16>>& table = std::nullopt);

// Little-endian patches into a built file (which must already hold offset + size bytes).
void put_u8(std::vector<uint8_t>& file, size_t offset, uint8_t value);
void put_u16(std::vector<uint8_t>& file, size_t offset, uint16_t value);
void put_u32(std::vector<uint8_t>& file, size_t offset, uint32_t value);

}  // namespace xm
