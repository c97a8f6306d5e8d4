// XM variants trackers write: the 1.02 and 1.03 layouts, ADPCM samples, instruments with up to 32 samples.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "player/song.h"
#include "player/song_internal.h"
#include "writers/xm_writer.h"

namespace {

// Output frames of a render: the twin fixtures below play every row within about 8 s.
constexpr int32_t render_frames = 9 * 44100;

// What a loaded module holds and how it sounds: the cells of every pattern, the frames of every sample, and
// the samples of a render through the offline path.
struct Loaded {
    bool ok = false;
    std::string error;
    std::vector<std::vector<uint8_t>> patterns;  // rows, then the cells' five bytes
    std::vector<std::vector<int16_t>> samples;   // every loaded sample in instrument and slot order
    std::vector<int16_t> rendered;
};

Loaded load_and_render(const std::vector<uint8_t>& file) {
    Loaded out;
    out.ok = module_load(file.data(), static_cast<int32_t>(file.size())) != 0;
    out.error = player_last_error();
    if (!out.ok) return out;
    Song* song = module_song();
    for (int32_t p = 0; p < song->pattern_count; ++p) {
        const Pattern& pattern = song->patterns[p];
        std::vector<uint8_t> bytes{static_cast<uint8_t>(pattern.rows), static_cast<uint8_t>(pattern.rows >> 8)};
        for (int32_t c = 0; c < pattern.rows * song->channel_count; ++c) {
            const NoteCell& cell = pattern.cells[c];
            bytes.insert(bytes.end(), {cell.note, cell.instrument, cell.volume, cell.effect, cell.param});
        }
        out.patterns.push_back(bytes);
    }
    for (int32_t i = 0; i < song->instrument_count; ++i)
        for (int32_t j = 0; j < song->instruments[i].sample_count; ++j) {
            const Sample* s = song->instruments[i].samples[j];
            out.samples.emplace_back(s->data, s->data + s->length);
            out.samples.back().push_back(static_cast<int16_t>(s->loop_mode));
            out.samples.back().push_back(static_cast<int16_t>(s->loop_start));
            out.samples.back().push_back(static_cast<int16_t>(s->loop_length));
            // The guard frame after a loop, which the mixer reads.
            if (s->length) out.samples.back().push_back(s->data[s->loop_start + s->loop_length]);
        }
    out.rendered.assign(2 * static_cast<size_t>(render_frames), 0);
    EXPECT_TRUE(song_render_begin(song));
    EXPECT_EQ(song_render(song, out.rendered.data(), render_frames), render_frames);
    song_render_end(song);
    module_free();
    return out;
}

bool audible(const std::vector<int16_t>& rendered) {
    for (int16_t v : rendered)
        if (v != 0) return true;
    return false;
}

// A 1.04 module with something in every part the layouts move: three patterns of 64, 256 and 1 rows (the
// extremes of 0x0102's one-byte row count), 8-bit samples with forward and ping-pong loops and without,
// a 16-bit sample, an instrument without samples, and notes, effects and key-offs that sound them all.
// Every 8-bit sample has at most 16 distinct differences between successive values, so it can be stored
// ADPCM-compressed without loss.
xm::Module twin_module() {
    xm::Module m;
    m.channels = 4;
    m.default_speed = 2;
    m.default_bpm = 200;
    m.orders = {0, 1, 2, 0};
    m.patterns.emplace_back(64);
    m.patterns.emplace_back(256);
    m.patterns.emplace_back(1);
    for (int r = 0; r < 64; r += 4) {
        m.patterns[0].at(r, r / 4 % 4) = {static_cast<uint8_t>(30 + r / 2), static_cast<uint8_t>(1 + r / 4 % 4), 0,
                                          0x04, 0x35};
    }
    m.patterns[0].at(40, 1) = {97, 0, 0, 0, 0};
    for (int r = 0; r < 256; r += 16) m.patterns[1].at(r, 2) = {static_cast<uint8_t>(40 + r / 16), 2, 0x30, 0x0A, 0x02};
    m.patterns[1].at(255, 3) = {70, 1, 0, 0, 0};
    m.patterns[2].at(0, 0) = {50, 3, 0, 0x0C, 0x20};

    std::vector<int16_t> square;
    for (int k = 0; k < 48; ++k) square.push_back(static_cast<int16_t>(k % 12 < 6 ? 90 : -90));
    std::vector<int16_t> triangle;
    for (int k = 0; k < 33; ++k) triangle.push_back(static_cast<int16_t>(k < 16 ? -120 + 15 * k : 120 - 15 * (k - 16)));
    std::vector<int16_t> wave16;
    for (int k = 0; k < 40; ++k) wave16.push_back(static_cast<int16_t>((k * 2749) % 20000 - 10000));

    xm::Instrument& a = m.instruments.emplace_back();
    a.samples.push_back(xm::Sample::make8(square));
    a.samples[0].loop = xm::Loop::forward;
    a.samples[0].loop_start = 12;
    a.samples[0].loop_length = 24;
    a.volume_envelope = {{{0, 64}, {10, 32}, {20, 48}}, 1, 0, 2, 3, {}};
    a.fadeout = 0x200;
    xm::Instrument& b = m.instruments.emplace_back();
    b.samples.push_back(xm::Sample::make8(triangle));
    b.samples[0].loop = xm::Loop::ping_pong;
    b.samples[0].loop_start = 3;
    b.samples[0].loop_length = 27;
    b.samples.push_back(xm::Sample::make8({5, 10, 15, 10, 5, 0, -5}));  // odd length, no loop
    for (size_t n = 48; n < 96; ++n) b.note_map[n] = 1;
    xm::Instrument& c = m.instruments.emplace_back();
    c.samples.push_back(xm::Sample::make16(wave16));
    m.instruments.emplace_back();  // no samples
    return m;
}

void compress_8_bit_samples(xm::Module& m) {
    for (xm::Instrument& ins : m.instruments)
        for (xm::Sample& s : ins.samples)
            if (!s.sixteen_bit) s.adpcm = true;
}

// Each variant holds the same song as the 1.04 file; it loads into the same patterns and samples, and
// renders the same output sample for sample.
TEST(Variants, LoadAndRenderLikeThe104File) {
    const Loaded reference = load_and_render(xm::build(twin_module()));
    ASSERT_TRUE(reference.ok) << reference.error;
    ASSERT_TRUE(audible(reference.rendered));
    ASSERT_EQ(reference.patterns.size(), 3u);
    ASSERT_EQ(reference.samples.size(), 4u);

    struct Case {
        const char* what;
        std::function<void(xm::Module&)> edit;
    };
    const Case cases[] = {
        {"version 0x0102", [](xm::Module& m) { m.version = 0x0102; }},
        {"version 0x0103", [](xm::Module& m) { m.version = 0x0103; }},
        {"ADPCM samples", compress_8_bit_samples},
        {"ADPCM samples in version 0x0102",
         [](xm::Module& m) {
             compress_8_bit_samples(m);
             m.version = 0x0102;
         }},
        {"ADPCM samples in version 0x0103 with longer headers",
         [](xm::Module& m) {
             compress_8_bit_samples(m);
             m.version = 0x0103;
             m.header_size = 300;
             m.instruments[1].header_size = 280;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xm::Module m = twin_module();
        c.edit(m);
        const Loaded variant = load_and_render(xm::build(m));
        ASSERT_TRUE(variant.ok) << variant.error;
        EXPECT_EQ(variant.patterns, reference.patterns);
        EXPECT_EQ(variant.samples, reference.samples);
        EXPECT_TRUE(variant.rendered == reference.rendered);
    }
}

// An instrument with more than 16 samples plays the sample its note map names for each note: the same
// output as one instrument per sample.
TEST(Variants, EverySampleTheNoteMapNamesPlays) {
    for (const int count : {17, 20, 32}) {
        SCOPED_TRACE(count);
        xm::Module many;
        many.channels = 4;
        many.default_speed = 2;
        many.orders = {0};
        many.patterns.emplace_back(96);
        xm::Instrument& big = many.instruments.emplace_back();
        for (int j = 0; j < count; ++j) {
            xm::Sample s = xm::Sample::make8({static_cast<int16_t>(3 * j - 48), static_cast<int16_t>(100 - 2 * j),
                                              static_cast<int16_t>(j), static_cast<int16_t>(-60 + j)});
            s.loop = j % 2 ? xm::Loop::forward : xm::Loop::ping_pong;
            s.loop_start = static_cast<uint32_t>(j % 3);
            s.loop_length = 4 - s.loop_start;
            s.volume = static_cast<uint8_t>(64 - j);
            s.panning = static_cast<uint8_t>(8 * j);
            s.relative_note = static_cast<int8_t>(j % 5 - 2);
            big.samples.push_back(s);
        }
        for (size_t n = 0; n < 96; ++n) big.note_map[n] = static_cast<uint8_t>((n * 7) % static_cast<size_t>(count));

        // The same samples as separate instruments, each cell naming the instrument its note maps to.
        xm::Module separate = many;
        separate.instruments.clear();
        for (int j = 0; j < count; ++j)
            separate.instruments.emplace_back().samples.push_back(big.samples[static_cast<size_t>(j)]);
        for (int r = 0; r < 96; ++r) {
            const auto note = static_cast<uint8_t>(r + 1);
            many.patterns[0].at(r, r % 4) = {note, 1, 0, 0, 0};
            separate.patterns[0].at(r, r % 4) = {note, static_cast<uint8_t>(big.note_map[static_cast<size_t>(r)] + 1),
                                                 0, 0, 0};
        }

        const Loaded one = load_and_render(xm::build(many));
        const Loaded apart = load_and_render(xm::build(separate));
        ASSERT_TRUE(one.ok) << one.error;
        ASSERT_TRUE(apart.ok) << apart.error;
        EXPECT_EQ(one.samples, apart.samples);
        EXPECT_TRUE(audible(apart.rendered));
        EXPECT_TRUE(one.rendered == apart.rendered);
    }
}

struct AdpcmLoader : ::testing::Test {
    void TearDown() override { module_free(); }
};

std::vector<int16_t> frames(const Sample* s) { return std::vector<int16_t>(s->data, s->data + s->length); }

// One instrument with an ADPCM sample of hand-written bytes, then a plain sample, then a second instrument:
// what each decodes to shows the table lookup, the nibble order and where the loader looks next.
xm::Module adpcm_module(std::vector<uint8_t> data, uint32_t length) {
    xm::Module m;
    m.channels = 1;
    m.orders = {0};
    m.patterns.emplace_back(1);
    xm::Instrument& ins = m.instruments.emplace_back();
    xm::Sample& s = ins.samples.emplace_back();
    s.raw_data = std::move(data);
    s.length_override = length;
    s.reserved_override = 0xAD;
    ins.samples.push_back(xm::Sample::make8({1, 2}));
    m.instruments.emplace_back().samples.push_back(xm::Sample::make16({-7}));
    return m;
}

// A table of deltas 0, 1, -1, 16, -128 and zeros.
std::vector<uint8_t> adpcm_table() { return {0, 1, 0xFF, 16, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }

TEST_F(AdpcmLoader, DecodesTableIndicesLowNibbleFirst) {
    struct Case {
        const char* what;
        std::vector<uint8_t> codes;
        uint32_t length;
        std::vector<int16_t> values;  // 8-bit frames, before widening
    };
    const Case cases[] = {
        {"low nibble first", {0x21, 0x33}, 4, {1, 0, 16, 32}},
        {"the running value wraps", {0x44, 0x22}, 4, {-128, 0, -1, -2}},
        {"odd length: the last high nibble is not a frame", {0x11, 0x31}, 3, {1, 2, 3}},
        {"one frame", {0x03}, 1, {16}},
        {"no frames: the table alone", {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> data = adpcm_table();
        data.insert(data.end(), c.codes.begin(), c.codes.end());
        const std::vector<uint8_t> file = xm::build(adpcm_module(data, c.length));
        ASSERT_TRUE(module_load(file.data(), static_cast<int32_t>(file.size()))) << player_last_error();
        const Song* song = module_song();
        std::vector<int16_t> expected;
        for (int16_t v : c.values) expected.push_back(static_cast<int16_t>(v * 256));
        EXPECT_EQ(frames(song->instruments[0].samples[0]), expected);
        EXPECT_EQ(song->instruments[0].samples[0]->bits, 16);
        // The data after it lies where 16 + (length + 1) / 2 bytes end.
        EXPECT_EQ(frames(song->instruments[0].samples[1]), (std::vector<int16_t>{256, 512}));
        EXPECT_EQ(frames(song->instruments[1].samples[0]), (std::vector<int16_t>{-7}));
        module_free();
    }
}

TEST_F(AdpcmLoader, EdgeCases) {
    // Cut short inside the codes: the frames the codes hold. Inside the table: no frames.
    {
        std::vector<uint8_t> data = adpcm_table();
        data.insert(data.end(), {0x11, 0x11, 0x11});
        xm::Module m = adpcm_module(data, 100);
        m.instruments[0].samples.pop_back();
        m.instruments.pop_back();
        const std::vector<uint8_t> file = xm::build(m);
        ASSERT_TRUE(module_load(file.data(), static_cast<int32_t>(file.size())));
        EXPECT_EQ(frames(module_song()->instruments[0].samples[0]),
                  (std::vector<int16_t>{256, 512, 768, 1024, 1280, 1536}));
        module_free();
        std::vector<uint8_t> cut = file;
        cut.resize(cut.size() - 3 - 8);
        ASSERT_TRUE(module_load(cut.data(), static_cast<int32_t>(cut.size())));
        EXPECT_EQ(module_song()->instruments[0].samples[0]->length, 0u);
        EXPECT_EQ(module_song()->instruments[0].samples[0]->data, nullptr);
        module_free();
    }
    // A loop in an ADPCM sample gets its guard frame like any other.
    {
        xm::Module m = adpcm_module({}, 0);
        m.instruments[0].samples[0] = xm::Sample::make8({10, 20, 30, 40});
        m.instruments[0].samples[0].adpcm = true;
        m.instruments[0].samples[0].loop = xm::Loop::forward;
        m.instruments[0].samples[0].loop_start = 1;
        m.instruments[0].samples[0].loop_length = 2;
        const std::vector<uint8_t> file = xm::build(m);
        ASSERT_TRUE(module_load(file.data(), static_cast<int32_t>(file.size())));
        const Sample* s = module_song()->instruments[0].samples[0];
        // Frame 3, just past the loop, becomes the guard frame: a copy of the loop start.
        EXPECT_EQ(frames(s), (std::vector<int16_t>{2560, 5120, 7680, 5120}));
        module_free();
    }
    // The marker on a 16-bit sample is not ADPCM: the data is read as plain delta-coded 16-bit frames.
    {
        xm::Module m = adpcm_module({}, 0);
        m.instruments[0].samples[0] = xm::Sample::make16({1000, -1000, 3});
        m.instruments[0].samples[0].reserved_override = 0xAD;
        const std::vector<uint8_t> file = xm::build(m);
        ASSERT_TRUE(module_load(file.data(), static_cast<int32_t>(file.size())));
        EXPECT_EQ(frames(module_song()->instruments[0].samples[0]), (std::vector<int16_t>{1000, -1000, 3}));
        EXPECT_EQ(frames(module_song()->instruments[0].samples[1]), (std::vector<int16_t>{256, 512}));
        module_free();
    }
}

// The sample loader hook gives ADPCM samples as plain 8-bit frames; the stream still steps over the
// compressed data.
std::vector<std::vector<int32_t>> hook_calls;
void counting_hook(void* destination, int32_t byte_count, int32_t bits, int32_t instrument, int32_t sample) {
    hook_calls.push_back({byte_count, bits, instrument, sample});
    auto* d = static_cast<uint8_t*>(destination);
    for (int32_t k = 0; k < byte_count; ++k) d[k] = static_cast<uint8_t>(10 * (k + 1));
}

TEST_F(AdpcmLoader, SampleLoaderHookGetsPlainFrames) {
    std::vector<uint8_t> data = adpcm_table();
    data.insert(data.end(), {0x11, 0x01});
    const std::vector<uint8_t> file = xm::build(adpcm_module(data, 3));
    module_interface.memory_base = file.data();
    module_interface.memory_size = static_cast<int32_t>(file.size());
    set_stream_callbacks(memory_open, memory_close, memory_read, memory_seek, memory_tell);
    hook_calls.clear();
    Song* song = song_create(nullptr, counting_hook);
    ASSERT_NE(song, nullptr) << player_last_error();
    EXPECT_EQ(hook_calls, (std::vector<std::vector<int32_t>>{{3, 8, 0, 0}, {2, 8, 0, 1}, {2, 16, 1, 0}}));
    EXPECT_EQ(frames(song->instruments[0].samples[0]), (std::vector<int16_t>{2560, 5120, 7680}));
    EXPECT_EQ(frames(song->instruments[0].samples[1]), (std::vector<int16_t>{2560, 5120}));
    song_free(song);
}

// The older layouts: what the loader does with the bounds it keeps for 1.04 files.
TEST(OlderLayouts, Bounds) {
    struct Case {
        const char* what;
        std::function<void(xm::Module&)> edit;
        std::function<void(std::vector<uint8_t>&)> cut;
        std::function<void(const Song*)> check;
    };
    const Case cases[] = {
        {"more than 128 instruments: the rest are stepped over to reach the patterns",
         [](xm::Module& m) {
             m.instruments.resize(131);
             m.instruments[127].samples.push_back(xm::Sample::make8({2, 2}));
             m.instruments[130].samples.push_back(xm::Sample::make8({9, 9, 9}));
         },
         nullptr,
         [](const Song* s) {
             EXPECT_EQ(s->instrument_count, 128);
             EXPECT_EQ(s->patterns[0].cells[0].note, 49);
             EXPECT_EQ(frames(s->instruments[127].samples[0]), (std::vector<int16_t>{512, 512}));
         }},
        {"sample data cut short by the end of the file",
         [](xm::Module& m) {
             m.instruments[0].samples.push_back(xm::Sample::make16({5, 6, 7}));
         },
         [](std::vector<uint8_t>& f) { f.resize(f.size() - 3); },
         [](const Song* s) {
             EXPECT_EQ(frames(s->instruments[0].samples[0]), (std::vector<int16_t>{256, 256}));
             EXPECT_EQ(frames(s->instruments[0].samples[1]), (std::vector<int16_t>{5}));
         }},
        {"the file ends among the patterns",
         [](xm::Module& m) {
             m.patterns.emplace_back(8).at(7, 0) = {20, 0, 0, 0, 0};
         },
         [](std::vector<uint8_t>& f) { f.resize(f.size() - 2 - 8); },
         [](const Song* s) {
             EXPECT_EQ(s->patterns[0].cells[0].note, 49);
             EXPECT_EQ(s->instruments[0].samples[0]->length, 0u);
         }},
    };
    for (const uint16_t version : {0x0102, 0x0103}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (version == 0x0102 ? " (0x0102)" : " (0x0103)"));
            xm::Module m;
            m.version = version;
            m.channels = 2;
            m.orders = {0};
            m.patterns.emplace_back(4).at(0, 0) = {49, 1, 0, 0, 0};
            m.instruments.emplace_back().samples.push_back(xm::Sample::make8({1, 1}));
            c.edit(m);
            std::vector<uint8_t> file = xm::build(m);
            if (c.cut) c.cut(file);
            ASSERT_TRUE(module_load(file.data(), static_cast<int32_t>(file.size()))) << player_last_error();
            c.check(module_song());
            module_free();
        }
    }
}

}  // namespace
