// The XM loader on files built by the XM writer: layout, cells, samples, instruments, bounds and refusals.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "player/song.h"
#include "player/song_internal.h"
#include "player/track.h"
#include "writers/xm_writer.h"

using qxm::sequencer_tick;

namespace {

// Every test loads through the module interface and leaves nothing loaded.
struct Loader : ::testing::Test {
    std::vector<uint8_t> file;
    void TearDown() override { module_free(); }

    Song* load(const xm::Module& m, xm::Layout* layout = nullptr) {
        file = xm::build(m, layout);
        return load_bytes();
    }
    Song* load_bytes() {
        if (!module_load(file.data(), static_cast<int32_t>(file.size()))) return nullptr;
        return module_song();
    }
};

xm::Module small_module(uint16_t channels = 2, int rows = 4) {
    xm::Module m;
    m.channels = channels;
    m.orders = {0};
    m.patterns.emplace_back(rows);
    return m;
}

std::vector<int16_t> frames(const Sample* s) { return std::vector<int16_t>(s->data, s->data + s->length); }

TEST_F(Loader, HeaderFields) {
    xm::Module m = small_module(3);
    m.orders = {0, 1, 1, 0};
    m.restart_position = 2;
    m.flags = 0;
    m.default_speed = 4;
    m.default_bpm = 150;
    m.patterns.emplace_back(8);
    m.instruments.resize(2);
    Song* song = load(m);
    ASSERT_NE(song, nullptr) << player_last_error();
    EXPECT_STREQ(player_last_error(), "");
    EXPECT_EQ(song->song_length, 4);
    EXPECT_EQ(song->restart_position, 2);
    EXPECT_EQ(song->channel_count, 3);
    EXPECT_EQ(song->flags, 0);
    EXPECT_EQ(song->default_speed, 4);
    EXPECT_EQ(song->default_bpm, 150);
    EXPECT_EQ(song->orders[1], 1);
    EXPECT_EQ(song->orders[4], 0);
    EXPECT_EQ(song->referenced_patterns, 2);
    EXPECT_EQ(song->pattern_count, 2);
    EXPECT_EQ(song->patterns[0].rows, 4);
    EXPECT_EQ(song->patterns[1].rows, 8);
    EXPECT_EQ(song->instrument_count, 2);
    EXPECT_EQ(song->tick_handler, &sequencer_tick);
    EXPECT_EQ(song->initial_global_volume, 64);
    EXPECT_EQ(song->sample_loader, nullptr);
    EXPECT_EQ(module_channel_count(), 3);
}

// One cell written in each encoding; what the pattern holds afterwards.
TEST_F(Loader, CellsInEveryEncoding) {
    struct Case {
        const char* what;
        xm::Cell written;
        NoteCell loaded;
    };
    const Case cases[] = {
        {"full", {49, 1, 0x40, 0x0C, 0x20}, {49, 1, 0x40, 0x0C, 0x20}},
        {"note only", {13, 0, 0, 0, 0}, {13, 0, 0, 0, 0}},
        {"effect only", {0, 0, 0, 0x0F, 0x03}, {0, 0, 0, 0x0F, 0x03}},
        {"key-off", {97, 2, 0, 0, 0}, {255, 2, 0, 0, 0}},
        {"instrument above 128", {1, 200, 0x10, 0, 0}, {1, 0, 0x10, 0, 0}},
        {"instrument 128", {1, 128, 0, 0, 0}, {1, 128, 0, 0, 0}},
        {"note above 97", {98, 1, 0, 0, 0}, {0, 1, 0, 0, 0}},
        {"note 96", {96, 1, 0, 0, 0}, {96, 1, 0, 0, 0}},
    };
    for (auto encoding : {xm::PatternEncoding::packed, xm::PatternEncoding::unpacked}) {
        for (const Case& c : cases) {
            xm::Module m = small_module(3);
            m.patterns[0].encoding = encoding;
            m.patterns[0].at(2, 1) = c.written;
            m.patterns[0].at(3, 2) = {50, 3, 0, 0, 0};  // the cell after it still lines up
            Song* song = load(m);
            ASSERT_NE(song, nullptr) << c.what;
            const NoteCell* cells = song->patterns[0].cells;
            const NoteCell& got = cells[2 * 3 + 1];
            const bool unpacked = encoding == xm::PatternEncoding::unpacked;
            EXPECT_EQ(got.note, c.loaded.note) << c.what << " unpacked " << unpacked;
            EXPECT_EQ(got.instrument, c.loaded.instrument) << c.what << " unpacked " << unpacked;
            EXPECT_EQ(got.volume, c.loaded.volume) << c.what << " unpacked " << unpacked;
            EXPECT_EQ(got.effect, c.loaded.effect) << c.what << " unpacked " << unpacked;
            EXPECT_EQ(got.param, c.loaded.param) << c.what << " unpacked " << unpacked;
            EXPECT_EQ(cells[3 * 3 + 2].note, 50) << c.what << " unpacked " << unpacked;
            EXPECT_EQ(cells[3 * 3 + 2].instrument, 3) << c.what << " unpacked " << unpacked;
            EXPECT_EQ(module_cell(0), 0) << c.what;
        }
    }
}

TEST_F(Loader, UnpackedCellWithNoteZeroReadsFourMoreBytes) {
    xm::Module m = small_module(2, 1);
    m.patterns[0].raw_data = std::vector<uint8_t>{0, 5, 0x30, 1, 2, 0x83, 60, 7};
    Song* song = load(m);
    ASSERT_NE(song, nullptr);
    const NoteCell* c = song->patterns[0].cells;
    EXPECT_EQ(c[0].note, 0);
    EXPECT_EQ(c[0].instrument, 5);
    EXPECT_EQ(c[0].volume, 0x30);
    EXPECT_EQ(c[0].effect, 1);
    EXPECT_EQ(c[0].param, 2);
    EXPECT_EQ(c[1].note, 60);
    EXPECT_EQ(c[1].instrument, 7);
    EXPECT_EQ(c[1].volume, 0);
}

TEST_F(Loader, PackedSizeZeroIsEmptyAndTheNextPatternFollowsItsHeader) {
    xm::Module m = small_module(2, 64);
    m.orders = {0, 1};
    m.patterns[0].encoding = xm::PatternEncoding::empty;
    m.patterns[0].at(5, 0) = {49, 1, 0, 0, 0};  // not written
    m.patterns.emplace_back(2).at(1, 1) = {61, 2, 0, 0, 0};
    Song* song = load(m);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->patterns[0].rows, 64);
    for (int i = 0; i < 64 * 2; ++i) ASSERT_EQ(song->patterns[0].cells[i].note, 0) << i;
    EXPECT_EQ(song->patterns[1].rows, 2);
    EXPECT_EQ(song->patterns[1].cells[3].note, 61);
    EXPECT_EQ(song->patterns[1].cells[3].instrument, 2);
}

