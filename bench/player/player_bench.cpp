// Player speed: seconds of audio rendered per CPU second for a dense and a typical song, and for clipping.
// SPDX-License-Identifier: Zlib
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "player/mix_kernels.h"
#include "player/output.h"
#include "player/qxm.h"
#include "player/voice.h"
#include "tests/support/mixer_fixture.h"
#include "writers/xm_writer.h"

namespace {

void report(benchmark::State& state, int64_t frames) {
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}

// All 64 voices sound, and every tick (128 frames, one ramp long) moves every voice's targets, so every
// frame of every voice is mixed in a ramp.
void dense_tick(Song* song) {
    TestSample* samples = reinterpret_cast<TestSample*>(song->instruments);
    song->samples_per_tick = 128;
    for (int32_t i = 0; i < VOICE_COUNT; ++i) {
        Voice& v = song->playback.voices[i];
        if (v.sample == nullptr) {
            v.sample = &samples[i % 2].sample;
            v.direction = 1;
            v.step_int = 0;
            v.step_frac = 0x60000000u + static_cast<uint32_t>(i) * 0x03000000u;
            v.step_int = static_cast<uint32_t>(i % 3);
        }
        const bool up = (song->tick + i) % 2 == 0;
        v.volume_left = up ? 200 - i : 40 + i;
        v.volume_right = up ? 60 + i : 220 - i;
    }
    ++song->tick;
}

// Renders the song in pieces of 4096 frames for as long as the benchmark runs; returns the frames made.
int64_t render_pieces(benchmark::State& state, Song* song) {
    std::vector<int16_t> frames(2 * 4096);
    int64_t total = 0;
    for (auto _ : state) {
        total += song_render(song, frames.data(), 4096);
        benchmark::DoNotOptimize(frames.data());
    }
    return total;
}

void BM_Dense64VoicesRamping(benchmark::State& state) {
    static TestSong song;
    make_test_song(&song, 32, 6, 125);
    song.song.tick_handler = dense_tick;
    song_render_begin(&song.song);
    report(state, render_pieces(state, &song.song));
    song_render_end(&song.song);
}
BENCHMARK(BM_Dense64VoicesRamping);

// Eight tracks with notes every few rows, faded-out partners and volume changes between rows.
void BM_Typical8ChannelSong(benchmark::State& state) {
    static TestSong song;
    make_test_song(&song, 8, 6, 125);
    song_render_begin(&song.song);
    report(state, render_pieces(state, &song.song));
    song_render_end(&song.song);
}
BENCHMARK(BM_Typical8ChannelSong);

// Renders the loaded module through the real sequencer in pieces of 4096 frames.
void render_module(benchmark::State& state) {
    Song* song = module_song();
    if (song == nullptr || !song_render_begin(song)) {
        state.SkipWithError("module not loaded");
        return;
    }
    const int64_t total = render_pieces(state, song);
    song_render_end(song);
    module_free();
    report(state, total);
}

// An XM with eight tracks: a note on each track every two to four rows over looping samples, a volume
// envelope, vibrato and volume slides.
std::vector<uint8_t> typical_8_channel_xm() {
    xm::Module m;
    m.channels = 8;
    m.orders = {0, 1, 0, 1};
    for (int p = 0; p < 2; ++p) {
        m.patterns.push_back(xm::Pattern(64));
        for (int row = 0; row < 64; ++row) {
            for (int track = 0; track < 8; ++track) {
                if ((row + track * 3) % (2 + track % 3) != 0) continue;
                const uint8_t note = static_cast<uint8_t>(37 + (row * 5 + track * 7 + p * 3) % 36);
                const uint8_t effect = row % 8 == 4 ? 4 : (row % 8 == 6 ? 10 : 0);
                m.patterns[p].at(row, track) = {note, static_cast<uint8_t>(1 + track % 3), 0, effect, 0x24};
            }
        }
    }
    for (int i = 0; i < 3; ++i) {
        xm::Instrument& instrument = m.instruments.emplace_back();
        std::vector<int16_t> values(2000 + i * 700);
        for (size_t k = 0; k < values.size(); ++k) {
            values[k] = static_cast<int16_t>(9000.0 * std::sin(k * (0.05 + 0.03 * i)) + 3000.0 * std::sin(k * 0.31));
        }
        xm::Sample sample = xm::Sample::make16(values);
        sample.loop = i == 1 ? xm::Loop::ping_pong : xm::Loop::forward;
        sample.loop_start = 200;
        sample.loop_length = static_cast<uint32_t>(values.size()) - 400;
        instrument.samples.push_back(sample);
        instrument.volume_envelope.points = {{0, 64}, {10, 40}, {40, 32}, {100, 0}};
        instrument.volume_envelope.flags = 1;
        instrument.fadeout = 400;
    }
    return xm::build(m);
}

// The same XM through the loader and the sequencer.
void BM_Typical8ChannelXm(benchmark::State& state) {
    const std::vector<uint8_t> file = typical_8_channel_xm();
    module_free();
    if (module_load(file.data(), static_cast<int32_t>(file.size())) != 1) {
        state.SkipWithError("the XM did not load");
        return;
    }
    render_module(state);
}
BENCHMARK(BM_Typical8ChannelXm);

// The intro's own song, as embedded in the program.
void BM_IntroSong(benchmark::State& state) {
    module_free();
    module_load(module_data, module_data_size);
    render_module(state);
}
BENCHMARK(BM_IntroSong);

// A module through the C interface in each playback, in pieces of 4096 frames: FT2 playback is to stay
// within 10% of the intro's speed on the same module.
void qxm_playback_bench(benchmark::State& state, const std::vector<uint8_t>& file, qxm_playback playback) {
    qxm_context* context = qxm_open_memory(file.data(), file.size(), 44100, nullptr);
    if (context == nullptr || qxm_set_playback(context, playback) != QXM_OK) {
        qxm_close(context);
        state.SkipWithError("the module did not load");
        return;
    }
    std::vector<int16_t> frames(2 * 4096);
    int64_t total = 0;
    for (auto _ : state) {
        total += qxm_render_s16(context, frames.data(), 4096);
        benchmark::DoNotOptimize(frames.data());
    }
    qxm_close(context);
    report(state, total);
}

const std::vector<uint8_t>& intro_song_file() {
    static const std::vector<uint8_t> file(module_data, module_data + module_data_size);
    return file;
}
const std::vector<uint8_t>& typical_file() {
    static const std::vector<uint8_t> file = typical_8_channel_xm();
    return file;
}
void BM_QxmIntroSong(benchmark::State& state, qxm_playback playback) {
    qxm_playback_bench(state, intro_song_file(), playback);
}
void BM_QxmTypical8ChannelXm(benchmark::State& state, qxm_playback playback) {
    qxm_playback_bench(state, typical_file(), playback);
}
BENCHMARK_CAPTURE(BM_QxmIntroSong, intro_playback, QXM_PLAYBACK_INTRO);
BENCHMARK_CAPTURE(BM_QxmIntroSong, ft2_playback, QXM_PLAYBACK_FT2);
BENCHMARK_CAPTURE(BM_QxmTypical8ChannelXm, intro_playback, QXM_PLAYBACK_INTRO);
BENCHMARK_CAPTURE(BM_QxmTypical8ChannelXm, ft2_playback, QXM_PLAYBACK_FT2);

// The mixer's inner loops alone, per form: 64 voices of 128 frames (one ramp long) over a 4096-frame sample,
// steps between 0.4 and 2.9 frames (5.4 to 7.9 with large_steps), half of them backward. Reports nanoseconds and
// time-stamp-counter cycles (the nominal clock's, not the core's) per voice and output frame, of the fastest pass over
// the 64 voices. direct: the ramps are direct ones (FT2 playback's).
void mix_kernel_bench(benchmark::State& state, MixPath path, bool ramp, bool large_steps = false, bool direct = false) {
    const MixKernels* kernels = mix_kernels_for(path);
    if (kernels == nullptr) {
        state.SkipWithError("this CPU lacks the instruction set");
        return;
    }
    constexpr int32_t frames = 128;
    std::vector<int16_t> data(4096 + 8, 0);
    uint32_t noise = 99;
    for (size_t i = 0; i < 4096; ++i) {
        noise = noise * 1103515245u + 12345u;
        data[i] = static_cast<int16_t>(noise >> 16);
    }
    std::vector<float> out(2 * frames, 0.0f);
    // The fastest pass: the machine is shared, and a pass that nothing interrupted shows the loops' own cost.
    uint64_t fewest_cycles = UINT64_MAX;
    int64_t fewest_nanoseconds = INT64_MAX;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const uint64_t start = mix_cycle_counter();
        for (int32_t voice = 0; voice < VOICE_COUNT; ++voice) {
            uint64_t step = 0x66666666ull + static_cast<uint64_t>(voice) * 0x0A3D70A3ull;
            if (large_steps) step += uint64_t(5) << 32;  // 5.4 to 7.9 frames: read frame by frame
            const uint64_t position = (static_cast<uint64_t>(voice % 2 ? 3900 : 100) << 32) | (voice * 0x1234567u);
            if (voice % 2) step = ~step + 1;
            if (ramp) {
                float gains[2] = {0.2f / 2147483648.0f, 0.9f / 2147483648.0f};
                const float deltas[2] = {0.005f / 2147483648.0f, -0.003f / 2147483648.0f};
                benchmark::DoNotOptimize(
                    direct ? kernels->direct_ramp(data.data(), position, step, out.data(), frames, gains, deltas)
                           : kernels->ramp(data.data(), position, step, out.data(), frames, gains, deltas));
            } else {
                benchmark::DoNotOptimize(kernels->constant(data.data(), position, step, out.data(), frames,
                                                           0.7 / 2147483648.0, 0.3 / 2147483648.0));
            }
        }
        fewest_cycles = std::min(fewest_cycles, mix_cycle_counter() - start);
        fewest_nanoseconds = std::min<int64_t>(
            fewest_nanoseconds,
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count());
        // Keep the sums small so the work stays the same whatever the run length.
        if (std::fabs(out[0]) > 1e6f) std::fill(out.begin(), out.end(), 0.0f);
    }
    const double voice_frames = VOICE_COUNT * frames;
    state.counters["ns_per_voice_frame"] = static_cast<double>(fewest_nanoseconds) / voice_frames;
    state.counters["cycles_per_voice_frame"] = static_cast<double>(fewest_cycles) / voice_frames;
    state.SetLabel(kernels->name);
}
BENCHMARK_CAPTURE(mix_kernel_bench, scalar_constant, MIX_PATH_SCALAR, false);
BENCHMARK_CAPTURE(mix_kernel_bench, sse2_constant, MIX_PATH_SSE2, false);
BENCHMARK_CAPTURE(mix_kernel_bench, avx2_constant, MIX_PATH_AVX2, false);
BENCHMARK_CAPTURE(mix_kernel_bench, avx512_constant, MIX_PATH_AVX512, false);
BENCHMARK_CAPTURE(mix_kernel_bench, scalar_ramp, MIX_PATH_SCALAR, true);
BENCHMARK_CAPTURE(mix_kernel_bench, sse2_ramp, MIX_PATH_SSE2, true);
BENCHMARK_CAPTURE(mix_kernel_bench, avx2_ramp, MIX_PATH_AVX2, true);
BENCHMARK_CAPTURE(mix_kernel_bench, avx512_ramp, MIX_PATH_AVX512, true);
BENCHMARK_CAPTURE(mix_kernel_bench, scalar_direct_ramp, MIX_PATH_SCALAR, true, false, true);
BENCHMARK_CAPTURE(mix_kernel_bench, sse2_direct_ramp, MIX_PATH_SSE2, true, false, true);
BENCHMARK_CAPTURE(mix_kernel_bench, avx2_direct_ramp, MIX_PATH_AVX2, true, false, true);
BENCHMARK_CAPTURE(mix_kernel_bench, avx512_direct_ramp, MIX_PATH_AVX512, true, false, true);
BENCHMARK_CAPTURE(mix_kernel_bench, avx2_constant_large_steps, MIX_PATH_AVX2, false, true);
BENCHMARK_CAPTURE(mix_kernel_bench, avx512_constant_large_steps, MIX_PATH_AVX512, false, true);

