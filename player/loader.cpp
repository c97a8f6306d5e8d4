// The XM loader: reads header, patterns, instruments and samples through a StreamHandle into a Song.
// SPDX-License-Identifier: Zlib
//
// A module file is outside input. Every count, length and index is bounded before use; where the file
// breaks a limit the rest of the player relies on, the loader keeps what can still be played:
//   channels          0 or more than 32: refused (the sequencer has 32 tracks)
//   song length       0 -> 1, above 256 -> 256; restart position at or beyond it -> 0
//   default speed     0 or negative -> 6; default BPM 0 or negative -> 125
//   patterns          beyond 256 are read (to reach the instruments) and dropped: orders can name 0..255
//   rows              0 -> 1 empty row; beyond 256 the extra rows are read and dropped
//   pattern header    a stored length above its fields: the rest is skipped; packed data is decoded only
//                     within its packed size (a cut pattern keeps its complete cells, the rest is empty)
//   notes             97 -> 255 (key-off); 98 and above -> 0 (no note); instruments above 128 -> 0
//   instruments       beyond 128 are not read: cells can name 1..128
//   samples           more than 32 in one instrument: refused; volume above 64 -> 64
//   instrument header with samples but shorter than the fields it must hold (241 bytes): refused; after
//                     a sample marked with an unknown coding, the reason names that sample
//   sample data       cut short by the end of the file: the sample keeps the frames the file holds
//   loops             clamped into the sample; a loop of length 0 left after clamping -> no loop
//   envelopes         more than 12 points -> 12; y above 64 -> 64; an x that does not increase is moved
//                     one tick after the previous point; a sustain or loop index outside the points turns
//                     that sustain or loop off (and is clamped to the last point)
// Allocation failure refuses the load. Every refusal leaves its reason in the caller's LoadError.
//
// Layouts: version 0x0104 (and any version other than the two below) holds the patterns, then each
// instrument's header, sample headers and sample data. Versions 0x0102 and 0x0103 hold every instrument's
// header with its sample headers first, then the patterns, then the sample data of every instrument in
// instrument and sample order; 0x0102's pattern header is 8 bytes, its row count one byte holding rows - 1.
// An 8-bit sample whose reserved header byte is 0xAD is ADPCM-compressed: 16 signed 8-bit deltas, then
// (length + 1) / 2 bytes of two 4-bit table indices each, low nibble first; a running 8-bit value adds the
// indexed delta and each result is a frame. On a 16-bit sample the marker is ignored.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "player/loader.h"
#include "player/track.h"

namespace qxm {

namespace {

constexpr uint8_t identification[17] = {'E', 'x', 't', 'e', 'n', 'd', 'e', 'd', ' ',
                                        'M', 'o', 'd', 'u', 'l', 'e', ':', ' '};
constexpr int32_t max_channels = 32;
constexpr int32_t max_song_length = 256;
constexpr int32_t max_patterns = 256;
constexpr int32_t max_rows = 256;
constexpr int32_t max_instruments = 128;
constexpr int32_t file_envelope_points = ENVELOPE_POINTS;
constexpr int32_t missing_pattern_rows = 64;
constexpr int32_t pattern_header_bytes = 9;         // length, packing type, rows (16 bits), packed size
constexpr int32_t pattern_header_bytes_0102 = 8;    // the same with rows - 1 in one byte
constexpr size_t max_packed_pattern_bytes = 65535;  // the packed size is a 16-bit field
constexpr int32_t default_speed = 6;
constexpr int32_t default_bpm = 125;
constexpr int32_t guard_bytes = 16;
constexpr uint16_t version_0102 = 0x0102;  // 8-byte pattern headers; instruments before patterns
constexpr uint16_t version_0103 = 0x0103;  // instruments before patterns
constexpr int32_t sample_header_bytes = 40;
// An instrument header with samples holds everything up to the fade-out: size, name, type, sample count,
// sample header size, note map, two envelopes of 12 points, their counts, sustain and loop points, flags,
// auto-vibrato and fade-out.
constexpr uint32_t instrument_fields_bytes = 241;
constexpr uint8_t sample_type_forward = 0x01;
constexpr uint8_t sample_type_ping_pong = 0x02;
constexpr uint8_t sample_type_16_bit = 0x10;
constexpr uint8_t adpcm_marker = 0xAD;
constexpr int32_t adpcm_table_bytes = 16;

// Which part of the file the loader reads, for the warning that names where a cut file ends.
enum class Part : uint8_t { header, pattern, instrument, sample_data };

// Damage a load gets past: where the file first ended and what that cost. Local to one load.
struct Damage {
    bool ended = false;
    Part ended_part = Part::header;
    int32_t ended_index = 0;  // 0-based pattern or instrument
    int32_t ended_total = 0;  // patterns or instruments the file declares
    int32_t patterns = 0;     // patterns empty or cut
    int32_t instruments = 0;  // instruments whose header the file does not hold
    int32_t samples = 0;      // samples whose data is cut or missing
};

// Little-endian reads through the handle. Missing bytes read as 0; `short_read` tells that the last read
// came up short (the stream ended), so loops over cells can stop instead of decoding zeros one by one.
struct Reader {
    StreamHandle* handle = nullptr;
    LoadError* error = nullptr;  // the caller's; may be null
    bool probe = false;          // step over sample data instead of reading it
    bool short_read = false;
    Damage damage;
    // What is being read now: where the file ended when a read first comes up short.
    Part part = Part::header;
    int32_t part_index = 0;
    int32_t part_total = 0;
    int32_t instrument_total = 0;  // instruments the loader reads, for the sentences