// Where a pattern's data starts and ends: after the header's stored length, and packed-size bytes on. Pattern
// 0 has 4 rows of 2 tracks and holds C-4 instrument 1 in row 0, track 0; pattern 1 holds D-5 instrument 2 in
// row 1, track 1. Each case changes how pattern 0 is stored; pattern 1 must load intact after it.
TEST_F(Loader, PatternHeaderLengthAndPackedSizeBoundThePatternData) {
    const uint8_t c4_instrument_1 = 0x83;  // mask: note and instrument follow
    const uint8_t empty_cell = 0x80;
    struct Case {
        const char* what;
        std::vector<uint8_t> data;  // pattern 0's packed data
        uint32_t extra_header;      // bytes the header holds beyond its 9 fields
        bool row_0_kept;            // pattern 0 row 0 track 0 holds C-4 instrument 1
    };
    const std::vector<uint8_t> whole = {c4_instrument_1, 49,         1,          empty_cell, empty_cell,
                                        empty_cell,      empty_cell, empty_cell, empty_cell, empty_cell};
    const Case cases[] = {
        {"whole", whole, 0, true},
        {"a header 4 bytes longer than its fields", whole, 4, true},
        {"a header 300 bytes longer than its fields", whole, 300, true},
        {"cut after row 0: the other rows are empty", {c4_instrument_1, 49, 1, empty_cell}, 0, true},
        {"cut inside the first cell: the cell is dropped", {c4_instrument_1, 49}, 0, false},
        {"a whole cell cut after its note", {49}, 0, false},
        {"bytes after the last row are skipped",
         [&] {
             std::vector<uint8_t> d = whole;
             d.insert(d.end(), {0x97, 0x97, 0x97});
             return d;
         }(),
         0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xm::Module m = small_module(2, 4);
        m.orders = {0, 1};
        m.patterns[0].raw_data = c.data;
        m.patterns.emplace_back(2).at(1, 1) = {62, 2, 0, 0, 0};
        xm::Layout layout;
        file = xm::build(m, &layout);
        const size_t header = layout.patterns[0];
        const size_t header_fields = 9;
        file.insert(file.begin() + static_cast<ptrdiff_t>(header + header_fields), c.extra_header, 0x55);
        xm::put_u32(file, header, static_cast<uint32_t>(header_fields + c.extra_header));
        Song* song = load_bytes();
        ASSERT_NE(song, nullptr) << player_last_error();
        ASSERT_EQ(song->patterns[0].rows, 4);
        const NoteCell* cells = song->patterns[0].cells;
        EXPECT_EQ(cells[0].note, c.row_0_kept ? 49 : 0);
        EXPECT_EQ(cells[0].instrument, c.row_0_kept ? 1 : 0);
        for (int i = 1; i < 4 * 2; ++i) EXPECT_EQ(cells[i].note | cells[i].instrument, 0) << i;
        ASSERT_EQ(song->patterns[1].rows, 2);
        EXPECT_EQ(song->patterns[1].cells[3].note, 62);
        EXPECT_EQ(song->patterns[1].cells[3].instrument, 2);
        EXPECT_EQ(song->patterns[1].cells[0].note, 0);
    }
}

TEST_F(Loader, OrdersNamingMissingPatternsGetEmptyPatterns) {
    xm::Module m = small_module(2, 8);
    m.patterns.resize(38, xm::Pattern(8));
    m.orders = {0, 40, 3};
    m.orders.resize(10, 0);
    m.song_length_override = 3;
    m.orders[5] = 200;  // beyond the song length: does not count
    Song* song = load(m);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->referenced_patterns, 41);
    EXPECT_EQ(song->pattern_count, 41);
    EXPECT_EQ(song->patterns[37].rows, 8);
    for (int p = 38; p <= 40; ++p) {
        EXPECT_EQ(song->patterns[p].rows, 64) << p;
        ASSERT_NE(song->patterns[p].cells, nullptr) << p;
        for (int i = 0; i < 64 * 2; ++i) ASSERT_EQ(song->patterns[p].cells[i].instrument, 0);
    }
}

