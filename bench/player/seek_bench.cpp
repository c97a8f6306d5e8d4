// Seeking in a 30-minute module against rendering blocks of it, and the one-off pass scan a first seek pays.
// SPDX-License-Identifier: Zlib
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "player/qxm.h"
#include "writers/xm_writer.h"

namespace {

constexpr int32_t rate = 44100;
constexpr int32_t block_frames = 884;  // one 20 ms block at 44100 Hz, as the library mixes them

// 8 channels, 236 orders of 64 rows at speed 6 and 125 BPM (7.68 s each): 30 minutes and 12 seconds, so the
// pass ends at the 30-minute cap. Notes, volume slides, vibrato and tempo changes keep the sequencer busy.
const std::vector<uint8_t>& long_song() {
    static const std::vector<uint8_t> bytes = [] {
        xm::Module m;
        m.channels = 8;
        for (int o = 0; o < 236; ++o) m.orders.push_back(static_cast<uint8_t>(o % 16));
        for (int p = 0; p < 16; ++p) {
            xm::Pattern& pattern = m.patterns.emplace_back(64);
            for (int row = 0; row < 64; ++row)
                for (int c = 0; c < 8; ++c) {
                    xm::Cell& cell = pattern.at(row, c);
                    if ((row + c) % 4 == 0) cell = {static_cast<uint8_t>(25 + (row * 7 + c * 5 + p) % 60), 1, 0, 0, 0};
                    if ((row + c) % 4 == 1) cell.effect = 0xA, cell.param = 0x02;
                    if ((row + c) % 4 == 2) cell.effect = 0x4, cell.param = 0x46;
                }
            pattern.at(0, 7).effect = 0xF;
            pattern.at(0, 7).param = 125;  // the same tempo, set again: a tempo effect on every pattern
        }
        xm::Instrument& ins = m.instruments.emplace_back();
        std::vector<int16_t> wave;
        for (int k = 0; k < 256; ++k) wave.push_back(static_cast<int16_t>((k * 37) % 200 - 100));
        ins.samples.push_back(xm::Sample::make8(wave));
        ins.samples.back().loop = xm::Loop::forward;
        ins.samples.back().loop_length = 256;
        return xm::build(m);
    }();
    return bytes;
}

// Opened in the playback the benchmark's argument names (QXM_PLAYBACK_INTRO or QXM_PLAYBACK_FT2).
qxm_context* open_long(const benchmark::State& state) {
    qxm_context* context = qxm_open_memory(long_song().data(), long_song().size(), rate, nullptr);
    if (context == nullptr) std::abort();
    if (qxm_set_playback(context, static_cast<qxm_playback>(state.range(0))) != QXM_OK) std::abort();
    return context;
}

// Every benchmark runs in both playbacks: FT2 playback's snapshots also hold its own sequencer's state.
void both_playbacks(benchmark::internal::Benchmark* b) {
    b->ArgName("ft2")->Arg(QXM_PLAYBACK_INTRO)->Arg(QXM_PLAYBACK_FT2);
}

// A seek to a time spread over the whole pass, once the pass scan has run.
void BM_SeekMs(benchmark::State& state) {
    qxm_context* context = open_long(state);
    const int64_t length = qxm_duration_ms(context);
    int64_t ms = 0;
    for (auto _ : state) {
        ms = (ms + 997 * 61) % length;
        qxm_seek_ms(context, ms);
    }
    qxm_close(context);
}
BENCHMARK(BM_SeekMs)->Apply(both_playbacks)->Unit(benchmark::kMicrosecond);

// A seek to a row of an order, likewise.
void BM_SeekPosition(benchmark::State& state) {
    qxm_context* context = open_long(state);
    qxm_duration_ms(context);
    int32_t order = 0;
    for (auto _ : state) {
        order = (order + 37) % 236;
        qxm_seek_position(context, order, 33);
    }
    qxm_close(context);
}
BENCHMARK(BM_SeekPosition)->Apply(both_playbacks)->Unit(benchmark::kMicrosecond);

// What a seek is measured against: rendering one block of the same song.
void BM_RenderBlock(benchmark::State& state) {
    qxm_context* context = open_long(state);
    std::vector<int16_t> buffer(2 * block_frames);
    for (auto _ : state) qxm_render_s16(context, buffer.data(), block_frames);
    qxm_close(context);
}
BENCHMARK(BM_RenderBlock)->Apply(both_playbacks)->Unit(benchmark::kMicrosecond);

// The pass scan alone, which the first call that needs the duration (or a seek) pays once.
void BM_PassScan(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        qxm_context* context = open_long(state);
        state.ResumeTiming();
        benchmark::DoNotOptimize(qxm_duration_frames(context));
        state.PauseTiming();
        qxm_close(context);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PassScan)->Apply(both_playbacks)->Unit(benchmark::kMillisecond);

// Opening without asking for the duration: no scan.
void BM_Open(benchmark::State& state) {
    for (auto _ : state) qxm_close(open_long(state));
}
BENCHMARK(BM_Open)->Apply(both_playbacks)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
