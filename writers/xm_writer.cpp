// Writes XM files from an xm::Module description: header, patterns, instruments, samples.
// SPDX-License-Identifier: Zlib
#include "writers/xm_writer.h"

#include <algorithm>
#include <stdexcept>

namespace xm {
namespace {

// build() turns a Module into the bytes of an XM file in memory, appending part after part and
// noting in a Layout the offset where each one lands. Multi-byte values are little-endian. The
// override fields replace only the number written, not the data it describes, so a file can state
// counts and sizes that disagree with its content. The put_ functions change bytes in a finished
// file, for which the Layout offsets can serve. Versions 0x0102 and 0x0103 put the patterns after
// the instrument headers; other versions put them before.
constexpr uint32_t module_header_size = 276;  // counted from offset 60: size field, 16 bytes of fields, 256 orders
constexpr uint32_t pattern_header_size = 9;
constexpr uint32_t pattern_header_size_0102 = 8;  // the row count is one byte
constexpr uint16_t version_0102 = 0x0102;
constexpr uint16_t version_0103 = 0x0103;
constexpr uint8_t adpcm_marker = 0xAD;
constexpr size_t adpcm_table_size = 16;
constexpr uint32_t instrument_header_full = 263;
constexpr uint32_t instrument_header_short = 29;  // size, name, type, sample count
constexpr uint32_t sample_header_size = 40;
constexpr uint32_t largest_padding = 1 << 20;  // header sizes beyond this are lies: patch them in with put_u32

// Bounds the sizes that build() passes to resize(), so a huge declared size throws instead of
// allocating that much padding. Exactly 1048576 is still accepted.
uint32_t checked_size(uint32_t size) {
    if (size > largest_padding) throw std::length_error("xm::build: header size too large to pad; use put_u32");
    return size;
}

void u8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
void u16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// A text field of exactly width bytes, padded with zeros (names) or spaces.
void text(std::vector<uint8_t>& out, const std::string& s, size_t width, char pad = 0) {
    // A longer string is cut at width with no terminator; a shorter one is filled up with pad.
    for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(i < s.size() ? s[i] : pad));
}

void encode_cell(std::vector<uint8_t>& out, const Cell& c, PatternEncoding encoding) {
    const bool all = c.note && c.instrument && c.volume && c.effect && c.param;
    // A reader tells the two forms apart by the top bit of the first byte, so a full cell may drop
    // the mask only if its note is below 0x80. That saves a byte: five instead of six. The
    // unpacked encoding skips this test.
    if (encoding == PatternEncoding::unpacked || (all && c.note < 0x80)) {
        out.insert(out.end(), {c.note, c.instrument, c.volume, c.effect, c.param});
        return;
    }
    // Each low bit announces one field, and zero fields are left out. Note 49 with instrument 1
    // gives 0x83, 0x31, 0x01; a blank cell is the single byte 0x80.
    uint8_t mask = 0x80;
    if (c.note) mask |= 1;
    if (c.instrument) mask |= 2;
    if (c.volume) mask |= 4;
    if (c.effect) mask |= 8;
    if (c.param) mask |= 16;
    out.push_back(mask);
    if (c.note) out.push_back(c.note);
    if (c.instrument) out.push_back(c.instrument);
    if (c.volume) out.push_back(c.volume);
    if (c.effect) out.push_back(c.effect);
    if (c.param) out.push_back(c.param);
}

std::vector<uint8_t> pattern_data(const Pattern& p, uint16_t channels) {
    std::vector<uint8_t> data;
    // Raw data goes out verbatim and takes precedence over the rows and the encoding.
    if (p.raw_data) return *p.raw_data;
    if (p.encoding == PatternEncoding::empty) return data;
    const Cell blank;
    // Each row yields exactly channels cells: short rows are filled with blanks, and tracks beyond
    // the channel count are dropped.
    for (const auto& row : p.rows)
        for (size_t t = 0; t < channels; ++t) encode_cell(data, t < row.size() ? row[t] : blank, p.encoding);
    return data;
}

void write_envelope_points(std::vector<uint8_t>& out, const Envelope& e) {
    // The field holds 12 pairs whatever the envelope has: missing points are zeros and points past
    // the twelfth are dropped.
    for (size_t i = 0; i < 12; ++i) {
        const bool have = i < e.points.size();
        u16(out, have ? e.points[i].first : 0);
        u16(out, have ? e.points[i].second : 0);
    }
}

uint32_t frame_bytes(const Sample& s) { return s.sixteen_bit ? 2u : 1u; }

std::vector<uint8_t> sample_data(const Sample& s) {
    // Returned before the checks below, so raw data may accompany any combination of flags.
    if (s.raw_data) return *s.raw_data;
    if (s.adpcm) {
        if (s.sixteen_bit) throw std::invalid_argument("xm::build: ADPCM compresses 8-bit samples only");
        return adpcm_encode(s.values, s.adpcm_table);
    }
    return delta_encode(s.values, s.sixteen_bit);
}

}  // namespace