// One sample per case; the frames and loop it loads with.
TEST_F(Loader, SampleDataAndLoops) {
    struct Case {
        const char* what;
        xm::Sample sample;
        std::vector<int16_t> frames;  // empty: only the loop fields are checked
        uint32_t length, loop_start, loop_length;
        uint8_t loop_mode;
        int32_t guard;  // the frame at the loop end, or at the sample end without a loop
    };
    auto with = [](xm::Sample s, std::function<void(xm::Sample&)> f) {
        f(s);
        return s;
    };
    std::vector<int16_t> ramp500(500);
    for (int i = 0; i < 500; ++i) ramp500[static_cast<size_t>(i)] = static_cast<int16_t>(i * 37 - 9000);
    std::vector<Case> cases = {
        {"8-bit deltas 1 1 -1",
         with(xm::Sample::make8({}),
              [](xm::Sample& s) {
                  s.raw_data = std::vector<uint8_t>{0x01, 0x01, 0xFF};
                  s.length_override = 3;
              }),
         {256, 512, 256},
         3,
         0,
         3,
         1,
         0},
        {"8-bit values", xm::Sample::make8({-128, 127, 0, -1}), {-32768, 32512, 0, -256}, 4, 0, 4, 1, 0},
        {"8-bit wraps in 8 bits",
         with(xm::Sample::make8({}),
              [](xm::Sample& s) {
                  s.raw_data = std::vector<uint8_t>{0x7F, 0x02};
                  s.length_override = 2;
              }),
         {32512, -32512},
         2,
         0,
         2,
         1,
         0},
        {"16-bit values",
         xm::Sample::make16({1000, -1000, 32767, -32768}),
         {1000, -1000, 32767, -32768},
         4,
         0,
         4,
         1,
         0},
        {"16-bit forward loop in bytes",
         with(xm::Sample::make16(ramp500),
              [](xm::Sample& s) {
                  s.loop = xm::Loop::forward;
                  s.loop_start_override = 200;
                  s.loop_length_override = 600;
              }),
         {},
         500,
         100,
         300,
         2,
         ramp500[100]},
        {"ping-pong guard repeats the last loop frame",
         with(xm::Sample::make16({5, 6, 7, 8, 9}),
              [](xm::Sample& s) {
                  s.loop = xm::Loop::ping_pong;
                  s.loop_start = 1;
                  s.loop_length = 2;
              }),
         {5, 6, 7, 7, 9},
         5,
         1,
         2,
         4,
         7},
        {"both loop bits: ping-pong",
         with(xm::Sample::make8({1, 2, 3, 4}),
              [](xm::Sample& s) {
                  s.type_override = 0x03;
                  s.loop_start = 0;
                  s.loop_length = 4;
              }),
         {256, 512, 768, 1024},
         4,
         0,
         4,
         4,
         1024},
        {"forward loop of length 0 is no loop",
         with(xm::Sample::make8({1, 2, 3}),
              [](xm::Sample& s) {
                  s.loop = xm::Loop::forward;
                  s.loop_start = 1;
                  s.loop_length = 0;
              }),
         {256, 512, 768},
         3,
         0,
         3,
         1,
         0},
        {"no loop ignores the loop fields",
         with(xm::Sample::make8({1, 2, 3}),
              [](xm::Sample& s) {
                  s.loop_start = 2;
                  s.loop_length = 7;
              }),
         {},
         3,
         0,
         3,
         1,
         0},
        {"loop longer than the sample is cut at its end",
         with(xm::Sample::make8({1, 2, 3, 4}),
              [](xm::Sample& s) {
                  s.loop = xm::Loop::forward;
                  s.loop_start = 1;
                  s.loop_length = 1000;
              }),
         {256, 512, 768, 1024},
         4,
         1,
         3,
         2,
         512},
        {"loop starting beyond the sample is no loop",
         with(xm::Sample::make8({1, 2}),
              [](xm::Sample& s) {
                  s.loop = xm::Loop::ping_pong;
                  s.loop_start = 5;
                  s.loop_length = 3;
              }),
         {},
         2,
         0,
         2,
         1,
         0},
        {"huge loop values do not wrap",
         with(xm::Sample::make8({1, 2, 3}),
              [](xm::Sample& s) {
                  s.loop = xm::Loop::forward;
                  s.loop_start_override = 1;
                  s.loop_length_override = 0xFFFFFFFF;
              }),
         {},
         3,
         1,
         2,
         2,
         512},
        {"16-bit odd byte length",
         with(xm::Sample::make16({}),
              [](xm::Sample& s) {
                  s.raw_data = std::vector<uint8_t>{0x10, 0x00, 0x20};
                  s.length_override = 3;
              }),
         {16},
         1,
         0,
         1,
         1,
         0},
        {"empty sample", xm::Sample::make16({}), {}, 0, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        xm::Module m = small_module();
        m.instruments.emplace_back().samples.push_back(c.sample);
        Song* song = load(m);
        ASSERT_NE(song, nullptr) << c.what;
        const Sample* s = song->instruments[0].samples[0];
        EXPECT_EQ(s->length, c.length) << c.what;
        EXPECT_EQ(s->loop_start, c.loop_start) << c.what;
        EXPECT_EQ(s->loop_length, c.loop_length) << c.what;
        EXPECT_EQ(s->loop_mode, c.loop_mode) << c.what;
        EXPECT_EQ(s->bits, c.length ? 16 : s->bits) << c.what;
        if (c.length == 0) {
            EXPECT_EQ(s->data, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(s->data, nullptr) << c.what;
        if (!c.frames.empty()) {
            EXPECT_EQ(frames(s), c.frames) << c.what;
        }
        EXPECT_EQ(s->data[s->loop_start + s->loop_length], c.guard) << c.what;
        for (uint32_t k = s->length + 1; k < s->length + 8; ++k) EXPECT_EQ(s->data[k], 0) << c.what;
    }
}

TEST_F(Loader, SixteenBitLoopExample) {
    std::vector<int16_t> values(500);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int16_t>(i * 11);
    xm::Module m = small_module();
    xm::Sample s = xm::Sample::make16(values);
    s.loop = xm::Loop::forward;
    s.loop_start_override = 200;
    s.loop_length_override = 600;
    m.instruments.emplace_back().samples.push_back(s);
    Song* song = load(m);
    ASSERT_NE(song, nullptr);
    const Sample* got = song->instruments[0].samples[0];
    EXPECT_EQ(got->length, 500u);
    EXPECT_EQ(got->loop_start, 100u);
    EXPECT_EQ(got->loop_length, 300u);
    EXPECT_EQ(got->data[400], got->data[100]);
    EXPECT_EQ(got->data[100], 1100);
    EXPECT_EQ(got->data[399], 399 * 11);
}

TEST_F(Loader, SampleHeaderFields) {
    xm::Module m = small_module();
    xm::Sample s = xm::Sample::make8({1});
    s.volume = 40;
    s.finetune = -16;
    s.panning = 200;
    s.relative_note = -12;
    xm::Sample loud = xm::Sample::make8({1});
    loud.volume = 0xFF;
    xm::Instrument& ins = m.instruments.emplace_back();
    ins.samples = {s, loud};
    Song* song = load(m);
    ASSERT_NE(song, nullptr);
    const Instrument& got = song->instruments[0];
    EXPECT_EQ(got.sample_count, 2);
    EXPECT_EQ(got.samples[0]->volume, 40);
    EXPECT_EQ(got.samples[0]->finetune, -16);
    EXPECT_EQ(got.samples[0]->panning, 200);
    EXPECT_EQ(got.samples[0]->relative_note, -12);
    EXPECT_EQ(got.samples[1]->volume, 64);
    for (int j = 2; j < 16; ++j) EXPECT_EQ(got.samples[j], &empty_sample) << j;
}

TEST_F(Loader, InstrumentHeaderFields) {
    xm::Module m = small_module();
    xm::Instrument& ins = m.instruments.emplace_back();
    for (int n = 0; n < 96; ++n) ins.note_map[static_cast<size_t>(n)] = static_cast<uint8_t>(n % 3);
    ins.note_map[95] = 20;  // kept as read
    ins.volume_envelope = {{{0, 64}, {10, 32}, {30, 0}}, 1, 0, 2, 7, {}};
    ins.panning_envelope = {{{0, 32}, {5, 0}}, 0, 0, 1, 1, {}};
    ins.vibrato_type = 1;
    ins.vibrato_sweep = 2;
    ins.vibrato_depth = 3;
    ins.vibrato_rate = 4;
    ins.fadeout = 0x0400;
    ins.samples = {xm::Sample::make8({1}), xm::Sample::make8({2}), xm::Sample::make8({3})};
    Song* song = load(m);
    ASSERT_NE(song, nullptr);
    const Instrument& got = song->instruments[0];
    EXPECT_EQ(got.note_map[4], 1);
    EXPECT_EQ(got.note_map[95], 20);
    EXPECT_EQ(got.vol_point_count, 3);
    EXPECT_EQ(got.vol_points[1].x, 10);
    EXPECT_EQ(got.vol_points[1].y, 32);
    EXPECT_EQ(got.vol_points[2].x, 30);
    EXPECT_EQ(got.vol_sustain, 1);
    EXPECT_EQ(got.vol_loop_start, 0);
    EXPECT_EQ(got.vol_loop_end, 2);
    EXPECT_EQ(got.vol_env_flags, 7);
    EXPECT_EQ(got.pan_point_count, 2);
    EXPECT_EQ(got.pan_points[1].x, 5);
    EXPECT_EQ(got.pan_env_flags, 1);
    EXPECT_EQ(got.vibrato_type, 1);
    EXPECT_EQ(got.vibrato_sweep, 2);
    EXPECT_EQ(got.vibrato_depth, 3);
    EXPECT_EQ(got.vibrato_rate, 4);
    EXPECT_EQ(got.fadeout, 0x0800);
    EXPECT_EQ(got.samples[2]->data[0], 768);
}

TEST_F(Loader, FadeoutIsDoubledWithin16Bits) {
    const struct { uint16_t file, loaded; } cases[] = {{0x0400, 0x0800}, {0, 0}, {0x0FFF, 0x1FFE}, {0x8001, 0x0002}};
    for (const auto& c : cases) {
        xm::Module m = small_module();
        xm::Instrument& ins = m.instruments.emplace_back();
        ins.fadeout = c.file;
        ins.samples.push_back(xm::Sample::make8({1}));
        Song* song = load(m);
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(song->instruments[0].fadeout, c.loaded) << c.file;
    }
}

// An envelope as written, and the count, flags and indices it loads with; points after the first keep
// increasing x.
TEST_F(Loader, EnvelopesStayWithinTheirPoints) {
    struct Case {
        const char* what;
        xm::Envelope written;
        uint8_t count, flags, sustain, loop_start, loop_end;
        std::vector<uint16_t> xs;  // x of the loaded points
    };
    auto points = [](int n) {
        std::vector<std::pair<uint16_t, uint16_t>> p;
        for (int i = 0; i < n; ++i) p.emplace_back(static_cast<uint16_t>(i * 4), 64);
        return p;
    };
    const Case cases[] = {
        {"sound", {points(4), 2, 1, 3, 7, {}}, 4, 7, 2, 1, 3, {0, 4, 8, 12}},
        {"one point: off", {points(1), 0, 0, 0, 7, {}}, 1, 0, 0, 0, 0, {0}},
        {"count 0: off", {points(0), 0, 0, 0, 5, {}}, 0, 0, 0, 0, 0, {}},
        {"count above 12", {points(12), 0, 0, 0, 1, 40}, 12, 1, 0, 0, 0, {}},
        {"sustain beyond the points", {points(3), 9, 0, 1, 3, {}}, 3, 1, 2, 0, 1, {}},
        {"loop end beyond the points", {points(3), 1, 0, 200, 7, {}}, 3, 3, 1, 0, 2, {}},
        {"loop start beyond the points", {points(3), 1, 255, 1, 5, {}}, 3, 1, 1, 2, 1, {}},
        {"x standing still or falling",
         {{{0, 0}, {10, 64}, {10, 32}, {3, 0}, {20, 8}}, 0, 0, 0, 1, {}},
         5,
         1,
         0,
         0,
         0,
         {0, 10, 11, 12, 20}},
        {"x at the top of its range", {{{0, 0}, {65535, 64}, {65535, 32}}, 0, 0, 0, 1, {}}, 2, 1, 0, 0, 0, {0, 65535}},
        {"cut below 2 points: off", {{{65535, 0}, {3, 64}}, 0, 0, 0, 1, {}}, 1, 0, 0, 0, 0, {65535}},
    };
    for (const Case& c : cases) {
        xm::Module m = small_module();
        xm::Instrument& ins = m.instruments.emplace_back();
        ins.volume_envelope = c.written;
        ins.panning_envelope = c.written;
        ins.samples.push_back(xm::Sample::make8({1}));
        Song* song = load(m);
        ASSERT_NE(song, nullptr) << c.what;
        const Instrument& got = song->instruments[0];
        for (int e = 0; e < 2; ++e) {
            const uint8_t count = e ? got.pan_point_count : got.vol_point_count;
            const EnvelopePoint* p = e ? got.pan_points : got.vol_points;
            EXPECT_EQ(count, c.count) << c.what << " envelope " << e;
            EXPECT_EQ(e ? got.pan_env_flags : got.vol_env_flags, c.flags) << c.what << " envelope " << e;
            EXPECT_EQ(e ? got.pan_sustain : got.vol_sustain, c.sustain) << c.what << " envelope " << e;
            EXPECT_EQ(e ? got.pan_loop_start : got.vol_loop_start, c.loop_start) << c.what << " envelope " << e;
            EXPECT_EQ(e ? got.pan_loop_end : got.vol_loop_end, c.loop_end) << c.what << " envelope " << e;
            for (size_t i = 0; i < c.xs.size(); ++i) EXPECT_EQ(p[i].x, c.xs[i]) << c.what << " point " << i;
            for (int i = 1; i < count; ++i) EXPECT_GT(p[i].x, p[i - 1].x) << c.what << " point " << i;
            for (int i = 0; i < count; ++i) EXPECT_LE(p[i].y, 64) << c.what << " point " << i;
        }
    }
}

TEST_F(Loader, EnvelopeValuesAbove64AreLimited) {
    xm::Module m = small_module();
    xm::Instrument& ins = m.instruments.emplace_back();
    ins.volume_envelope = {{{0, 64}, {4, 65}, {8, 0xFFFF}}, 0, 0, 0, 1, {}};
    ins.samples.push_back(xm::Sample::make8({1}));
    Song* song = load(m);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->instruments[0].vol_points[0].y, 64);
    EXPECT_EQ(song->instruments[0].vol_points[1].y, 64);
    EXPECT_EQ(song->instruments[0].vol_points[2].y, 64);
}

TEST_F(Loader, InstrumentsWithoutSamplesSkipByTheirHeaderSize) {
    xm::Module m = small_module();
    m.instruments.resize(3);
    m.instruments[0].header_size = 263;  // a full header with nothing after it
    m.instruments[0].volume_envelope = {{{0, 64}, {4, 0}}, 0, 0, 0, 1, {}};
    m.instruments[1].header_size = 40;
    m.instruments[2].samples.push_back(xm::Sample::make8({3, 4}));
    m.instruments[2].fadeout = 7;
    Song* song = load(m);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->instrument_count, 3);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(song->instruments[i].sample_count, 0) << i;
        EXPECT_EQ(song->instruments[i].vol_point_count, 0) << i;
        for (int j = 0; j < 16; ++j) EXPECT_EQ(song->instruments[i].samples[j], &empty_sample) << i << " " << j;
    }
    EXPECT_EQ(song->instruments[2].fadeout, 14);
    EXPECT_EQ(frames(song->instruments[2].samples[0]), (std::vector<int16_t>{768, 1024}));
}

