// Choosing the playback through the C interface, and FT2 playback's audible differences from the intro's.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "player/qxm.h"
#include "tests/player/qxm/modules.h"
#include "writers/xm_writer.h"

namespace {

constexpr int32_t rate = 44100;
constexpr int32_t row_frames = 5292;  // speed 6 at 125 BPM
constexpr int32_t tick_frames = row_frames / 6;

// One channel or more, one instrument with a looped 64-frame sine of amplitude 100 (8-bit).
xm::Module sine_module(int channels = 1, int rows = 16) {
    xm::Module m;
    m.channels = static_cast<uint16_t>(channels);
    m.orders = {0};
    m.patterns.emplace_back(rows);
    xm::Instrument& ins = m.instruments.emplace_back();
    std::vector<int16_t> values(256);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<int16_t>(std::lround(100 * std::sin(i * 2 * M_PI / 64)));
    ins.samples.push_back(xm::Sample::make8(values));
    ins.samples[0].loop = xm::Loop::forward;
    ins.samples[0].loop_length = 256;
    return m;
}

struct Context {
    qxm_context* c = nullptr;
    explicit Context(const std::vector<uint8_t>& bytes) {
        qxm_error error;
        c = qxm_open_memory(bytes.data(), bytes.size(), rate, &error);
        EXPECT_NE(c, nullptr) << error.message;
    }
    ~Context() { qxm_close(c); }
    std::vector<float> render(int32_t frames) {
        std::vector<float> out(2 * static_cast<size_t>(frames));
        EXPECT_EQ(qxm_render_float(c, out.data(), frames), frames);
        return out;
    }
};

// The largest magnitude of both sides over frames [first, end).
float peak(const std::vector<float>& frames, int32_t first, int32_t end) {
    float p = 0.0f;
    for (int32_t i = 2 * first; i < 2 * end; ++i) p = std::max(p, std::fabs(frames[i]));
    return p;
}

std::vector<float> render(const xm::Module& m, qxm_playback playback, int32_t frames) {
    Context context(xm::build(m));
    EXPECT_EQ(qxm_set_playback(context.c, playback), QXM_OK) << qxm_last_error(context.c);
    return context.render(frames);
}

TEST(Playback, ChosenBeforeTheFirstRenderOrSeekOnly) {
    const std::vector<uint8_t> bytes = xm::build(sine_module());
    struct Case {
        const char* what;
        void (*use)(qxm_context*);  // what the context does before the playback is chosen
        qxm_status status;
    };
    const Case cases[] = {
        {"fresh", [](qxm_context*) {}, QXM_OK},
        {"after a render",
         [](qxm_context* c) {
             int16_t f[2];
             qxm_render_s16(c, f, 1);
         },
         QXM_ERROR_STATE},
        {"after an empty render",
         [](qxm_context* c) {
             int16_t f[2];
             qxm_render_s16(c, f, 0);
         },
         QXM_ERROR_STATE},
        {"after a seek", [](qxm_context* c) { qxm_seek_order(c, 0); }, QXM_ERROR_STATE},
        {"after queries",
         [](qxm_context* c) {
             qxm_position p;
             qxm_get_position(c, &p);
             qxm_duration_ms(c);
         },
         QXM_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Context context(bytes);
        EXPECT_EQ(qxm_get_playback(context.c), QXM_PLAYBACK_INTRO);
        c.use(context.c);
        EXPECT_EQ(qxm_set_playback(context.c, QXM_PLAYBACK_FT2), c.status);
        if (c.status == QXM_OK) {
            EXPECT_EQ(qxm_get_playback(context.c), QXM_PLAYBACK_FT2);
            EXPECT_EQ(qxm_set_playback(context.c, QXM_PLAYBACK_INTRO), QXM_OK) << "still before the first render";
            EXPECT_EQ(qxm_get_playback(context.c), QXM_PLAYBACK_INTRO);
        } else {
            EXPECT_EQ(qxm_get_playback(context.c), QXM_PLAYBACK_INTRO);
            EXPECT_NE(std::string(qxm_last_error(context.c)).find("before the first render or seek"), std::string::npos)
                << qxm_last_error(context.c);
        }
    }
    Context context(bytes);
    EXPECT_EQ(qxm_set_playback(context.c, static_cast<qxm_playback>(2)), QXM_ERROR_RANGE);
    EXPECT_STRNE(qxm_last_error(context.c), "");
    EXPECT_EQ(qxm_set_playback(nullptr, QXM_PLAYBACK_FT2), QXM_ERROR_ARGUMENT);
    EXPECT_EQ(qxm_get_playback(nullptr), QXM_PLAYBACK_INTRO);
}

// Choosing the intro's playback explicitly, or going back to it, renders exactly what the default renders.
TEST(Playback, TheIntrosPlaybackIsTheDefaultBitForBit) {
    xm::Module m = sine_module(2);
    m.patterns[0].at(0, 0) = {49, 1, 0, 0, 0};
    m.patterns[0].at(2, 1) = {61, 1, 0x20, 0xE, 0x53};
    m.patterns[0].at(4, 0) = {97, 0, 0, 0, 0};
    const std::vector<uint8_t> bytes = xm::build(m);
    Context plain(bytes);
    const std::vector<float> expected = plain.render(4 * row_frames);
    Context chosen(bytes);
    ASSERT_EQ(qxm_set_playback(chosen.c, QXM_PLAYBACK_INTRO), QXM_OK);
    EXPECT_EQ(chosen.render(4 * row_frames), expected);
    Context back(bytes);
    ASSERT_EQ(qxm_set_playback(back.c, QXM_PLAYBACK_FT2), QXM_OK);
    ASSERT_EQ(qxm_set_playback(back.c, QXM_PLAYBACK_INTRO), QXM_OK);
    EXPECT_EQ(back.render(4 * row_frames), expected);
}

// Where the two playbacks differ audibly: a row of each module, quiet or sounding in each playback.
TEST(Playback, Ft2PlaybackDiffersWhereFastTracker2Does) {
    struct Case {
        const char* what;
        xm::Module module;
        int32_t first, end;  // frames looked at
        bool intro_sounds, ft2_sounds;
    };
    std::vector<Case> cases;
    {
        xm::Module m = sine_module();
        m.patterns[0].at(0, 0) = {49, 1, 0x11, 0, 0};  // volume 1
        cases.push_back({"volume 1 is about -36 dB, not silent", m, row_frames / 2, row_frames, false, true});
    }
    {
        xm::Module m = sine_module();
        m.patterns[0].at(0, 0) = {49, 1, 0, 0, 0};
        m.patterns[0].at(1, 0) = {49, 1, 0, 0x9, 0x02};  // offset 512, past the looped 256 frames
        cases.push_back(
            {"9xx past the end cuts the note", m, row_frames + row_frames / 2, 2 * row_frames, true, false});
    }
    {
        xm::Module m = sine_module();
        m.patterns[0].at(0, 0) = {49, 1, 0, 0x14, 0x03};  // K03
        cases.push_back({"K03 releases on tick 3, not on the row tick", m, tick_frames, 2 * tick_frames, false, true});
    }
    {
        xm::Module m = sine_module();
        m.patterns[0].at(0, 0) = {49, 1, 0, 0x14, 0x03};
        cases.push_back({"K03 has released by tick 4", m, 4 * tick_frames, row_frames, false, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> intro = render(c.module, QXM_PLAYBACK_INTRO, 2 * row_frames);
        const std::vector<float> ft2 = render(c.module, QXM_PLAYBACK_FT2, 2 * row_frames);
        EXPECT_EQ(peak(intro, c.first, c.end) > 0.0f, c.intro_sounds) << peak(intro, c.first, c.end);
        EXPECT_EQ(peak(ft2, c.first, c.end) > 0.0f, c.ft2_sounds) << peak(ft2, c.first, c.end);
    }
}

// The rows each playback plays, as qxm_get_position reports them block by block.
std::vector<std::pair<int32_t, int32_t>> rows_played(const xm::Module& m, qxm_playback playback, int32_t rows) {
    Context context(xm::build(m));
    EXPECT_EQ(qxm_set_playback(context.c, playback), QXM_OK);
    std::vector<std::pair<int32_t, int32_t>> seen;
    std::vector<float> block(2 * 441);
    while (static_cast<int32_t>(seen.size()) < rows) {
        qxm_render_float(context.c, block.data(), 441);
        qxm_position p;
        qxm_get_position(context.c, &p);
        if (seen.empty() || seen.back() != std::make_pair(p.order, p.row)) seen.emplace_back(p.order, p.row);
    }
    return seen;
}

// E6x: after the loop, FT2 starts the next pattern at the loop's row; the intro's playback at row 0.
TEST(Playback, Ft2StartsThePatternAfterALoopAtTheLoopsRow) {
    xm::Module m = sine_module(1, 4);
    m.orders = {0, 1};
    m.patterns[0].at(1, 0) = {0, 0, 0, 0xE, 0x60};
    m.patterns[0].at(2, 0) = {0, 0, 0, 0xE, 0x61};
    m.patterns.emplace_back(4);
    using Rows = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(rows_played(m, QXM_PLAYBACK_INTRO, 8),
              (Rows{{0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}}));
    EXPECT_EQ(rows_played(m, QXM_PLAYBACK_FT2, 8),
              (Rows{{0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3}, {1, 1}, {1, 2}}));
}

// The duration scan runs the chosen playback: a jump FT2 takes differently changes the pass.
TEST(Playback, DurationFollowsThePlayback) {
    xm::Module m = sine_module(1, 4);
    m.orders = {0, 1};
    m.patterns[0].at(1, 0) = {0, 0, 0, 0xE, 0x60};
    m.patterns[0].at(2, 0) = {0, 0, 0, 0xE, 0x61};
    m.patterns.emplace_back(4);
    Context intro(xm::build(m));
    Context ft2(xm::build(m));
    ASSERT_EQ(qxm_set_playback(ft2.c, QXM_PLAYBACK_FT2), QXM_OK);
    // Intro: 6 rows of order 0 and 4 of order 1; FT2: 6 and 3 (order 1 starts at row 1).
    EXPECT_EQ(qxm_duration_frames(intro.c), 10 * row_frames);
    EXPECT_EQ(qxm_duration_frames(ft2.c), 9 * row_frames);
}

// Every cell value a file can hold, drawn by a fixed generator over 4 patterns of 256 rows and 8 tracks:
// notes 0..97, instruments 0..4 (3 has no samples, 4 does not exist), any volume byte, effects 0..35 with any
// parameter, at speed 1 to 31. Instrument 1 has enveloping with sustain and loops at the last point,
// instrument 2 an envelope switched on without points, and a ping-pong sample with a relative note of +40.
xm::Module every_cell_module() {
    xm::Module m = sine_module(8, 256);
    m.orders = {0, 1, 2, 3, 0};
    m.patterns.resize(4, xm::Pattern(256));
    xm::Instrument& enveloped = m.instruments[0];
    enveloped.volume_envelope.points = {{0, 64}, {3, 0}, {5, 64}, {9, 20}};
    enveloped.volume_envelope.flags = 7;
    enveloped.volume_envelope.sustain = 3;
    enveloped.volume_envelope.loop_start = 1;
    enveloped.volume_envelope.loop_end = 3;
    enveloped.panning_envelope = enveloped.volume_envelope;
    enveloped.fadeout = 4000;
    enveloped.vibrato_type = 1;
    enveloped.vibrato_sweep = 3;
    enveloped.vibrato_depth = 15;
    enveloped.vibrato_rate = 60;
    xm::Instrument& empty_envelope = m.instruments.emplace_back();
    empty_envelope.volume_envelope.flags = 7;
    empty_envelope.panning_envelope.flags = 7;
    xm::Sample sample = xm::Sample::make16({0, 3000, -3000, 12000, -20000, 500});
    sample.loop = xm::Loop::ping_pong;
    sample.loop_start = 1;
    sample.loop_length = 4;
    sample.relative_note = 40;
    sample.finetune = -128;
    empty_envelope.samples.push_back(sample);
    m.instruments.emplace_back();  // instrument 3: no samples
    uint32_t state = 12345;
    const auto next = [&state](uint32_t range) {
        state = state * 1103515245u + 12345u;
        return static_cast<uint8_t>((state >> 16) % range);
    };
    for (xm::Pattern& pattern : m.patterns) {
        for (int row = 0; row < 256; ++row) {
            for (int track = 0; track < 8; ++track) {
                xm::Cell cell{next(98), next(5), next(256), next(36), next(256)};
                if (cell.effect == 0xF && cell.param == 0) cell.param = 1 + next(31);
                if (cell.effect == 0xB || cell.effect == 0xD || (cell.effect == 0xE && cell.param >> 4 == 0xE)) {
                    if (next(4) != 0) cell.effect = 0;  // jumps and delays now and then, so the song moves on
                }
                pattern.at(row, track) = cell;
            }
        }
    }
    return m;
}

// Whatever the cells, FT2 playback stays within its records (the sanitizer builds check that), produces
// finite samples, and finds the end of the pass; likewise on the other test modules.
TEST(Playback, Ft2PlaybackPlaysAnyCellsAndTheTestModules) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> modules = {
        {"every cell", xm::build(every_cell_module())}};
    xm::Module amiga = every_cell_module();
    amiga.flags = 0;
    modules.emplace_back("every cell, Amiga periods", xm::build(amiga));
    for (const TestModule& t : test_modules()) modules.emplace_back(t.name, t.bytes);
    for (const auto& [name, bytes] : modules) {
        SCOPED_TRACE(name);
        Context context(bytes);
        ASSERT_EQ(qxm_set_playback(context.c, QXM_PLAYBACK_FT2), QXM_OK);
        EXPECT_GT(qxm_duration_frames(context.c), 0);
        const std::vector<float> frames = context.render(20 * rate);
        size_t bad = 0;
        for (const float f : frames) bad += !std::isfinite(f) || std::fabs(f) > 64.0f;
        EXPECT_EQ(bad, 0u);
    }
}

}  // namespace
