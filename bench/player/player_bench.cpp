// Player speed: seconds of audio rendered per CPU second for a dense and a typical song, and for clipping.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "player/output.h"
#include "player/voice.h"
#include "tests/player_mixer/fixture.h"

namespace {

void report(benchmark::State& state, int64_t frames) {
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(static_cast<double>(frames) / 44100.0,
                                                             benchmark::Counter::kIsRate);
}

// All 64 voices sound, and every tick (128 frames, one ramp long) moves every voice's targets, so every
// frame of every voice is mixed in a ramp.
void dense_tick(Song* song) {
    TestSample* samples = reinterpret_cast<TestSample*>(song->instruments);
    song->samples_per_tick = 128;
    for (int32_t i = 0; i < VOICE_COUNT; ++i) {
        Voice& v = voice_pool[i];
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

void BM_Dense64VoicesRamping(benchmark::State& state) {
    static TestSong song;
    make_test_song(&song, 32, 6, 125);
    song.song.tick_handler = dense_tick;
    song_render_begin(&song.song);
    std::vector<int16_t> frames(2 * 4096);
    int64_t total = 0;
    for (auto _ : state) {
        total += song_render(&song.song, frames.data(), 4096);
        benchmark::DoNotOptimize(frames.data());
    }
    song_render_end(&song.song);
    report(state, total);
}
BENCHMARK(BM_Dense64VoicesRamping);

// Eight tracks with notes every few rows, faded-out partners and volume changes between rows.
void BM_Typical8ChannelSong(benchmark::State& state) {
    static TestSong song;
    make_test_song(&song, 8, 6, 125);
    song_render_begin(&song.song);
    std::vector<int16_t> frames(2 * 4096);
    int64_t total = 0;
    for (auto _ : state) {
        total += song_render(&song.song, frames.data(), 4096);
        benchmark::DoNotOptimize(frames.data());
    }
    song_render_end(&song.song);
    report(state, total);
}
BENCHMARK(BM_Typical8ChannelSong);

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

}  // namespace

BENCHMARK_MAIN();