TEST_F(Loader, LongerHeadersAreSkipped) {
    xm::Module m = small_module(1, 2);
    m.header_size = 400;
    m.patterns[0].at(1, 0) = {30, 1, 0, 0, 0};
    xm::Instrument& ins = m.instruments.emplace_back();
    ins.header_size = 300;
    ins.samples.push_back(xm::Sample::make16({-5, 5}));
    ins.samples[0].relative_note = 3;
    Song* song = load(m);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->patterns[0].cells[1].note, 30);
    EXPECT_EQ(song->instruments[0].samples[0]->relative_note, 3);
    EXPECT_EQ(frames(song->instruments[0].samples[0]), (std::vector<int16_t>{-5, 5}));
}

// The sample loader hook delivers plain values; the loader still widens 8-bit data and writes the guard.
std::vector<std::vector<int32_t>> hook_calls;
void filling_hook(void* destination, int32_t byte_count, int32_t bits, int32_t instrument, int32_t sample) {
    hook_calls.push_back({byte_count, bits, instrument, sample});
    auto* d = static_cast<uint8_t*>(destination);
    for (int32_t k = 0; k < byte_count; ++k) d[k] = static_cast<uint8_t>(k + 1);
}

TEST_F(Loader, SampleLoaderHook) {
    xm::Module m = small_module();
    m.instruments.resize(2);
    m.instruments[1].samples = {xm::Sample::make8({9, 9, 9}), xm::Sample::make16({7, 7})};
    m.instruments[1].samples[0].loop = xm::Loop::forward;
    m.instruments[1].samples[0].loop_start = 1;
    m.instruments[1].samples[0].loop_length = 1;
    m.instruments.emplace_back().samples.push_back(xm::Sample::make8({1}));
    file = xm::build(m);
    module_interface.memory_base = file.data();
    module_interface.memory_size = static_cast<int32_t>(file.size());
    set_stream_callbacks(memory_open, memory_close, memory_read, memory_seek, memory_tell);
    hook_calls.clear();
    Song* song = song_create(nullptr, filling_hook);
    ASSERT_NE(song, nullptr) << player_last_error();
    EXPECT_EQ(song->sample_loader, &filling_hook);
    EXPECT_EQ(hook_calls, (std::vector<std::vector<int32_t>>{{3, 8, 1, 0}, {4, 16, 1, 1}, {1, 8, 2, 0}}));
    const Instrument& ins = song->instruments[1];
    // Not delta-decoded; the guard at the loop end (frame 2) repeats the loop start after the data arrived.
    EXPECT_EQ(frames(ins.samples[0]), (std::vector<int16_t>{0x100, 0x200, 0x200}));
    EXPECT_EQ(frames(ins.samples[1]), (std::vector<int16_t>{0x0201, 0x0403}));
    EXPECT_EQ(frames(song->instruments[2].samples[0]), (std::vector<int16_t>{0x100}));
    song_free(song);
}