Cell& Pattern::at(int row, int track) {
    if (row < 0 || track < 0) throw std::out_of_range("xm::Pattern::at: negative index");
    // The pattern grows only as far as it is asked to, so rows can differ in length;
    // pattern_data() evens them out.
    if (rows.size() <= static_cast<size_t>(row)) rows.resize(static_cast<size_t>(row) + 1);
    auto& r = rows[static_cast<size_t>(row)];
    if (r.size() <= static_cast<size_t>(track)) r.resize(static_cast<size_t>(track) + 1);
    return r[static_cast<size_t>(track)];
}

Sample Sample::make8(std::vector<int16_t> v) {
    Sample s;
    s.values = std::move(v);
    return s;
}

Sample Sample::make16(std::vector<int16_t> v) {
    Sample s;
    s.values = std::move(v);
    s.sixteen_bit = true;
    return s;
}

Instrument::Instrument() { note_map.fill(0); }

std::vector<uint8_t> delta_encode(const std::vector<int16_t>& values, bool sixteen_bit) {
    std::vector<uint8_t> out;
    out.reserve(values.size() * (sixteen_bit ? 2 : 1));
    uint16_t previous = 0;
    for (int16_t v : values) {
        const uint16_t now = static_cast<uint16_t>(v);
        // The difference wraps modulo 65536, and a decoder's running sum wraps back the same way.
        // In 8 bits only the low byte is kept: 100 then -100 gives 100 and 56, and 100 + 56 = 156
        // is -100 as a signed byte.
        const uint16_t delta = static_cast<uint16_t>(now - previous);
        previous = now;
        if (sixteen_bit)
            u16(out, delta);
        else
            u8(out, static_cast<uint8_t>(delta));
    }
    return out;
}

std::vector<uint8_t> adpcm_encode(const std::vector<int16_t>& values,
                                  const std::optional<std::array<int8_t, 16>>& table) {
    std::vector<int8_t> deltas;
    // A supplied table is used as it is; otherwise one is collected from the distinct differences
    // in order of first appearance. Either way the encoding is exact or throws, never approximate.
    if (table) {
        deltas.assign(table->begin(), table->end());
    } else {
        uint8_t previous = 0;
        for (int16_t v : values) {
            const auto delta = static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint8_t>(v) - previous));
            previous = static_cast<uint8_t>(v);
            if (std::find(deltas.begin(), deltas.end(), delta) != deltas.end()) continue;
            // Indexes have four bits, so a seventeenth distinct difference has no place.
            if (deltas.size() == adpcm_table_size)
                throw std::invalid_argument("xm::adpcm_encode: more than 16 distinct differences");
            deltas.push_back(delta);
        }
        deltas.resize(adpcm_table_size, 0);
    }
    std::vector<uint8_t> out(deltas.begin(), deltas.end());
    // The table comes first, then two indexes per byte, rounded up: 5 values take 16 + 3 = 19
    // bytes. The zero fill matters because the indexes are ORed in.
    out.resize(adpcm_table_size + (values.size() + 1) / 2, 0);
    uint8_t running = 0;
    for (size_t k = 0; k < values.size(); ++k) {
        const auto delta = static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint8_t>(values[k]) - running));
        const auto found = std::find(deltas.begin(), deltas.end(), delta);
        if (found == deltas.end()) throw std::invalid_argument("xm::adpcm_encode: a difference not in the table");
        const auto index = static_cast<uint8_t>(found - deltas.begin());
        running = static_cast<uint8_t>(running + static_cast<uint8_t>(delta));
        // The earlier value takes the low four bits. Values 10, 13, 10 have differences 10, 3, -3
        // and indexes 0, 1, 2, stored as 0x10, 0x02.
        out[adpcm_table_size + k / 2] |= static_cast<uint8_t>(k % 2 == 0 ? index : index << 4);
    }
    return out;
}