    // Records why the load is refused.
    __attribute__((format(printf, 2, 3))) void refuse(const char* format, ...) {
        if (error == nullptr) return;
        va_list args;
        va_start(args, format);
        vsnprintf(error->text, sizeof error->text, format, args);
        va_end(args);
        error->status = LoadStatus::refused;
    }

    // Records damage the load gets past, one sentence per warning.
    __attribute__((format(printf, 2, 3))) void warn(const char* format, ...) {
        if (error == nullptr || error->warning_count >= MAX_LOAD_WARNINGS) return;
        va_list args;
        va_start(args, format);
        vsnprintf(error->warnings[error->warning_count], sizeof error->warnings[0], format, args);
        va_end(args);
        error->warning_count += 1;
    }

    void reading(Part what, int32_t index, int32_t total) {
        part = what;
        part_index = index;
        part_total = total;
    }

    // The file has no more bytes where the loader expected some; the first place is kept.
    void ended_here() {
        if (damage.ended) return;
        damage.ended = true;
        damage.ended_part = part;
        damage.ended_index = part_index;
        damage.ended_total = part_total;
    }

    // Not inlined: dozens of header fields read through it, and a call is small next to the stream's.
    __attribute__((noinline)) void bytes(void* destination, int32_t count) {
        auto* d = static_cast<uint8_t*>(destination);
        memset(d, 0, static_cast<size_t>(count));
        const int32_t got = stream_read(d, count, handle);
        short_read = got < count;
        if (short_read) ended_here();
    }
    uint8_t u8() {
        uint8_t b = 0;
        bytes(&b, 1);
        return b;
    }
    uint16_t u16() {
        uint8_t b[2];
        bytes(b, 2);
        return static_cast<uint16_t>(b[0] | b[1] << 8);
    }
    uint32_t u32() {
        uint8_t b[4];
        bytes(b, 4);
        return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
               static_cast<uint32_t>(b[3]) << 24;
    }
    int32_t tell() { return stream_tell(handle); }
    // Absolute seek to a 64-bit position, limited to what a 32-bit stream can address.
    void seek_to(int64_t position) {
        if (position < 0) position = 0;
        if (position > INT32_MAX) position = INT32_MAX;
        stream_seek(handle, static_cast<int32_t>(position), 0);
        short_read = false;
    }
    void skip(int32_t count) {
        stream_seek(handle, count, 1);
        short_read = false;
    }
    // How many of the next `wanted` bytes the stream holds; the position is left unchanged.
    int64_t available(int64_t wanted) {
        const int32_t start = tell();
        const int64_t limit = static_cast<int64_t>(INT32_MAX) - start;
        if (wanted > limit) wanted = limit;
        if (wanted <= 0) return 0;
        stream_seek(handle, static_cast<int32_t>(wanted), 1);
        const int64_t got = static_cast<int64_t>(tell()) - start;
        seek_to(start);
        return got < 0 ? 0 : (got > wanted ? wanted : got);
    }
};

void* zero_alloc(Reader& in, size_t count, size_t size) {
    void* block = calloc(count ? count : 1, size);
    if (!block) {
        in.refuse("out of memory");
        if (in.error) in.error->status = LoadStatus::memory;
    }
    return block;
}

void normalise_cell(NoteCell& cell) {
    if (cell.note == 97)
        cell.note = 255;
    else if (cell.note > 97)
        cell.note = 0;
    if (cell.instrument > 128) cell.instrument = 0;
}

// Decodes `declared_rows` rows of packed cells from the pattern's packed data, `size` bytes at `data`;
// rows beyond `pattern.rows` are read and dropped. A cell that does not fit entirely in the data ends the
// decoding: the cells before it keep their values, the rest stay empty.
void decode_cells(const uint8_t* data, int32_t size, Pattern* pattern, int32_t declared_rows, int32_t channels) {
    int32_t at = 0;
    for (int32_t row = 0; row < declared_rows; ++row) {
        for (int32_t track = 0; track < channels; ++track) {
            if (at >= size) return;
            NoteCell cell{};
            const uint8_t b = data[at];
            // A mask byte (bit 7 set) is followed by the fields its bits 0..4 name; any other byte is the
            // note of a cell stored whole, followed by its four other fields.
            const int32_t length = (b & 0x80) ? 1 + __builtin_popcount(b & 0x1F) : 5;
            if (at + length > size) return;
            const uint8_t* field = data + at + 1;
            at += length;
            if (b & 0x80) {
                if (b & 0x01) cell.note = *field++;
                if (b & 0x02) cell.instrument = *field++;
                if (b & 0x04) cell.volume = *field++;
                if (b & 0x08) cell.effect = *field++;
                if (b & 0x10) cell.param = *field++;
            } else {
                cell.note = b;
                cell.instrument = field[0];
                cell.volume = field[1];
                cell.effect = field[2];
                cell.param = field[3];
            }
            normalise_cell(cell);
            if (pattern && row < pattern->rows) pattern->cells[row * channels + track] = cell;
        }
    }
}

void read_points(Reader& in, EnvelopePoint* points) {
    for (int32_t i = 0; i < file_envelope_points; ++i) {
        points[i].x = in.u16();
        points[i].y = in.u16();
    }
}

// Keeps every envelope step within the first 12 points (see the table at the top of this file).
void normalise_envelope(EnvelopePoint* points, uint8_t& count, uint8_t& sustain, uint8_t& loop_start, uint8_t& loop_end,
                        uint8_t& flags) {
    if (count > file_envelope_points) count = file_envelope_points;
    for (int32_t i = 0; i < count; ++i) {
        if (points[i].y > 64) points[i].y = 64;
        if (i == 0 || points[i].x > points[i - 1].x) continue;
        if (points[i - 1].x == UINT16_MAX) {  // no room for a later point: the envelope ends before it
            count = static_cast<uint8_t>(i);
            break;
        }
        points[i].x = static_cast<uint16_t>(points[i - 1].x + 1);
    }
    if (count < 2) flags = 0;
    if (sustain >= count) flags &= static_cast<uint8_t>(~2);
    if (loop_start >= count || loop_end >= count) flags &= static_cast<uint8_t>(~4);
    const uint8_t last = count ? static_cast<uint8_t>(count - 1) : 0;
    if (sustain > last) sustain = last;
    if (loop_start > last) loop_start = last;
    if (loop_end > last) loop_end = last;
}

// Loop points within 0..length; without a loop the loop is the whole sample.
void clamp_loop(Sample& s) {
    if (s.loop_mode != 1) {
        if (s.loop_start >= s.length)
            s.loop_length = 0;
        else if (s.loop_length > s.length - s.loop_start)
            s.loop_length = s.length - s.loop_start;
        if (s.loop_length == 0) s.loop_mode = 1;
    }
    if (s.loop_mode == 1) {
        s.loop_start = 0;
        s.loop_length = s.length;
    }
}

// What the loader learns from the sample headers: which samples are ADPCM-compressed (indexed
// [instrument][sample]), and for each instrument the first sample whose reserved byte is neither 0 nor the
// ADPCM marker (-1: none), whose data may be in a form this loader does not know. Local to one load.
struct SampleCoding {
    bool adpcm[max_instruments][MAX_SAMPLES_PER_INSTRUMENT];
    int8_t unknown_marker_sample[max_instruments];
    uint8_t unknown_marker[max_instruments];
};

// Reads a 40-byte sample header; returns its reserved byte (the one before the name).
uint8_t read_sample_header(Reader& in, Sample& s) {
    s.length = in.u32();
    s.loop_start = in.u32();
    s.loop_length = in.u32();
    s.volume = in.u8();
    s.finetune = static_cast<int8_t>(in.u8());
    s.loop_mode = 1;
    s.bits = 8;
    const uint8_t type = in.u8();
    if (type & sample_type_forward) s.loop_mode = 2;
    if (type & sample_type_ping_pong) s.loop_mode = 4;
    if (type & sample_type_16_bit) s.bits = 16;
    if (s.loop_mode == 1) {
        s.loop_start = 0;
        s.loop_length = s.length;
    }
    if (s.bits == 16) {
        s.length >>= 1;
        s.loop_start >>= 1;
        s.loop_length >>= 1;
    }
    if (s.loop_length == 0) {
        s.loop_start = 0;
        s.loop_length = s.length;
        s.loop_mode = 1;
    }
    if (s.volume > 64) s.volume = 64;
    s.panning = in.u8();
    s.relative_note = static_cast<int8_t>(in.u8());
    const uint8_t reserved = in.u8();
    in.bytes(s.name, 22);
    return reserved;
}

// Decodes ADPCM data (the 16-byte table, then packed indices) into 8-bit frames in the high bytes of data.
void decode_adpcm(const uint8_t* table_and_codes, int16_t* data, uint32_t frames) {
    const uint8_t* codes = table_and_codes + adpcm_table_bytes;
    uint8_t running = 0;
    for (uint32_t k = 0; k < frames; ++k) {
        const uint8_t code = k % 2 == 0 ? codes[k / 2] & 0x0F : codes[k / 2] >> 4;
        running = static_cast<uint8_t>(running + table_and_codes[code]);
        data[k] = static_cast<int16_t>(static_cast<uint16_t>(running) << 8);
    }
}

// Reads ADPCM data, which the file stores in 16 + (length + 1) / 2 bytes, into 16-bit frames.
bool read_adpcm_data(Reader& in, Song* song, Sample& s, int32_t instrument_index, int32_t sample_index) {
    const int64_t stored = adpcm_table_bytes + (static_cast<int64_t>(s.length) + 1) / 2;
    const int64_t held = in.available(stored);
    const int32_t start = in.tell();
    if (held < stored) {  // the file ends inside the data: keep the frames its codes describe
        in.ended_here();
        in.damage.samples += 1;
        const int64_t coded = held < adpcm_table_bytes ? 0 : 2 * (held - adpcm_table_bytes);
        if (coded < s.length) s.length = static_cast<uint32_t>(coded);
    }
    clamp_loop(s);
    s.bits = 16;
    if (in.probe) s.length = 0;
    if (s.length != 0) {
        auto* data = static_cast<int16_t*>(zero_alloc(in, static_cast<size_t>(s.length) * 2 + guard_bytes, 1));
        if (!data) return false;
        s.data = data;
        if (song->sample_loader) {
            // The hook gives the plain 8-bit frames; widen them in place from the end.
            auto* raw = reinterpret_cast<uint8_t*>(data);
            song->sample_loader(raw, static_cast<int32_t>(s.length), 8, instrument_index, sample_index);
            for (int64_t k = static_cast<int64_t>(s.length) - 1; k >= 0; --k)
                data[k] = static_cast<int16_t>(static_cast<uint16_t>(raw[k]) << 8);
        } else {
            const size_t coded_bytes = adpcm_table_bytes + (static_cast<size_t>(s.length) + 1) / 2;
            auto* coded = static_cast<uint8_t*>(zero_alloc(in, coded_bytes, 1));
            if (!coded) return false;
            in.bytes(coded, static_cast<int32_t>(coded_bytes));
            if (in.short_read && held >= stored) in.damage.samples += 1;
            decode_adpcm(coded, data, s.length);
            free(coded);
        }
        const uint32_t loop_end = s.loop_start + s.loop_length;
        if (s.loop_mode == 4) data[loop_end] = data[loop_end - 1];
        if (s.loop_mode == 2) data[loop_end] = data[s.loop_start];
    }
    in.seek_to(static_cast<int64_t>(start) + held);
    return true;
}

// Reads (or takes from the hook) the data of one sample and turns it into 16-bit frames with a guard frame.
bool read_sample_data(Reader& in, Song* song, Sample& s, int32_t instrument_index, int32_t sample_index) {
    const int32_t frame_bytes = s.bits / 8;
    const int64_t wanted = static_cast<int64_t>(s.length) * frame_bytes;
    const int64_t held = in.available(wanted);
    if (held < wanted) {  // the file ends inside the data
        s.length = static_cast<uint32_t>(held / frame_bytes);
        in.ended_here();
        in.damage.samples += 1;
    }
    clamp_loop(s);
    if (s.length == 0) return true;
    if (in.probe) {
        in.skip(static_cast<int32_t>(s.length) * frame_bytes);
        s.length = 0;
        clamp_loop(s);
        return true;
    }

    const int32_t byte_count = static_cast<int32_t>(s.length) * frame_bytes;
    auto* data = static_cast<int16_t*>(zero_alloc(in, static_cast<size_t>(s.length) * 2 + guard_bytes, 1));
    if (!data) return false;
    s.data = data;
    auto* raw = reinterpret_cast<uint8_t*>(data);
    if (song->sample_loader) {
        song->sample_loader(raw, byte_count, s.bits, instrument_index, sample_index);
        in.skip(byte_count);
    } else {
        in.bytes(raw, byte_count);
        // A stream that cannot tell its end ahead (a file seeks past it) comes up short only here.
        if (in.short_read && held >= wanted) in.damage.samples += 1;
    }

    if (s.bits == 8) {
        // Widen in place from the end: byte k moves to frame k, which lies at or after it.
        for (int64_t k = static_cast<int64_t>(s.length) - 1; k >= 0; --k)
            data[k] = static_cast<int16_t>(static_cast<uint16_t>(raw[k]) << 8);
        s.bits = 16;
    } else {
        for (uint32_t k = 0; k < s.length; ++k)
            data[k] = static_cast<int16_t>(static_cast<uint16_t>(raw[2 * k] | raw[2 * k + 1] << 8));
    }
    if (!song->sample_loader) {
        uint16_t sum = 0;  // XM data is delta-coded; the sum wraps modulo 65536
        for (uint32_t k = 0; k < s.length; ++k) {
            sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(data[k]));
            data[k] = static_cast<int16_t>(sum);
        }
    }
    // Guard frame one past the loop end, for the mixer's interpolation across the loop seam.
    const uint32_t loop_end = s.loop_start + s.loop_length;
    if (s.loop_mode == 4) data[loop_end] = data[loop_end - 1];
    if (s.loop_mode == 2) data[loop_end] = data[s.loop_start];
    return true;
}

// Refuses an instrument header that cannot be read as one: more samples than an instrument holds, or
// samples under a header too short to hold the fields that describe them. In the 1.04 layout a header
// follows the previous instrument's sample data; when that instrument had samples, an implausible header
// most likely means that data was not stored as its headers say, and the reason says so.
bool plausible_instrument(Reader& in, int32_t index, uint32_t header_size, uint16_t sample_count,
                          const SampleCoding& coding, bool after_sample_data) {
    const bool too_many = sample_count > MAX_SAMPLES_PER_INSTRUMENT;
    const bool too_short = sample_count > 0 && header_size < instrument_fields_bytes;
    if (!too_many && !too_short) return true;
    if (after_sample_data && coding.unknown_marker_sample[index - 1] >= 0) {
        in.refuse(
            "instrument %d cannot be found: sample %d of instrument %d is marked 0x%02X, a sample "
            "coding this player does not read, so where its data ends is unknown",
            index + 1, coding.unknown_marker_sample[index - 1] + 1, index, coding.unknown_marker[index - 1]);
    } else if (too_many) {
        in.refuse("instrument %d declares %u samples; at most %d%s", index + 1, sample_count,
                  MAX_SAMPLES_PER_INSTRUMENT,
                  after_sample_data ? " (its header follows the previous instrument's sample data, which "
                                      "may not be stored as its headers say)"
                                    : "");
    } else {
        in.refuse("instrument %d has %u samples but a header of %u bytes; such a header holds at least %u", index + 1,
                  sample_count, header_size, instrument_fields_bytes);
    }
    return false;
}

// Reads one instrument's header and its sample headers, leaving the stream at its sample data (or, in the
// older layouts, at the next instrument).
bool load_instrument_header(Reader& in, Song* song, int32_t index, SampleCoding& coding, bool after_sample_data) {
    Instrument& ins = song->instruments[index];
    coding.unknown_marker_sample[index] = -1;
    // The instrument owns its samples through these slots; the empty record in the unused ones is never written
    // through them (the loader fills slots below sample_count only, song_free and the name trim skip it).
    for (auto& slot : ins.samples) slot = const_cast<Sample*>(&empty_sample);
    in.reading(Part::instrument, index, in.instrument_total);
    const int64_t start = in.tell();
    const uint32_t header_size = in.u32();
    const int64_t end = start + header_size;
    in.bytes(ins.name, 22);
    in.u8();  // type
    const uint16_t sample_count = in.u16();
    if (in.damage.ended) in.damage.instruments += 1;
    if (!plausible_instrument(in, index, header_size, sample_count, coding, after_sample_data)) return false;
    if (sample_count == 0) {
        in.seek_to(end);
        return true;
    }
    const uint32_t sample_header_size = in.u32();  // each header is taken as 40 bytes
    if (sample_header_size != sample_header_bytes && !in.damage.ended)
        in.warn("instrument %d declares sample headers of %u bytes; they were read as %d", index + 1,
                sample_header_size, sample_header_bytes);
    in.bytes(ins.note_map, NOTE_MAP_SIZE);
    read_points(in, ins.vol_points);
    read_points(in, ins.pan_points);
    ins.vol_point_count = in.u8();
    ins.pan_point_count = in.u8();
    ins.vol_sustain = in.u8();
    ins.vol_loop_start = in.u8();
    ins.vol_loop_end = in.u8();
    ins.pan_sustain = in.u8();
    ins.pan_loop_start = in.u8();
    ins.pan_loop_end = in.u8();
    ins.vol_env_flags = in.u8();
    ins.pan_env_flags = in.u8();
    ins.vibrato_type = in.u8();
    ins.vibrato_sweep = in.u8();
    ins.vibrato_depth = in.u8();
    ins.vibrato_rate = in.u8();
    ins.fadeout = static_cast<uint16_t>(in.u16() << 1);
    normalise_envelope(ins.vol_points, ins.vol_point_count, ins.vol_sustain, ins.vol_loop_start, ins.vol_loop_end,
                       ins.vol_env_flags);
    normalise_envelope(ins.pan_points, ins.pan_point_count, ins.pan_sustain, ins.pan_loop_start, ins.pan_loop_end,
                       ins.pan_env_flags);
    in.seek_to(end);

    ins.sample_count = sample_count;
    const bool header_whole = !in.damage.ended;
    for (int32_t j = 0; j < sample_count; ++j) {
        auto* sample = static_cast<Sample*>(zero_alloc(in, 1, sizeof(Sample)));
        if (!sample) return false;
        ins.samples[j] = sample;
        const uint8_t marker = read_sample_header(in, *sample);
        coding.adpcm[index][j] = marker == adpcm_marker && sample->bits == 8;
        if (marker != 0 && !coding.adpcm[index][j] && coding.unknown_marker_sample[index] < 0) {
            coding.unknown_marker_sample[index] = static_cast<int8_t>(j);
            coding.unknown_marker[index] = marker;
        }
    }
    // An instrument whose header was whole but whose sample headers the file lacks counts as cut too.
    if (header_whole && in.damage.ended) in.damage.instruments += 1;
    return true;
}

// Reads the data of every sample of one instrument, in sample order.
bool load_instrument_data(Reader& in, Song* song, int32_t index, const SampleCoding& coding) {
    Instrument& ins = song->instruments[index];
    in.reading(Part::sample_data, index, in.instrument_total);
    for (int32_t j = 0; j < ins.sample_count; ++j) {
        const bool ok = coding.adpcm[index][j] ? read_adpcm_data(in, song, *ins.samples[j], index, j)
                                               : read_sample_data(in, song, *ins.samples[j], index, j);
        if (!ok) return false;
    }
    return true;
}

// Steps over the header and sample headers of an instrument beyond the 128 that cells can name (older
// layouts only: there they stand before the patterns). Its sample data, after that of the kept ones, is
// never reached.
bool skip_instrument_header(Reader& in, int32_t index, const SampleCoding& coding) {
    const int64_t start = in.tell();
    const uint32_t header_size = in.u32();
    in.skip(23);
    const uint16_t sample_count = in.u16();
    if (in.short_read) return true;
    if (!plausible_instrument(in, index, header_size, sample_count, coding, false)) return false;
    in.seek_to(start + header_size + static_cast<int64_t>(sample_count) * sample_header_bytes);
    return true;
}

// Reads the file's patterns into the song (the first kept_patterns of them), dropping the rest. Each
// header's stored length says where its packed data starts (fields the header holds beyond those read here
// are skipped); the packed size says where the next header starts, and only those bytes are decoded.
bool load_patterns(Reader& in, Song* song, int32_t file_patterns, int32_t kept_patterns, bool short_headers) {
    const int32_t channels = song->channel_count;
    const int32_t header_fields = short_headers ? pattern_header_bytes_0102 : pattern_header_bytes;
    uint8_t* packed = static_cast<uint8_t*>(zero_alloc(in, max_packed_pattern_bytes, 1));
    if (!packed) return false;
    for (int32_t p = 0; p < file_patterns; ++p) {
        in.reading(Part::pattern, p, file_patterns);
        const int64_t header_start = in.tell();
        const uint32_t header_length = in.u32();
        if (header_length != static_cast<uint32_t>(header_fields) && !in.damage.ended) {
            if (header_length > static_cast<uint32_t>(header_fields))
                in.warn("pattern %d declares a header of %u bytes; the %u bytes past its %d fields were skipped", p,
                        header_length, header_length - static_cast<uint32_t>(header_fields), header_fields);
            else
                in.warn("pattern %d declares a header of %u bytes; it was read as %d", p, header_length, header_fields);
        }
        in.u8();  // packing type
        const int32_t declared_rows = short_headers ? in.u8() + 1 : in.u16();
        const uint16_t packed_size = in.u16();
        if (in.short_read && p >= kept_patterns) break;  // the file has ended: nothing more to drop
        if (header_length > static_cast<uint32_t>(header_fields)) in.seek_to(header_start + header_length);
        Pattern* pattern = nullptr;
        if (p < kept_patterns) {
            pattern = &song->patterns[p];
            pattern->rows = declared_rows == 0 ? 1 : (declared_rows > max_rows ? max_rows : declared_rows);
            pattern->cells =
                static_cast<NoteCell*>(zero_alloc(in, static_cast<size_t>(pattern->rows) * channels, sizeof(NoteCell)));
            if (!pattern->cells) {
                free(packed);
                return false;
            }
        }
        if (packed_size != 0) {
            const int64_t data_start = in.tell();
            // Only the bytes the file holds are decoded: a pattern cut by the end of the file keeps its
            // complete cells.
            const int32_t stored = static_cast<int32_t>(in.available(packed_size));
            if (stored < packed_size) in.ended_here();
            in.bytes(packed, stored);
            decode_cells(packed, stored, pattern, declared_rows, channels);
            in.seek_to(data_start + packed_size);
        }
        if (in.damage.ended && p < kept_patterns) in.damage.patterns += 1;
    }
    free(packed);
    return true;
}

bool load_song_records(Song* song, Reader& in) {
    uint8_t id[sizeof identification];
    in.seek_to(0);
    in.bytes(id, sizeof id);
    if (memcmp(id, identification, sizeof id) != 0) {
        in.refuse("not an XM module");
        return false;
    }
    song->tick_handler = sequencer_tick;
    song->initial_global_volume = 64;
    in.bytes(song->name, 20);
    in.u8();  // 0x1A
    in.bytes(song->tracker, 20);

    in.seek_to(58);
    const uint16_t version = in.u16();
    const bool instruments_first = version == version_0102 || version == version_0103;
    const uint32_t header_size = in.u32();
    const uint16_t song_length = in.u16();
    const uint16_t restart_position = in.u16();
    const uint16_t channels = in.u16();
    const uint16_t file_patterns = in.u16();
    const uint16_t instruments = in.u16();
    song->flags = in.u16();
    const auto speed = static_cast<int16_t>(in.u16());
    const auto bpm = static_cast<int16_t>(in.u16());
    in.bytes(song->orders, sizeof song->orders);

    if (channels == 0) {
        in.refuse("0 channels; a module needs at least 1");
        return false;
    }
    if (channels > max_channels) {
        in.refuse("%u channels; at most %d are supported", channels, max_channels);
        return false;
    }
    song->channel_count = static_cast<int16_t>(channels);
    song->song_length =
        static_cast<int16_t>(song_length == 0 ? 1 : (song_length > max_song_length ? max_song_length : song_length));
    song->restart_position = static_cast<int16_t>(restart_position < song->song_length ? restart_position : 0);
    song->default_speed = static_cast<int16_t>(speed > 0 ? speed : default_speed);
    song->default_bpm = static_cast<int16_t>(bpm > 0 ? bpm : default_bpm);
    in.seek_to(60 + static_cast<int64_t>(header_size));

    int32_t referenced = 0;
    for (int32_t i = 0; i < song->song_length; ++i)
        if (song->orders[i] >= referenced) referenced = song->orders[i] + 1;
    song->referenced_patterns = referenced;
    const int32_t kept_patterns = file_patterns < max_patterns ? file_patterns : max_patterns;
    const int32_t pattern_count = kept_patterns > referenced ? kept_patterns : referenced;
    song->patterns = static_cast<Pattern*>(zero_alloc(in, static_cast<size_t>(pattern_count), sizeof(Pattern)));
    if (!song->patterns) return false;
    song->pattern_count = pattern_count;

    const int32_t instrument_count = instruments < max_instruments ? instruments : max_instruments;
    in.instrument_total = instrument_count;
    const auto allocate_instruments = [&] {
        if (instrument_count == 0) return true;
        song->instruments =
            static_cast<Instrument*>(zero_alloc(in, static_cast<size_t>(instrument_count), sizeof(Instrument)));
        song->instrument_count = static_cast<int16_t>(song->instruments ? instrument_count : 0);
        return song->instruments != nullptr;
    };
    // Patterns the orders name but the file lacks: 64 empty rows each.
    const auto add_missing_patterns = [&] {
        for (int32_t p = kept_patterns; p < pattern_count; ++p) {
            Pattern& pattern = song->patterns[p];
            pattern.rows = missing_pattern_rows;
            pattern.cells = static_cast<NoteCell*>(
                zero_alloc(in, static_cast<size_t>(missing_pattern_rows) * channels, sizeof(NoteCell)));
            if (!pattern.cells) return false;
        }
        return true;
    };
    SampleCoding coding{};
    if (instruments_first) {
        if (!allocate_instruments()) return false;
        for (int32_t i = 0; i < instrument_count; ++i)
            if (!load_instrument_header(in, song, i, coding, false)) return false;
        for (int32_t i = instrument_count; i < instruments && !in.short_read; ++i)
            if (!skip_instrument_header(in, i, coding)) return false;
        if (!load_patterns(in, song, file_patterns, kept_patterns, version == version_0102)) return false;
        if (!add_missing_patterns()) return false;
        for (int32_t i = 0; i < instrument_count; ++i)
            if (!load_instrument_data(in, song, i, coding)) return false;
    } else {
        if (!load_patterns(in, song, file_patterns, kept_patterns, false)) return false;
        if (!add_missing_patterns()) return false;
        if (!allocate_instruments()) return false;
        for (int32_t i = 0; i < instrument_count; ++i)
            if (!load_instrument_header(in, song, i, coding, i > 0 && song->instruments[i - 1].sample_count > 0) ||
                !load_instrument_data(in, song, i, coding))
                return false;
    }
    return true;
}

// One sentence for a file that ends early: where, and what is empty or cut because of it.
void warn_of_end(Reader& in) {
    const Damage& d = in.damage;
    if (!d.ended) return;
    char where[96];
    switch (d.ended_part) {
        case Part::header: snprintf(where, sizeof where, "inside the module header"); break;
        case Part::pattern:
            snprintf(where, sizeof where, "inside pattern %d (of %d)", d.ended_index, d.ended_total);
            break;
        case Part::instrument:
            snprintf(where, sizeof where, "inside the header of instrument %d (of %d)", d.ended_index + 1,
                     d.ended_total);
            break;
        case Part::sample_data:
            snprintf(where, sizeof where, "inside the sample data of instrument %d (of %d)", d.ended_index + 1,
                     d.ended_total);
            break;
    }
    char parts[3][40];
    int32_t count = 0;
    if (d.patterns) snprintf(parts[count++], sizeof parts[0], "%d pattern%s", d.patterns, d.patterns == 1 ? "" : "s");
    if (d.instruments)
        snprintf(parts[count++], sizeof parts[0], "%d instrument%s", d.instruments, d.instruments == 1 ? "" : "s");
    if (d.samples) snprintf(parts[count++], sizeof parts[0], "%d sample%s", d.samples, d.samples == 1 ? "" : "s");
    if (count == 0) {
        in.warn("the file ends %s", where);
    } else if (count == 1) {
        in.warn("the file ends %s: %s %s empty or cut", where, parts[0],
                (parts[0][0] == '1' && parts[0][1] == ' ') ? "is" : "are");
    } else if (count == 2) {
        in.warn("the file ends %s: %s and %s are empty or cut", where, parts[0], parts[1]);
    } else {
        in.warn("the file ends %s: %s, %s and %s are empty or cut", where, parts[0], parts[1], parts[2]);
    }
}

}  // namespace

bool load_song(Song* song, StreamHandle* handle, LoadError* error, const LoadOptions& options) {
    if (error) {
        error->text[0] = 0;
        error->status = LoadStatus::ok;
        error->warning_count = 0;
    }
    if (!song || !handle) return false;
    Reader in;
    in.handle = handle;
    in.error = error;
    in.probe = options.probe;
    if (!load_song_records(song, in)) return false;
    warn_of_end(in);
    return true;
}

}  // namespace qxm