// Refusals and their reasons. Each case edits a sound module (or its bytes).
TEST_F(Loader, RefusalsSayWhy) {
    struct Case {
        const char* what;
        std::function<void(xm::Module&)> edit_module;
        std::function<void(std::vector<uint8_t>&, const xm::Layout&)> edit_bytes;
        const char* reason;
    };
    auto sampled = [](int count) {
        xm::Instrument ins;
        for (int j = 0; j < count; ++j) ins.samples.push_back(xm::Sample::make8({1, 2, 3}));
        return ins;
    };
    const Case cases[] = {
        {"wrong identification", nullptr, [](std::vector<uint8_t>& f, const xm::Layout&) { f[9] = 'm'; },
         "not an XM module"},
        {"fewer than 17 bytes", nullptr, [](std::vector<uint8_t>& f, const xm::Layout&) { f.resize(16); },
         "not an XM module"},
        {"empty", nullptr, [](std::vector<uint8_t>& f, const xm::Layout&) { f.clear(); }, "not an XM module"},
        {"0 channels", [](xm::Module& m) { m.channels = 0; }, nullptr, "0 channels; a module needs at least 1"},
        {"33 channels", [](xm::Module& m) { m.channels = 33; }, nullptr, "33 channels; at most 32 are supported"},
        {"96 channels", [](xm::Module& m) { m.channels = 96; }, nullptr, "96 channels; at most 32 are supported"},
        {"65535 channels", [](xm::Module& m) { m.channels = 65535; }, nullptr,
         "65535 channels; at most 32 are supported"},
        {"33 samples in instrument 3",
         [&](xm::Module& m) {
             m.instruments = {sampled(2), xm::Instrument(), sampled(33)};
         },
         nullptr, "instrument 3 declares 33 samples; at most 32"},
        {"a lying sample count",
         [&](xm::Module& m) {
             m.instruments = {sampled(1)};
             m.instruments[0].sample_count_override = 65535;
         },
         nullptr, "instrument 1 declares 65535 samples; at most 32"},
        {"more than 32 samples right after another instrument's sample data",
         [&](xm::Module& m) {
             m.instruments = {sampled(1), sampled(1)};
             m.instruments[1].sample_count_override = 40;
         },
         nullptr,
         "instrument 2 declares 40 samples; at most 32 (its header follows the previous instrument's sample data, "
         "which may not be stored as its headers say)"},
        {"sample data in a coding the loader does not know, shorter than its length says",
         [&](xm::Module& m) {
             // 8 bytes stored for 20 frames: reading 20 runs 12 bytes into instrument 2, whose header is then
             // read from its note map on (a sample count of 0xFFFF at note map entries 6 and 7).
             m.instruments = {sampled(1), sampled(1)};
             xm::Sample& packed = m.instruments[0].samples[0];
             packed.raw_data = std::vector<uint8_t>(8, 0x11);
             packed.length_override = 20;
             packed.reserved_override = 0x5A;
             m.instruments[1].note_map[6] = 0xFF;
             m.instruments[1].note_map[7] = 0xFF;
         },
         nullptr,
         "instrument 2 cannot be found: sample 1 of instrument 1 is marked 0x5A, a sample coding this player does "
         "not read, so where its data ends is unknown"},
        {"samples under a header too short for their fields",
         [&](xm::Module& m) {
             m.instruments = {sampled(1), sampled(2)};
             m.instruments[1].header_size = 240;
         },
         nullptr, "instrument 2 has 2 samples but a header of 240 bytes; such a header holds at least 241"},
        {"33 samples in an instrument of a version 0x0102 file",
         [&](xm::Module& m) {
             m.version = 0x0102;
             m.instruments = {sampled(1), sampled(33)};
         },
         nullptr, "instrument 2 declares 33 samples; at most 32"},
        {"an implausible header among the instruments beyond 128 of a version 0x0103 file",
         [&](xm::Module& m) {
             m.version = 0x0103;
             m.instruments.resize(130);
             m.instruments[129].sample_count_override = 40;
         },
         nullptr, "instrument 130 declares 40 samples; at most 32"},
    };
    for (const Case& c : cases) {
        xm::Module m = small_module();
        m.instruments.push_back(sampled(1));
        if (c.edit_module) c.edit_module(m);
        xm::Layout layout;
        file = xm::build(m, &layout);
        if (c.edit_bytes) c.edit_bytes(file, layout);
        EXPECT_EQ(module_load(file.data(), static_cast<int32_t>(file.size())), 0) << c.what;
        EXPECT_STREQ(player_last_error(), c.reason) << c.what;
        EXPECT_EQ(module_song(), nullptr) << c.what;
        EXPECT_FALSE(module_play()) << c.what;
        EXPECT_FALSE(module_free()) << c.what;
    }
    EXPECT_EQ(module_load(nullptr, 100), 0);
    EXPECT_STREQ(player_last_error(), "no module data");
}

