// Checks that the test XM writer lays files out as trackers expect, byte for byte where it matters.
#include <gtest/gtest.h>

#include "writers/xm_writer.h"

namespace {

// Builds small modules with the XM writer and compares the resulting bytes with literal offsets
// and values. The two readers decode little-endian fields, and xm::build also fills a Layout with
// the positions of patterns, instruments, sample headers and sample data, so the tests can find a
// block and check that the blocks follow each other without gaps. The last tests cover delta
// coding and fields that deliberately contradict the content.
uint32_t get_u32(const std::vector<uint8_t>& f, size_t o) {
    // The top byte is cast first because a value of 128 or more shifted by 24 does not fit a
    // signed int. There is no bounds check, so o + 3 must lie inside the file.
    return f[o] | f[o + 1] << 8 | f[o + 2] << 16 | static_cast<uint32_t>(f[o + 3]) << 24;
}
uint16_t get_u16(const std::vector<uint8_t>& f, size_t o) { return static_cast<uint16_t>(f[o] | f[o + 1] << 8); }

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
    EXPECT_EQ(get_u16(f, 64), 3);    // song length
    EXPECT_EQ(get_u16(f, 66), 1);    // restart
    EXPECT_EQ(get_u16(f, 68), 2);    // channels
    EXPECT_EQ(get_u16(f, 70), 2);    // patterns
    EXPECT_EQ(get_u16(f, 72), 2);    // instruments
    EXPECT_EQ(get_u16(f, 74), 1);    // linear
    EXPECT_EQ(get_u16(f, 76), 3);
    EXPECT_EQ(get_u16(f, 78), 140);
    EXPECT_EQ(f[80 + 1], 1);
    // The header size counts from its own field at offset 60, so the patterns begin at 60 + 276 =
    // 336.
    EXPECT_EQ(at.patterns_start, 336u);
    ASSERT_EQ(at.patterns.size(), 2u);
    EXPECT_EQ(at.patterns[0], 336u);
    EXPECT_EQ(get_u32(f, 336), 9u);
    EXPECT_EQ(get_u16(f, 336 + 5), 4);              // rows
    EXPECT_EQ(get_u16(f, 336 + 7), 8);              // 4 rows x 2 empty cells, one mask byte each
    EXPECT_EQ(at.patterns[1], 336u + 9 + 8);
    ASSERT_EQ(at.instruments.size(), 2u);
    // An instrument without samples is only 29 bytes, ending right after its sample count. One
    // with samples takes 263 bytes and adds the sample header size at offset 29.
    EXPECT_EQ(get_u32(f, at.instruments[0]), 29u);
    EXPECT_EQ(at.instruments[1], at.instruments[0] + 29);
    EXPECT_EQ(get_u32(f, at.instruments[1]), 263u);
    EXPECT_EQ(get_u16(f, at.instruments[1] + 27), 1);
    EXPECT_EQ(get_u32(f, at.instruments[1] + 29), 40u);
    EXPECT_EQ(at.sample_headers[1][0], at.instruments[1] + 263);
    // Sample lengths are in bytes, so three 16-bit values count as 6.
    EXPECT_EQ(get_u32(f, at.sample_headers[1][0]), 6u);  // bytes
    EXPECT_EQ(f[at.sample_headers[1][0] + 14], 0x10);    // 16-bit, no loop
    EXPECT_EQ(at.sample_data[1][0], at.sample_headers[1][0] + 40);
    EXPECT_EQ(f.size(), at.sample_data[1][0] + 6);
}

TEST(XmWriter, PatternEncodings) {
    struct Case {
        const char* what;
        xm::PatternEncoding encoding;
        xm::Cell cell;
        std::vector<uint8_t> bytes;  // the data of a 1-row, 1-channel pattern
    };
    // A packed cell starts with a mask byte, 0x80 plus one bit per field present: 0x89 announces
    // note (1) and effect (8), and the zero parameter is left out. A full cell needs no mask
    // unless its note has the top bit set; 0x90 would be read as a mask itself, so 0x9F goes
    // first.
    const Case cases[] = {
        {"empty cell packed", xm::PatternEncoding::packed, {}, {0x80}},
        {"note and effect", xm::PatternEncoding::packed, {49, 0, 0, 0x0F, 0}, {0x89, 49, 0x0F}},
        {"full cell raw", xm::PatternEncoding::packed, {49, 1, 0x40, 0x0C, 0x20}, {49, 1, 0x40, 0x0C, 0x20}},
        {"full cell with high note", xm::PatternEncoding::packed, {0x90, 1, 1, 1, 1},
         {0x9F, 0x90, 1, 1, 1, 1}},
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
        // The 9-byte pattern header precedes the data. With no instruments in the module the data
        // runs to the end of the file, so comparing up to f.end() also catches stray bytes.
        const size_t data = at.patterns[0] + 9;
        EXPECT_EQ(get_u16(f, at.patterns[0] + 7), c.bytes.size()) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(f.begin() + static_cast<long>(data), f.end()), c.bytes) << c.what;
    }
}

TEST(XmWriter, DeltaCoding) {
    EXPECT_EQ(xm::delta_encode({1, 2, 1}, false), (std::vector<uint8_t>{1, 1, 0xFF}));
    // Differences wrap to the sample width: 127 - (-128) = 255 is stored as 0xFF, and a decoder
    // that adds with the same wrap gets 127 back.
    EXPECT_EQ(xm::delta_encode({-128, 127}, false), (std::vector<uint8_t>{0x80, 0xFF}));
    // 16-bit differences are stored low byte first: -32768 - 256 wraps to 0x7F00, written as 00
    // 7F.
    EXPECT_EQ(xm::delta_encode({256, -32768, 32767}, true),
              (std::vector<uint8_t>{0x00, 0x01, 0x00, 0x7F, 0xFF, 0xFF}));
}

TEST(XmWriter, OverridesKeepTheLayout) {
    xm::Module m;
    m.orders = {0};
    // A header size is honoured by moving what follows, so the patterns start at 60 + 300 = 360.
    // The other overrides change only the number written in the file.
    m.header_size = 300;
    m.song_length_override = 999;
    m.patterns.emplace_back(2);
    m.patterns[0].row_count_override = 7;
    xm::Instrument& ins = m.instruments.emplace_back();
    ins.header_size = 300;
    ins.samples.push_back(xm::Sample::make8({5, 6}));
    // The header claims a million bytes while only the two real ones are written, which yields a
    // truncated file for loader tests.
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

}  // namespace
