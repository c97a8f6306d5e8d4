// Checks that the test XM writer lays files out as trackers expect, byte for byte where it matters.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

#include "writers/xm_writer.h"

namespace {

// Bytes are combined little-endian. The cast on the top byte matters: a uint8_t is promoted to
// int, and a value of 0x80 or more shifted left by 24 would run into the sign bit. Nothing checks
// the range, so o + 3 must lie inside the file.
uint32_t get_u32(const std::vector<uint8_t>& f, size_t o) {
    return f[o] | f[o + 1] << 8 | f[o + 2] << 16 | static_cast<uint32_t>(f[o + 3]) << 24;
}
uint16_t get_u16(const std::vector<uint8_t>& f, size_t o) { return static_cast<uint16_t>(f[o] | f[o + 1] << 8); }

// The expected offsets add up from the format's fixed parts: the header size is counted from
// offset 60, so 60 + 276 = 336 is the first pattern. With its 9-byte header and 8 bytes of data,
// the second pattern lands at 336 + 9 + 8 = 353.
TEST(XmWriter, HeaderFieldsAndSizes) {
    xm::Module m;
    m.channels = 2;
    m.orders = {0, 1, 0};
    m.restart_position = 1;
    m.default_speed = 3;
    m.default_bpm = 140;
    m.patterns.emplace_back(4);
    m.patterns.emplace_back(2);
    m.instruments.emplace_back();  // no samples
    m.instruments.emplace_back().samples.push_back(xm::Sample::make16({1, 2, 3}));
    xm::Layout at;
    std::vector<uint8_t> f = xm::build(m, &at);

    EXPECT_EQ(std::string(f.begin(), f.begin() + 17), "Extended Module: ");
    EXPECT_EQ(f[37], 0x1A);
    EXPECT_EQ(get_u16(f, 58), 0x0104);
    EXPECT_EQ(get_u32(f, 60), 276u);
    EXPECT_EQ(get_u16(f, 64), 3);  // song length
    EXPECT_EQ(get_u16(f, 66), 1);  // restart
    EXPECT_EQ(get_u16(f, 68), 2);  // channels
    EXPECT_EQ(get_u16(f, 70), 2);  // patterns
    EXPECT_EQ(get_u16(f, 72), 2);  // instruments
    EXPECT_EQ(get_u16(f, 74), 1);  // linear
    EXPECT_EQ(get_u16(f, 76), 3);
    EXPECT_EQ(get_u16(f, 78), 140);
    // The order table starts at offset 80, so this reads the second entry of {0, 1, 0}.
    EXPECT_EQ(f[80 + 1], 1);
    EXPECT_EQ(at.patterns_start, 336u);
    ASSERT_EQ(at.patterns.size(), 2u);
    EXPECT_EQ(at.patterns[0], 336u);
    EXPECT_EQ(get_u32(f, 336), 9u);
    EXPECT_EQ(get_u16(f, 336 + 5), 4);  // rows
    EXPECT_EQ(get_u16(f, 336 + 7), 8);  // 4 rows x 2 empty cells, one mask byte each
    EXPECT_EQ(at.patterns[1], 336u + 9 + 8);
    ASSERT_EQ(at.instruments.size(), 2u);
    // An instrument without samples takes the short 29-byte header, and the next one follows
    // directly. With a sample the header grows to 263 bytes and also states the size of a sample
    // header, 40.
    EXPECT_EQ(get_u32(f, at.instruments[0]), 29u);
    EXPECT_EQ(at.instruments[1], at.instruments[0] + 29);
    EXPECT_EQ(get_u32(f, at.instruments[1]), 263u);
    EXPECT_EQ(get_u16(f, at.instruments[1] + 27), 1);
    EXPECT_EQ(get_u32(f, at.instruments[1] + 29), 40u);
    EXPECT_EQ(at.sample_headers[1][0], at.instruments[1] + 263);
    // The length counts bytes, not frames: three 16-bit values make 6.
    EXPECT_EQ(get_u32(f, at.sample_headers[1][0]), 6u);  // bytes
    EXPECT_EQ(f[at.sample_headers[1][0] + 14], 0x10);    // 16-bit, no loop
    EXPECT_EQ(at.sample_data[1][0], at.sample_headers[1][0] + 40);
    EXPECT_EQ(f.size(), at.sample_data[1][0] + 6);
}

// In a packed cell a first byte with the top bit set is a mask whose low five bits tell which of
// note, instrument, volume, effect and parameter follow. Note plus effect is 0x80 + 0x01 + 0x08 =
// 0x89. A full cell can do without the mask while its note is below 0x80; the note 0x90 would
// itself read as a mask, so 0x9F has to precede it.
TEST(XmWriter, PatternEncodings) {
    struct Case {
        const char* what;
        xm::PatternEncoding encoding;
        xm::Cell cell;
        std::vector<uint8_t> bytes;  // the data of a 1-row, 1-channel pattern
    };
    const Case cases[] = {
        {"empty cell packed", xm::PatternEncoding::packed, {}, {0x80}},
        {"note and effect", xm::PatternEncoding::packed, {49, 0, 0, 0x0F, 0}, {0x89, 49, 0x0F}},
        {"full cell raw", xm::PatternEncoding::packed, {49, 1, 0x40, 0x0C, 0x20}, {49, 1, 0x40, 0x0C, 0x20}},
        {"full cell with high note", xm::PatternEncoding::packed, {0x90, 1, 1, 1, 1}, {0x9F, 0x90, 1, 1, 1, 1}},
        {"unpacked", xm::PatternEncoding::unpacked, {97, 0, 0, 0, 0}, {97, 0, 0, 0, 0}},
        {"size 0", xm::PatternEncoding::empty, {49, 1, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        xm::Module m;
        m.channels = 1;
        m.orders = {0};
        m.patterns.emplace_back(1);
        m.patterns[0].encoding = c.encoding;
        m.patterns[0].at(0, 0) = c.cell;
        xm::Layout at;
        std::vector<uint8_t> f = xm::build(m, &at);
        // The data starts behind the 9-byte pattern header. These modules have no instruments, so
        // it runs to the end of the file, and comparing up to f.end() also catches stray bytes
        // after it.
        const size_t data = at.patterns[0] + 9;
        EXPECT_EQ(get_u16(f, at.patterns[0] + 7), c.bytes.size()) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(f.begin() + static_cast<long>(data), f.end()), c.bytes) << c.what;
    }
}

// Differences wrap at the sample width. From -128 to 127 is 255, stored as 0xFF; in 16 bits, 256
// to -32768 is -33024, which wraps to 0x7F00 and is stored low byte first as 00 7F.
TEST(XmWriter, DeltaCoding) {
    EXPECT_EQ(xm::delta_encode({1, 2, 1}, false), (std::vector<uint8_t>{1, 1, 0xFF}));
    EXPECT_EQ(xm::delta_encode({-128, 127}, false), (std::vector<uint8_t>{0x80, 0xFF}));
    EXPECT_EQ(xm::delta_encode({256, -32768, 32767}, true), (std::vector<uint8_t>{0x00, 0x01, 0x00, 0x7F, 0xFF, 0xFF}));
}

// An override changes the number written in a field while the data keeps its real size. The sample
// claims 1000000 bytes, yet the file ends 2 bytes after its data starts. The header sizes are
// different: they really move what follows, so 60 + 300 puts the patterns at 360.
TEST(XmWriter, OverridesKeepTheLayout) {
    xm::Module m;
    m.orders = {0};
    m.header_size = 300;
    m.song_length_override = 999;
    m.patterns.emplace_back(2);
    m.patterns[0].row_count_override = 7;
    xm::Instrument& ins = m.instruments.emplace_back();
    ins.header_size = 300;
    ins.samples.push_back(xm::Sample::make8({5, 6}));
    ins.samples[0].length_override = 1000000;
    xm::Layout at;
    std::vector<uint8_t> f = xm::build(m, &at);
    EXPECT_EQ(at.patterns_start, 360u);
    EXPECT_EQ(get_u16(f, 64), 999);
    EXPECT_EQ(get_u16(f, at.patterns[0] + 5), 7);
    EXPECT_EQ(at.sample_headers[0][0], at.instruments[0] + 300);
    EXPECT_EQ(get_u32(f, at.sample_headers[0][0]), 1000000u);
    EXPECT_EQ(f.size(), at.sample_data[0][0] + 2);
}

// Versions 0x0102 and 0x0103 put every instrument header (with its sample headers) before the patterns and
// all sample data after them; 0x0102's pattern header is 8 bytes with the row count as one byte, rows - 1.
TEST(XmWriter, OlderLayouts) {
    // Both versions share one set of checks, with the pattern header size as the variable. The
    // 256-row pattern is the largest that a byte holding rows - 1 can express.
    for (const uint16_t version : {0x0102, 0x0103}) {
        SCOPED_TRACE(version);
        xm::Module m;
        m.version = version;
        m.channels = 1;
        m.orders = {0, 1};
        m.patterns.emplace_back(256);
        m.patterns.emplace_back(1);
        m.instruments.emplace_back().samples = {xm::Sample::make8({1, 2}), xm::Sample::make16({3})};
        m.instruments.emplace_back().samples.push_back(xm::Sample::make8({4}));
        xm::Layout at;
        const std::vector<uint8_t> f = xm::build(m, &at);
        const size_t pattern_header = version == 0x0102 ? 8 : 9;
        EXPECT_EQ(get_u16(f, 58), version);
        EXPECT_EQ(at.instruments[0], 336u);
        EXPECT_EQ(at.sample_headers[0][1], at.sample_headers[0][0] + 40);
        EXPECT_EQ(at.instruments[1], at.sample_headers[0][1] + 40);
        EXPECT_EQ(at.patterns[0], at.sample_headers[1][0] + 40);
        EXPECT_EQ(get_u32(f, at.patterns[0]), pattern_header);
        if (version == 0x0102) {
            EXPECT_EQ(f[at.patterns[0] + 5], 255);  // 256 rows
            EXPECT_EQ(f[at.patterns[1] + 5], 0);    // 1 row
        } else {
            EXPECT_EQ(get_u16(f, at.patterns[0] + 5), 256);
        }
        EXPECT_EQ(at.patterns[1], at.patterns[0] + pattern_header + 256);  // one mask byte a row
        EXPECT_EQ(at.sample_data[0][0], at.patterns[1] + pattern_header + 1);
        EXPECT_EQ(at.sample_data[0][1], at.sample_data[0][0] + 2);
        EXPECT_EQ(at.sample_data[1][0], at.sample_data[0][1] + 2);
        EXPECT_EQ(f.size(), at.sample_data[1][0] + 1);
        // The first delta is taken from 0, so the byte equals the sample value itself.
        EXPECT_EQ(f[at.sample_data[1][0]], 4);
    }
}

TEST(XmWriter, AdpcmCoding) {
    // The table is made from the differences in order of appearance; indices are packed low nibble first.
    EXPECT_EQ(xm::adpcm_encode({5, 10, 5, 5, 10}),
              (std::vector<uint8_t>{5, 0xFB, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x21, 0x00}));
    // With a given table the differences are looked up instead of collected. -128 is in slot 15;
    // the step from -128 to 0 is 128, which wraps to -128 and uses slot 15 again; the last step,
    // 0, finds slot 0. That gives the nibbles F, F and 0.
    std::array<int8_t, 16> table{};
    table[15] = -128;
    EXPECT_EQ(xm::adpcm_encode({-128, 0, 0}, table),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x00}));
    EXPECT_EQ(xm::adpcm_encode({}).size(), 16u);
    std::vector<int16_t> seventeen;
    // Adding k each time makes the differences 0, 1, ... 16, which is 17 distinct values for a
    // table of 16.
    for (int16_t k = 0, v = 0; k < 17; ++k) seventeen.push_back(v += k);
    EXPECT_THROW(xm::adpcm_encode(seventeen), std::invalid_argument);
    // The only difference here, 1, is not in the given table, so it cannot be encoded.
    EXPECT_THROW(xm::adpcm_encode({1}, table), std::invalid_argument);

    // In a file: marker 0xAD before the name, the length in frames, 16 + (length + 1) / 2 bytes of data.
    xm::Module m;
    m.orders = {0};
    m.patterns.emplace_back(1);
    // The reference s must not be used once another sample has been pushed, since the vector may
    // move its elements. That is why the flag is set on s first and the second sample is reached
    // by index.
    xm::Sample& s = m.instruments.emplace_back().samples.emplace_back(xm::Sample::make8({1, 2, 3}));
    s.adpcm = true;
    m.instruments[0].samples.push_back(xm::Sample::make16({1}));
    m.instruments[0].samples[1].adpcm = true;
    EXPECT_THROW(xm::build(m), std::invalid_argument);  // 16-bit samples are never compressed
    // Removing the 16-bit sample makes the same module valid again for the layout checks below.
    m.instruments[0].samples.pop_back();
    xm::Layout at;
    const std::vector<uint8_t> f = xm::build(m, &at);
    EXPECT_EQ(get_u32(f, at.sample_headers[0][0]), 3u);
    EXPECT_EQ(f[at.sample_headers[0][0] + 17], 0xAD);
    EXPECT_EQ(f.size(), at.sample_data[0][0] + 16 + 2);
}

}  // namespace