// Limits the player relies on, and how a file that breaks them is loaded.
TEST_F(Loader, OutOfRangeHeaderValuesAreClamped) {
    struct Case {
        const char* what;
        std::function<void(xm::Module&)> edit;
        std::function<void(const Song*)> check;
    };
    const Case cases[] = {
        {"song length 0 plays order 0", [](xm::Module& m) { m.song_length_override = 0; },
         [](const Song* s) {
             EXPECT_EQ(s->song_length, 1);
             EXPECT_EQ(s->referenced_patterns, 1);
         }},
        {"song length above 256",
         [](xm::Module& m) {
             m.orders.assign(256, 1);
             m.song_length_override = 300;
         },
         [](const Song* s) {
             EXPECT_EQ(s->song_length, 256);
             EXPECT_EQ(s->pattern_count, 2);
         }},
        {"restart at the song length",
         [](xm::Module& m) {
             m.orders = {0, 0, 0};
             m.restart_position = 3;
         },
         [](const Song* s) { EXPECT_EQ(s->restart_position, 0); }},
        {"restart inside the song",
         [](xm::Module& m) {
             m.orders = {0, 0, 0};
             m.restart_position = 2;
         },
         [](const Song* s) { EXPECT_EQ(s->restart_position, 2); }},
        {"BPM 0", [](xm::Module& m) { m.default_bpm = 0; }, [](const Song* s) { EXPECT_EQ(s->default_bpm, 125); }},
        {"BPM negative as 16 bits", [](xm::Module& m) { m.default_bpm = 0x8000; },
         [](const Song* s) { EXPECT_EQ(s->default_bpm, 125); }},
        {"BPM 1 kept", [](xm::Module& m) { m.default_bpm = 1; }, [](const Song* s) { EXPECT_EQ(s->default_bpm, 1); }},
        {"speed 0", [](xm::Module& m) { m.default_speed = 0; }, [](const Song* s) { EXPECT_EQ(s->default_speed, 6); }},
        {"speed 31 kept", [](xm::Module& m) { m.default_speed = 31; },
         [](const Song* s) { EXPECT_EQ(s->default_speed, 31); }},
        {"32 channels", [](xm::Module& m) { m.channels = 32; }, [](const Song* s) { EXPECT_EQ(s->channel_count, 32); }},
        {"1 channel", [](xm::Module& m) { m.channels = 1; }, [](const Song* s) { EXPECT_EQ(s->channel_count, 1); }},
        {"pattern of 0 rows", [](xm::Module& m) { m.patterns[0] = xm::Pattern(0); },
         [](const Song* s) {
             EXPECT_EQ(s->patterns[0].rows, 1);
             EXPECT_EQ(s->patterns[0].cells[0].note, 0);
         }},
        {"pattern of 300 rows keeps 256 and the next pattern lines up",
         [](xm::Module& m) {
             m.patterns[0] = xm::Pattern(300);
             m.patterns[0].at(255, 1) = {10, 0, 0, 0, 0};
             m.patterns[0].at(299, 1) = {11, 0, 0, 0, 0};
             m.patterns.emplace_back(1).at(0, 0) = {12, 0, 0, 0, 0};
         },
         [](const Song* s) {
             EXPECT_EQ(s->patterns[0].rows, 256);
             EXPECT_EQ(s->patterns[0].cells[255 * 2 + 1].note, 10);
             EXPECT_EQ(s->patterns[1].cells[0].note, 12);
         }},
        {"more than 256 patterns keeps 256 and still reaches the instruments",
         [](xm::Module& m) {
             m.patterns.resize(300, xm::Pattern(1));
             m.patterns[299].at(0, 0) = {5, 0, 0, 0, 0};
             m.instruments.emplace_back().samples.push_back(xm::Sample::make8({1, 1}));
         },
         [](const Song* s) {
             EXPECT_EQ(s->pattern_count, 256);
             EXPECT_EQ(frames(s->instruments[0].samples[0]), (std::vector<int16_t>{256, 256}));
         }},
        {"more than 128 instruments keeps 128",
         [](xm::Module& m) {
             m.instruments.resize(130);
             m.instruments[127].samples.push_back(xm::Sample::make8({2}));
             m.instruments[129].sample_count_override = 40;  // never read
         },
         [](const Song* s) {
             EXPECT_EQ(s->instrument_count, 128);
             EXPECT_EQ(s->instruments[127].samples[0]->data[0], 512);
         }},
        {"no patterns in the file, orders naming up to 255 (once a fuzzer timeout on a busy machine)",
         [](xm::Module& m) {
             m.channels = 31;
             m.patterns.clear();
             m.orders = {6, 0, 125, 255};
             m.song_length_override = 257;
             m.default_bpm = 1;
         },
         [](const Song* s) {
             EXPECT_EQ(s->song_length, 256);
             EXPECT_EQ(s->pattern_count, 256);
             for (int p = 0; p < 256; ++p) {
                 ASSERT_EQ(s->patterns[p].rows, 64) << p;
                 ASSERT_NE(s->patterns[p].cells, nullptr) << p;
             }
         }},
        {"instrument count above 32767",
         [](xm::Module& m) {
             m.instruments.resize(1);
             m.instrument_count_override = 40000;
         },
         [](const Song* s) { EXPECT_EQ(s->instrument_count, 128); }},
    };
    for (const Case& c : cases) {
        xm::Module m = small_module();
        c.edit(m);
        SCOPED_TRACE(c.what);
        Song* song = load(m);
        ASSERT_NE(song, nullptr) << player_last_error();
        c.check(song);
    }
}