std::vector<uint8_t> build(const Module& m, Layout* layout) {
    Layout local;
    Layout& at = layout ? *layout : local;
    // Offsets are appended below, so a Layout reused from an earlier build must start empty.
    at = Layout{};
    std::vector<uint8_t> out;

    text(out, "Extended Module: ", 17);
    text(out, m.name, 20);
    u8(out, 0x1A);
    text(out, m.tracker_name, 20, ' ');
    u16(out, m.version);

    // The header block from offset 60, built at its natural size, then padded or cut to the declared size.
    std::vector<uint8_t> header;
    const uint32_t declared = checked_size(m.header_size.value_or(module_header_size));
    // The declared size includes this four-byte field itself.
    u32(header, declared);
    // The order table has 256 places; further orders are dropped and not counted.
    const size_t song_length = std::min<size_t>(m.orders.size(), 256);
    u16(header, m.song_length_override.value_or(static_cast<uint16_t>(song_length)));
    u16(header, m.restart_position);
    u16(header, m.channels);
    u16(header, m.pattern_count_override.value_or(static_cast<uint16_t>(m.patterns.size())));
    u16(header, m.instrument_count_override.value_or(static_cast<uint16_t>(m.instruments.size())));
    u16(header, m.flags);
    u16(header, m.default_speed);
    u16(header, m.default_bpm);
    for (size_t i = 0; i < 256; ++i) u8(header, i < song_length ? m.orders[i] : 0);
    header.resize(declared);
    out.insert(out.end(), header.begin(), header.end());
    // This is 60 plus the declared header size. In the older layout the first instrument, if there
    // is one, starts here instead of a pattern.
    at.patterns_start = out.size();

    const bool old_layout = m.version == version_0102 || m.version == version_0103;
    const auto write_patterns = [&] {
        for (const Pattern& p : m.patterns) {
            at.patterns.push_back(out.size());
            const std::vector<uint8_t> data = pattern_data(p, m.channels);
            const uint16_t rows = p.row_count_override.value_or(static_cast<uint16_t>(p.rows.size()));
            if (m.version == version_0102) {
                u32(out, p.header_length_override.value_or(pattern_header_size_0102));
                u8(out, p.packing_type);
                // One byte holds the row count less one, so 64 rows are stored as 63 and 256 as
                // 255.
                u8(out, static_cast<uint8_t>(rows - 1));
            } else {
                u32(out, p.header_length_override.value_or(pattern_header_size));
                u8(out, p.packing_type);
                u16(out, rows);
            }
            u16(out, p.packed_size_override.value_or(static_cast<uint16_t>(data.size())));
            out.insert(out.end(), data.begin(), data.end());
        }
    };
    // In the older layout the data of every instrument waits here until the patterns are written.
    std::vector<std::vector<std::vector<uint8_t>>> pending(m.instruments.size());
    // Offsets are noted here, not when the data is encoded, because only now is its place known.
    // The instrument's entry in at.sample_data must already exist.
    const auto write_data = [&](size_t instrument) {
        for (const auto& d : pending[instrument]) {
            at.sample_data[instrument].push_back(out.size());
            out.insert(out.end(), d.begin(), d.end());
        }
    };

    if (!old_layout) write_patterns();
    for (size_t index = 0; index < m.instruments.size(); ++index) {
        const Instrument& ins = m.instruments[index];
        at.instruments.push_back(out.size());
        at.sample_headers.emplace_back();
        at.sample_data.emplace_back();
        // An instrument without samples defaults to the short header, which ends after the sample
        // count: 4 + 22 + 1 + 2 = 29 bytes.
        const uint32_t size = checked_size(
            ins.header_size.value_or(ins.samples.empty() ? instrument_header_short : instrument_header_full));
        std::vector<uint8_t> h;
        u32(h, size);
        text(h, ins.name, 22);
        u8(h, ins.type);
        u16(h, ins.sample_count_override.value_or(static_cast<uint16_t>(ins.samples.size())));
        u32(h, ins.sample_header_size_override.value_or(sample_header_size));
        h.insert(h.end(), ins.note_map.begin(), ins.note_map.end());
        write_envelope_points(h, ins.volume_envelope);
        write_envelope_points(h, ins.panning_envelope);
        const auto count = [](const Envelope& e) {
            // Capped at 12 to agree with the points write_envelope_points() stores.
            return e.count_override.value_or(static_cast<uint8_t>(std::min<size_t>(e.points.size(), 12)));
        };
        u8(h, count(ins.volume_envelope));
        u8(h, count(ins.panning_envelope));
        u8(h, ins.volume_envelope.sustain);
        u8(h, ins.volume_envelope.loop_start);
        u8(h, ins.volume_envelope.loop_end);
        u8(h, ins.panning_envelope.sustain);
        u8(h, ins.panning_envelope.loop_start);
        u8(h, ins.panning_envelope.loop_end);
        u8(h, ins.volume_envelope.flags);
        u8(h, ins.panning_envelope.flags);
        u8(h, ins.vibrato_type);
        u8(h, ins.vibrato_sweep);
        u8(h, ins.vibrato_depth);
        u8(h, ins.vibrato_rate);
        u16(h, ins.fadeout);
        h.resize(instrument_header_full);  // 22 reserved bytes
        // The full header is always built first, then cut or zero-padded to the declared size, so
        // a short header needs no separate path.
        h.resize(size);
        out.insert(out.end(), h.begin(), h.end());

        for (const Sample& s : ins.samples) {
            at.sample_headers.back().push_back(out.size());
            // Encoded now but held back, since all the sample headers of an instrument precede its
            // data.
            pending[index].push_back(sample_data(s));
            const uint32_t fb = frame_bytes(s);
            uint8_t type = static_cast<uint8_t>(s.loop) | (s.sixteen_bit ? 0x10 : 0);
            // Lengths and loop points are stored in bytes: 100 frames of 16 bits give 200.
            // Overrides are written unscaled. For ADPCM this is the length of the unpacked sample,
            // not of the packed data.
            u32(out, s.length_override.value_or(static_cast<uint32_t>(s.values.size()) * fb));
            u32(out, s.loop_start_override.value_or(s.loop_start * fb));
            u32(out, s.loop_length_override.value_or(s.loop_length * fb));
            u8(out, s.volume);
            u8(out, static_cast<uint8_t>(s.finetune));
            u8(out, s.type_override.value_or(type));
            u8(out, s.panning);
            u8(out, static_cast<uint8_t>(s.relative_note));
            // This otherwise reserved byte is what tells a reader that the data is ADPCM.
            u8(out, s.reserved_override.value_or(s.adpcm ? adpcm_marker : 0));
            text(out, s.name, 22);
        }
        // In the newer layout the data must follow its own instrument's headers, before the next
        // instrument begins.
        if (!old_layout) write_data(index);
    }
    if (old_layout) {
        // In the older layout every instrument header is out by now; the patterns come next, then
        // all sample data in instrument order.
        write_patterns();
        for (size_t index = 0; index < m.instruments.size(); ++index) write_data(index);
    }
    return out;
}

void put_u8(std::vector<uint8_t>& file, size_t offset, uint8_t value) { file.at(offset) = value; }

void put_u16(std::vector<uint8_t>& file, size_t offset, uint16_t value) {
    // The higher offset goes first, so when the value would cross the end, at() throws before
    // either byte has changed.
    file.at(offset + 1) = static_cast<uint8_t>(value >> 8);
    file.at(offset) = static_cast<uint8_t>(value);
}

void put_u32(std::vector<uint8_t>& file, size_t offset, uint32_t value) {
    // Checked up front because the writes below are unchecked; the last valid offset is the file
    // size less 4.
    if (offset + 4 > file.size()) throw std::out_of_range("xm::put_u32: past the end of the file");
    for (int i = 0; i < 4; ++i) file[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace xm