void BM_ClipBlock(benchmark::State& state) {
    std::vector<float> source(2 * 884);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<float>(40000.0 * std::sin(i * 0.01));
    std::vector<int16_t> destination(2 * 884);
    int64_t total = 0;
    for (auto _ : state) {
        clip_block(destination.data(), source.data(), 884);
        benchmark::DoNotOptimize(destination.data());
        total += 884;
    }
    report(state, total);
}
BENCHMARK(BM_ClipBlock);

// The SSE form of the 16-bit conversion (what clip_block runs on a CPU without AVX-512): its time-stamp-counter
// cycles per frame alone, and right after each form of the inner loops has mixed a run. A form that leaves the
// vector registers' upper halves dirty makes SSE code several times slower, so the two figures differ. Fastest
// of all passes, as in mix_kernel_bench.
void clip_after_kernels(benchmark::State& state, MixPath path) {
    const MixKernels* kernels = path == MIX_PATH_COUNT ? nullptr : mix_kernels_for(path);
    if (path != MIX_PATH_COUNT && kernels == nullptr) {
        state.SkipWithError("this CPU lacks the instruction set");
        return;
    }
    std::vector<int16_t> data(1024, 0);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<int16_t>(i * 37);
    std::vector<float> mixed(2 * 64, 0.0f);
    std::vector<float> source(2 * 884);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<float>(40000.0 * std::sin(i * 0.01));
    std::vector<int16_t> destination(2 * 884);
    const ClipRun sse_clip = mix_kernels_for(MIX_PATH_SSE2) != nullptr ? mix_kernels_for(MIX_PATH_SSE2)->clip
                                                                       : mix_kernels_for(MIX_PATH_SCALAR)->clip;
    uint64_t fewest_cycles = UINT64_MAX;
    for (auto _ : state) {
        if (kernels != nullptr) {
            float gains[2] = {0.2f / 2147483648.0f, 0.9f / 2147483648.0f};
            const float deltas[2] = {0.005f / 2147483648.0f, -0.003f / 2147483648.0f};
            benchmark::DoNotOptimize(kernels->ramp(data.data(), 0, 0x18000000ull, mixed.data(), 61, gains, deltas));
        }
        const uint64_t start = mix_cycle_counter();
        sse_clip(destination.data(), source.data(), 2 * 884);
        benchmark::DoNotOptimize(destination.data());
        fewest_cycles = std::min(fewest_cycles, mix_cycle_counter() - start);
    }
    state.counters["cycles_per_frame"] = static_cast<double>(fewest_cycles) / 884.0;
    if (kernels != nullptr) state.SetLabel(std::string("after ") + kernels->name);
}
BENCHMARK_CAPTURE(clip_after_kernels, alone, MIX_PATH_COUNT);
BENCHMARK_CAPTURE(clip_after_kernels, after_scalar, MIX_PATH_SCALAR);
BENCHMARK_CAPTURE(clip_after_kernels, after_sse2, MIX_PATH_SSE2);
BENCHMARK_CAPTURE(clip_after_kernels, after_avx2, MIX_PATH_AVX2);
BENCHMARK_CAPTURE(clip_after_kernels, after_avx512, MIX_PATH_AVX512);

}  // namespace

BENCHMARK_MAIN();