// Lengths and sizes that lie about the file: nothing is read or allocated beyond what it holds.
TEST_F(Loader, LyingSizesStayInsideTheFile) {
    struct Case {
        const char* what;
        std::function<void(xm::Module&)> edit;
        std::function<void(std::vector<uint8_t>&, const xm::Layout&)> patch;
        std::function<void(const Song*)> check;
    };
    const Case cases[] = {
        {"sample length of 4 GB",
         [](xm::Module& m) {
             m.instruments[0].samples[0].length_override = 0xFFFFFFFF;
             m.instruments[0].samples[0].loop = xm::Loop::forward;
             m.instruments[0].samples[0].loop_length = 0x7FFFFFFF;
         },
         nullptr,
         [](const Song* s) {
             const Sample* x = s->instruments[0].samples[0];
             EXPECT_EQ(x->length, 4u);  // the four bytes the file holds
             EXPECT_EQ(x->loop_start + x->loop_length, 4u);
         }},
        {"16-bit sample longer than the file",
         [](xm::Module& m) {
             m.instruments[0].samples[0] = xm::Sample::make16({100, 200, 300});
             m.instruments[0].samples[0].length_override = 1000000;
         },
         nullptr,
         [](const Song* s) {
             EXPECT_EQ(frames(s->instruments[0].samples[0]), (std::vector<int16_t>{100, 200, 300}));
         }},
        {"second sample of an instrument beyond the end",
         [](xm::Module& m) {
             m.instruments[0].samples.push_back(xm::Sample::make8({1}));
             m.instruments[0].samples[0].length_override = 200000;
         },
         nullptr,
         [](const Song* s) {
             EXPECT_EQ(s->instruments[0].samples[1]->length, 0u);
             EXPECT_EQ(s->instruments[0].samples[1]->data, nullptr);
         }},
        {"module header size beyond the file", nullptr,
         [](std::vector<uint8_t>& f, const xm::Layout&) { xm::put_u32(f, 60, 0xFFFFFFF0); },
         [](const Song* s) {
             EXPECT_EQ(s->patterns[0].rows, 1);  // its header reads as zeros
             EXPECT_EQ(s->instruments[0].sample_count, 0);
         }},
        {"instrument header size beyond the file", nullptr,
         [](std::vector<uint8_t>& f, const xm::Layout& at) { xm::put_u32(f, at.instruments[0], 0xFFFFFFFF); },
         [](const Song* s) { EXPECT_EQ(s->instruments[0].samples[0]->length, 0u); }},
        {"65535 patterns declared", [](xm::Module& m) { m.pattern_count_override = 65535; }, nullptr,
         [](const Song* s) { EXPECT_EQ(s->pattern_count, 256); }},
        {"65535 rows of 32 tracks declared",
         [](xm::Module& m) {
             m.channels = 32;
             m.patterns[0].row_count_override = 65535;
         },
         nullptr, [](const Song* s) { EXPECT_EQ(s->patterns[0].rows, 256); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xm::Module m = small_module();
        m.instruments.emplace_back().samples.push_back(xm::Sample::make8({1, 2, 3, 4}));
        if (c.edit) c.edit(m);
        xm::Layout layout;
        file = xm::build(m, &layout);
        if (c.patch) c.patch(file, layout);
        Song* song = load_bytes();
        ASSERT_NE(song, nullptr) << player_last_error();
        c.check(song);
    }
}

// A module with a bit of everything, cut after every byte: each prefix loads (zeros where the file ends)
// or is refused, and never reads outside the block (the sanitizer build checks that).
TEST_F(Loader, EveryTruncationLoadsOrIsRefused) {
    xm::Module m = small_module(3, 3);
    m.orders = {0, 1};
    m.patterns[0].at(1, 2) = {49, 1, 0x40, 0x0C, 0x20};
    m.patterns.emplace_back(2).encoding = xm::PatternEncoding::unpacked;
    m.patterns[1].at(1, 0) = {97, 0, 0, 0, 0};
    xm::Instrument& ins = m.instruments.emplace_back();
    ins.volume_envelope = {{{0, 64}, {8, 0}}, 0, 0, 1, 3, {}};
    ins.samples = {xm::Sample::make8({1, -1, 5, 9}), xm::Sample::make16({300, -300, 7})};
    ins.samples[1].loop = xm::Loop::ping_pong;
    ins.samples[1].loop_start = 1;
    ins.samples[1].loop_length = 2;
    m.instruments.emplace_back();
    const std::vector<uint8_t> whole = xm::build(m);
    for (size_t size = 0; size <= whole.size(); ++size) {
        file.assign(whole.begin(), whole.begin() + static_cast<long>(size));
        Song* song = load_bytes();
        if (size < 17) {
            EXPECT_EQ(song, nullptr) << size;
            continue;
        }
        if (size <= 68) {  // the channel count reads as 0
            EXPECT_EQ(song, nullptr) << size;
            EXPECT_STREQ(player_last_error(), "0 channels; a module needs at least 1") << size;
            continue;
        }
        ASSERT_NE(song, nullptr) << size << ": " << player_last_error();
        for (int32_t i = 0; i < song->instrument_count; ++i)
            for (int32_t j = 0; j < song->instruments[i].sample_count; ++j) {
                const Sample* s = song->instruments[i].samples[j];
                EXPECT_LE(s->loop_start + s->loop_length, s->length) << size;
                EXPECT_EQ(s->data == nullptr, s->length == 0) << size;
            }
        module_free();
    }
    Song* song = load_bytes();
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(frames(song->instruments[0].samples[1]), (std::vector<int16_t>{300, -300, 7}));
    EXPECT_EQ(song->instruments[0].samples[1]->data[3], 7);  // ping-pong guard
}

}  // namespace

namespace {

// Hand-made byte blocks: a valid identification followed by hostile header values and little else.
std::vector<uint8_t> header_filled_with(uint8_t fill, uint16_t channels, size_t size) {
    std::vector<uint8_t> f(size, fill);
    const char* id = "Extended Module: ";
    std::copy(id, id + 17, f.begin());
    if (size >= 70) xm::put_u16(f, 68, channels);
    return f;
}

TEST_F(Loader, HostileHeaders) {
    // Everything 0xFF: 65535 orders, patterns and instruments, speed and BPM -1, header size 4 GB.
    file = header_filled_with(0xFF, 1, 400);
    Song* song = load_bytes();
    ASSERT_NE(song, nullptr) << player_last_error();
    EXPECT_EQ(song->song_length, 256);
    EXPECT_EQ(song->restart_position, 0);
    EXPECT_EQ(song->default_speed, 6);
    EXPECT_EQ(song->default_bpm, 125);
    EXPECT_EQ(song->referenced_patterns, 256);
    EXPECT_EQ(song->pattern_count, 256);
    EXPECT_EQ(song->instrument_count, 128);
    for (int p = 0; p < 256; ++p) ASSERT_EQ(song->patterns[p].rows, 1) << p;  // headers past the end: 0 rows

    // A real header size, then pattern headers of 0xFF: 65535 rows, and a stored header length of 4 GB,
    // which reaches beyond the end of the file: the rows are there, empty.
    file = header_filled_with(0xFF, 32, 3000);
    xm::put_u32(file, 60, 276);
    song = load_bytes();
    ASSERT_NE(song, nullptr) << player_last_error();
    EXPECT_EQ(song->patterns[0].rows, 256);
    for (int i = 0; i < 256 * 32; ++i) ASSERT_EQ(song->patterns[0].cells[i].volume, 0) << i;

    // The same with a header length of 9: the packed data (mask 0xFF, note byte 0xFF: not a note) is
    // decoded within its packed size of 65535 bytes, which the file cuts short.
    xm::put_u32(file, 336, 9);
    song = load_bytes();
    ASSERT_NE(song, nullptr) << player_last_error();
    EXPECT_EQ(song->patterns[0].rows, 256);
    EXPECT_EQ(song->patterns[0].cells[0].note, 0);
    EXPECT_EQ(song->patterns[0].cells[0].instrument, 0);
    EXPECT_EQ(song->patterns[0].cells[0].volume, 0xFF);

    // Only the identification.
    file = header_filled_with(0, 0, 17);
    EXPECT_EQ(load_bytes(), nullptr);
    EXPECT_STREQ(player_last_error(), "0 channels; a module needs at least 1");
}

}  // namespace
