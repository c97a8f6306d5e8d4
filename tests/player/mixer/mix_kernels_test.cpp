// The vector forms of the mixer's inner loops against the scalar form, bit for bit, alone and inside mix_voices.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "player/mix_kernels.h"
#include "player/output.h"
#include "player/voice.h"
#include "tests/support/mixer_fixture.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

constexpr float gain_unit = 1.0f / 2147483648.0f;  // gains reach the kernels times 2^-31

std::vector<uint32_t> bits_of(const std::vector<float>& values) {
    std::vector<uint32_t> bits(values.size());
    if (!values.empty()) std::memcpy(bits.data(), values.data(), values.size() * sizeof(float));
    return bits;
}

uint32_t bits_of(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Every form this build and CPU offer besides the scalar reference.
std::vector<MixPath> vector_paths() {
    std::vector<MixPath> paths;
    for (int path = MIX_PATH_SCALAR + 1; path < MIX_PATH_COUNT; ++path) {
        if (mix_kernels_for(static_cast<MixPath>(path)) != nullptr) paths.push_back(static_cast<MixPath>(path));
    }
    return paths;
}

TEST(MixKernels, TheChosenFormIsTheWidestAvailable) {
    const std::vector<MixPath> paths = vector_paths();
    const MixPath widest = paths.empty() ? MIX_PATH_SCALAR : paths.back();
    EXPECT_EQ(selected_mix_path(), widest);
    EXPECT_EQ(&mix_kernels(), mix_kernels_for(widest));
    EXPECT_NE(mix_kernels_for(MIX_PATH_SCALAR), nullptr);
    EXPECT_EQ(mix_kernels_for(MIX_PATH_COUNT), nullptr);
    EXPECT_FALSE(select_mix_path(MIX_PATH_COUNT));
    EXPECT_EQ(selected_mix_path(), widest);
}

// One random run: a sample of random frames (the extremes included), a step of up to 300 frames either way, a
// start such that every read stays inside the sample, random sums already in the output, random gains.
struct KernelRun {
    std::vector<int16_t> data;
    uint64_t position = 0;
    uint64_t step = 0;
    int32_t frames = 0;
    std::vector<float> out;
    double constant_gains[2] = {0, 0};
    float gains[2] = {0, 0};
    float deltas[2] = {0, 0};
};

KernelRun random_kernel_run(std::mt19937_64& random) {
    KernelRun run;
    run.frames = static_cast<int32_t>(random() % 70);
    const uint64_t whole = random() % 4 == 0 ? random() % 301 : random() % 4;
    uint64_t fraction = random() & 0xFFFFFFFFull;
    if (random() % 8 == 0) fraction = 0;
    if (random() % 8 == 0) fraction |= 1;
    run.step = (whole << 32) | fraction;
    if (run.step == 0) run.step = 1;
    const bool backward = random() % 2 == 1;
    // The frames the run reads span (frames - 1) steps plus the partner frame; the lowest-bit clearing takes
    // at most one unit per frame off the position.
    const uint64_t span = (static_cast<uint64_t>(run.frames) * run.step >> 32) + 3;
    const uint64_t length = span + random() % 64;
    run.data.assign(length + 8, 0);
    for (uint64_t i = 0; i < length; ++i) {
        const uint64_t pick = random() % 16;
        run.data[i] = pick == 0 ? int16_t(-32768) : pick == 1 ? int16_t(32767) : static_cast<int16_t>(random());
    }
    const uint64_t room = random() % (length - span + 1);
    run.position = ((backward ? span - 2 + room : room) << 32) | (random() & 0xFFFFFFFFull);
    if (backward) run.step = ~run.step + 1;
    run.out.resize(2 * static_cast<size_t>(run.frames));
    std::uniform_real_distribution<float> sums(-70000.0f, 70000.0f);
    for (float& value : run.out) value = random() % 4 == 0 ? 0.0f : sums(random);
    std::uniform_real_distribution<float> gain(0.0f, 1.0f);
    std::uniform_real_distribution<float> delta(-1.0f / 128, 1.0f / 128);
    for (int side = 0; side < 2; ++side) {
        run.constant_gains[side] = static_cast<double>(gain(random)) * (1.0 / 2147483648.0);
        run.gains[side] = (random() % 8 == 0 ? 0.0f : gain(random)) * gain_unit;
        run.deltas[side] = (random() % 8 == 0 ? 0.0f : delta(random)) * gain_unit;
    }
    return run;
}

// Reads stay inside: the scalar reference with a bounds check on every frame.
bool inside(const KernelRun& run) {
    uint64_t p = run.position;
    for (int32_t i = 0; i < run.frames; ++i) {
        if ((p >> 32) + 1 >= run.data.size()) return false;
        p = (p & ~uint64_t(1)) + run.step;
    }
    return true;
}

// Runs the scalar reference and a form on the same run; the sums, the end position and the ramp's final gains
// must be equal, bit for bit.
void expect_form_matches_scalar(const MixKernels& kernels, const KernelRun& run) {
    const MixKernels& scalar = *mix_kernels_for(MIX_PATH_SCALAR);
    SCOPED_TRACE(testing::Message() << kernels.name << ": " << run.frames << " frames, step " << std::hex << run.step
                                    << ", position " << run.position);
    KernelRun expected = run;
    KernelRun actual = run;
    EXPECT_EQ(kernels.constant(run.data.data(), run.position, run.step, actual.out.data(), run.frames,
                               run.constant_gains[0], run.constant_gains[1]),
              scalar.constant(run.data.data(), run.position, run.step, expected.out.data(), run.frames,
                              run.constant_gains[0], run.constant_gains[1]));
    EXPECT_EQ(bits_of(actual.out), bits_of(expected.out)) << "constant gains";
    expected = run;
    actual = run;
    EXPECT_EQ(
        kernels.ramp(run.data.data(), run.position, run.step, actual.out.data(), run.frames, actual.gains, run.deltas),
        scalar.ramp(run.data.data(), run.position, run.step, expected.out.data(), run.frames, expected.gains,
                    run.deltas));
    EXPECT_EQ(bits_of(actual.out), bits_of(expected.out)) << "ramp";
    EXPECT_EQ(bits_of(actual.gains[0]), bits_of(expected.gains[0]));
    EXPECT_EQ(bits_of(actual.gains[1]), bits_of(expected.gains[1]));
    expected = run;
    actual = run;
    EXPECT_EQ(kernels.direct_ramp(run.data.data(), run.position, run.step, actual.out.data(), run.frames, actual.gains,
                                  run.deltas),
              scalar.direct_ramp(run.data.data(), run.position, run.step, expected.out.data(), run.frames,
                                 expected.gains, run.deltas));
    EXPECT_EQ(bits_of(actual.out), bits_of(expected.out)) << "direct ramp";
    EXPECT_EQ(bits_of(actual.gains[0]), bits_of(expected.gains[0])) << "direct ramp";
    EXPECT_EQ(bits_of(actual.gains[1]), bits_of(expected.gains[1])) << "direct ramp";
}

// The direct ramp's definition on a constant sample (every frame's value 2^31 * 1000): frame 8b + j gets
// exactly 2^31 * 1000 * (R_b + j * d), R_b = g + b * 8 * d, into an empty output; the gains handed back are
// those of the frame after the last. Runs of 0 to 20 frames cover whole blocks and every remainder.
TEST(MixKernels, DirectRampTakesEachGainFromItsBlockStart) {
    const MixKernels& scalar = *mix_kernels_for(MIX_PATH_SCALAR);
    const std::vector<int16_t> data(64, 1000);
    const float start[2] = {0.25f * gain_unit, 0.75f * gain_unit};
    const float deltas[2] = {0.001f * gain_unit, -0.003f * gain_unit};
    for (int32_t frames = 0; frames <= 20; ++frames) {
        SCOPED_TRACE(testing::Message() << frames << " frames");
        std::vector<float> out(2 * static_cast<size_t>(frames), 0.0f);
        float gains[2] = {start[0], start[1]};
        scalar.direct_ramp(data.data(), uint64_t(2) << 32, uint64_t(1) << 32, out.data(), frames, gains, deltas);
        for (int32_t i = 0; i <= frames; ++i) {
            for (int side = 0; side < 2; ++side) {
                double running = start[side];
                for (int32_t b = 0; b < i / 8; ++b) running += 8.0 * static_cast<double>(deltas[side]);
                const double gain = running + (i % 8) * static_cast<double>(deltas[side]);
                if (i < frames)
                    EXPECT_EQ(out[2 * static_cast<size_t>(i) + side], static_cast<float>(1000.0 * 2147483648.0 * gain))
                        << "frame " << i << " side " << side;
                else
                    EXPECT_EQ(gains[side], static_cast<float>(gain)) << "side " << side;
            }
        }
    }
}

// Frames built so that a fused multiply-add changes the sum: for a frame of value v and gain g, the sum already
// in the output is the float nearest -(v * g), so out + v * g cancels down to the rounding residue, and the
// frame's samples are searched until rounding v * g to double first (as every form must) and not rounding it
// (as a fused multiply-add does) give different floats, on both sides. The same run serves the constant gains
// and the ramp: each frame's sums are built for the gain of the kind the run is for.
KernelRun fused_multiply_add_run(uint64_t step, bool backward, bool ramp, std::mt19937_64& random) {
    KernelRun run;
    run.frames = 29;  // several steps of every form, and a remainder for each
    const uint64_t span = (static_cast<uint64_t>(run.frames) * step >> 32) + 4;
    run.data.assign(span + 8, 0);
    run.position = (backward ? span : uint64_t(1)) << 32 | (random() & 0xFFFFFFFEull);
    run.step = backward ? ~step + 1 : step;
    run.out.resize(2 * static_cast<size_t>(run.frames));
    std::uniform_real_distribution<float> gain(0.05f, 1.0f);
    for (int side = 0; side < 2; ++side) {
        run.constant_gains[side] = static_cast<double>(gain(random)) * (1.0 / 2147483648.0);
        run.gains[side] = gain(random) * gain_unit;
        run.deltas[side] = (side == 0 ? 1.0f : -1.0f) / 300.0f * gain_unit;
    }
    uint64_t p = run.position;
    float running[2] = {run.gains[0], run.gains[1]};
    for (int32_t k = 0; k < run.frames; ++k) {
        const uint32_t index = static_cast<uint32_t>(p >> 32);
        const int64_t weight = static_cast<uint32_t>(p) >> 1;
        const double gains[2] = {ramp ? static_cast<double>(running[0]) : run.constant_gains[0],
                                 ramp ? static_cast<double>(running[1]) : run.constant_gains[1]};
        bool found = false;
        for (int attempt = 0; attempt < 1000000 && !found; ++attempt) {
            const int16_t s0 = static_cast<int16_t>(random());
            const int16_t s1 = static_cast<int16_t>(random());
            const double value = static_cast<double>(int64_t(s0) * (int64_t(1) << 31) + weight * (s1 - s0));
            found = true;
            for (int side = 0; side < 2 && found; ++side) {
                const double product = value * gains[side];
                const float sum = static_cast<float>(-product);
                const float separate = static_cast<float>(static_cast<double>(sum) + product);
                const float fused = static_cast<float>(std::fma(value, gains[side], static_cast<double>(sum)));
                run.out[2 * static_cast<size_t>(k) + static_cast<size_t>(side)] = sum;
                found = bits_of(separate) != bits_of(fused);
            }
            if (found) {
                run.data[index] = s0;
                run.data[index + 1] = s1;
            }
        }
        EXPECT_TRUE(found) << "frame " << k;
        running[0] += run.deltas[0];
        running[1] += run.deltas[1];
        p = (p & ~uint64_t(1)) + run.step;
    }
    return run;
}

// Small steps (an AVX-512 step reads one stretch of samples) and large ones (it reads frame by frame), both ways.
std::vector<std::pair<KernelRun, bool>> fused_multiply_add_runs() {
    std::mt19937_64 random(24);
    std::vector<std::pair<KernelRun, bool>> runs;
    for (uint64_t step : {0x25EB851EBull, 0x69C28F5C2ull}) {
        for (bool backward : {false, true}) {
            for (bool ramp : {false, true})
                runs.emplace_back(fused_multiply_add_run(step, backward, ramp, random), ramp);
        }
    }
    return runs;
}

// The scalar loop with out + value * gain fused into one rounding: what a compiler that contracts would make.
void mix_fused(const KernelRun& run, bool ramp, std::vector<float>& out) {
    uint64_t p = run.position;
    float running[2] = {run.gains[0], run.gains[1]};
    for (int32_t k = 0; k < run.frames; ++k) {
        const uint32_t index = static_cast<uint32_t>(p >> 32);
        const int64_t s0 = run.data[index];
        const int64_t s1 = run.data[index + 1];
        const double value = static_cast<double>(s0 * (int64_t(1) << 31) +
                                                 static_cast<int64_t>(static_cast<uint32_t>(p) >> 1) * (s1 - s0));
        for (int side = 0; side < 2; ++side) {
            const double gain = ramp ? static_cast<double>(running[side]) : run.constant_gains[side];
            float& sum = out[2 * static_cast<size_t>(k) + static_cast<size_t>(side)];
            sum = static_cast<float>(std::fma(value, gain, static_cast<double>(sum)));
        }
        running[0] += run.deltas[0];
        running[1] += run.deltas[1];
        p = (p & ~uint64_t(1)) + run.step;
    }
}

// The built runs do catch a fused multiply-add: every sum of every frame differs from the scalar reference's.
TEST(MixKernels, FusedMultiplyAddRunsCatchAFusedForm) {
    const MixKernels& scalar = *mix_kernels_for(MIX_PATH_SCALAR);
    for (const auto& [run, ramp] : fused_multiply_add_runs()) {
        SCOPED_TRACE(testing::Message() << (ramp ? "ramp" : "constant gains") << ", step " << std::hex << run.step);
        std::vector<float> fused = run.out;
        mix_fused(run, ramp, fused);
        KernelRun reference = run;
        if (ramp) {
            scalar.ramp(run.data.data(), run.position, run.step, reference.out.data(), run.frames, reference.gains,
                        run.deltas);
        } else {
            scalar.constant(run.data.data(), run.position, run.step, reference.out.data(), run.frames,
                            run.constant_gains[0], run.constant_gains[1]);
        }
        for (size_t i = 0; i < fused.size(); ++i)
            EXPECT_NE(bits_of(fused[i]), bits_of(reference.out[i])) << "float " << i;
    }
}

// Each vector form, where this CPU runs it; on another CPU its tests are skipped, and say so.
class MixKernelForm : public ::testing::TestWithParam<MixPath> {
protected:
    void SetUp() override {
        kernels_ = mix_kernels_for(GetParam());
        if (kernels_ == nullptr)
            GTEST_SKIP() << "this CPU or build lacks the " << form_name(GetParam()) << " form; not tested";
    }

public:
    static const char* form_name(MixPath path) {
        return path == MIX_PATH_SSE2     ? "SSE2"
               : path == MIX_PATH_AVX2   ? "AVX2"
               : path == MIX_PATH_AVX512 ? "AVX-512"
                                         : "?";
    }

protected:
    const MixKernels* kernels_ = nullptr;
};

TEST_P(MixKernelForm, MatchesTheScalarFormBitForBit) {
    std::mt19937_64 random(17);
    int runs = 0;
    while (runs < 20000 && !HasFailure()) {
        const KernelRun run = random_kernel_run(random);
        if (!inside(run)) continue;
        ++runs;
        SCOPED_TRACE(runs);
        expect_form_matches_scalar(*kernels_, run);
    }
}

TEST_P(MixKernelForm, MatchesTheScalarFormWhereAFusedMultiplyAddWouldNot) {
    for (const auto& entry : fused_multiply_add_runs()) expect_form_matches_scalar(*kernels_, entry.first);
}

INSTANTIATE_TEST_SUITE_P(MixKernels, MixKernelForm, ::testing::Values(MIX_PATH_SSE2, MIX_PATH_AVX2, MIX_PATH_AVX512),
                         [](const testing::TestParamInfo<MixPath>& param) {
                             return std::string(param.param == MIX_PATH_SSE2   ? "sse2"
                                                : param.param == MIX_PATH_AVX2 ? "avx2"
                                                                               : "avx512");
                         });

#if defined(__x86_64__)
// The processor's record of which register state is in use (XINUSE, read with XGETBV and ECX = 1): bit 2 is
// the upper halves of ymm0 to ymm15, bit 6 the upper halves of zmm0 to zmm15. SSE code runs slowly while
// either is set; vzeroupper clears both.
constexpr uint64_t upper_halves_in_use = (uint64_t(1) << 2) | (uint64_t(1) << 6);

uint64_t state_in_use() {
    uint32_t low, high;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
    return (uint64_t(high) << 32) | low;
}

// AVX, enabled by the system (OSXSAVE), and XGETBV with ECX = 1.
bool can_read_state_in_use() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX)) return false;
    if (!__get_cpuid_count(0xD, 1, &a, &b, &c, &d)) return false;
    return (a & (1u << 2)) != 0;
}

void dirty_upper_halves() { asm volatile("vpcmpeqd %%ymm0, %%ymm0, %%ymm0" ::: "xmm0"); }
void clean_upper_halves() { asm volatile("vzeroupper"); }

// Every vector form clears the upper halves before it returns, whether it ends in its vector loop, in the
// scalar loop for the frames left over, or runs no vector step at all.
TEST(MixKernels, VectorFormsLeaveTheUpperHalvesClean) {
    if (!can_read_state_in_use()) GTEST_SKIP() << "this CPU cannot report whether the upper halves are in use";
    dirty_upper_halves();
    const uint64_t dirty = state_in_use() & upper_halves_in_use;
    clean_upper_halves();
    const uint64_t clean = state_in_use() & upper_halves_in_use;
    if (dirty == 0 || clean != 0) GTEST_SKIP() << "this CPU does not report the upper halves' state reliably";

    std::vector<int16_t> data(512, 1000);
    std::vector<float> out(2 * 64, 0.0f);
    for (int path = MIX_PATH_SCALAR; path < MIX_PATH_COUNT; ++path) {
        const MixKernels* kernels = mix_kernels_for(static_cast<MixPath>(path));
        if (kernels == nullptr) continue;
        for (int32_t frames : {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 64}) {
            SCOPED_TRACE(testing::Message() << kernels->name << ", " << frames << " frames");
            clean_upper_halves();
            kernels->constant(data.data(), uint64_t(5) << 32, 0x18000000ull, out.data(), frames, 1e-10, 2e-10);
            EXPECT_EQ(state_in_use() & upper_halves_in_use, 0u) << "constant gains";
            float gains[2] = {1e-10f, 2e-10f};
            const float deltas[2] = {1e-13f, -1e-13f};
            clean_upper_halves();
            kernels->ramp(data.data(), uint64_t(5) << 32, 0x18000000ull, out.data(), frames, gains, deltas);
            EXPECT_EQ(state_in_use() & upper_halves_in_use, 0u) << "ramp";
            clean_upper_halves();
            kernels->direct_ramp(data.data(), uint64_t(5) << 32, 0x18000000ull, out.data(), frames, gains, deltas);
            EXPECT_EQ(state_in_use() & upper_halves_in_use, 0u) << "direct ramp";
        }
    }
}
#endif

// Whole voices through mix_voices: tiny loops (1 to 5 frames, forward and ping-pong) and longer ones, samples
// without a loop, steps up to 255 frames both ways, volumes that change between calls so that ramps start,
// continue and end at every point of a pass. Every form must leave the same buffer and the same voices.
// The playback record these tests mix, and its voices under the name the tests use.
Playback forms_playback;
Voice (&voice_pool)[VOICE_COUNT] = forms_playback.voices;

class MixVoicesForms : public ::testing::Test {
protected:
    void SetUp() override {
        forms_playback.mix_rate = 44100;
        forms_playback.buffer_ms = 1000;
        ASSERT_TRUE(derive_output_settings(forms_playback));
        restore_ = selected_mix_path();
    }
    void TearDown() override { select_mix_path(restore_); }

    MixPath restore_ = MIX_PATH_SCALAR;
};

struct Scene {
    std::vector<TestSample> samples;
    Voice voices[VOICE_COUNT];
    std::vector<std::vector<int32_t>> volumes;  // per call: left and right of every voice
    std::vector<int32_t> call_frames;
};

Scene random_scene(std::mt19937_64& random) {
    Scene scene;
    scene.samples.resize(12);
    for (size_t i = 0; i < scene.samples.size(); ++i) {
        const bool tiny = i < 8;
        const uint32_t loop_length =
            tiny ? 1 + static_cast<uint32_t>(i % 5) : 20 + static_cast<uint32_t>(random() % 300);
        const uint32_t loop_start = static_cast<uint32_t>(random() % 40);
        const uint32_t length =
            loop_start + loop_length + static_cast<uint32_t>(random() % 3) * static_cast<uint32_t>(random() % 30);
        std::vector<int16_t> frames(length);
        for (int16_t& f : frames) f = static_cast<int16_t>(random());
        const uint8_t modes[] = {2, 4, 2, 4, 1};
        const uint8_t mode = modes[i % 5];
        make_test_sample(&scene.samples[i], frames, mode, loop_start, mode == 1 ? length : loop_length);
    }
    std::memset(scene.voices, 0, sizeof scene.voices);
    for (int32_t i = 0; i < VOICE_COUNT; ++i) {
        Voice& v = scene.voices[i];
        v.index = i;
        if (random() % 8 == 0) continue;
        const TestSample& s = scene.samples[random() % scene.samples.size()];
        v.sample = const_cast<Sample*>(&s.sample);
        const uint32_t loop_end = s.sample.loop_start + s.sample.loop_length;
        v.position = static_cast<uint32_t>(random() % loop_end);
        v.position_frac = static_cast<uint32_t>(random());
        v.direction = s.sample.loop_mode == 4 && random() % 2 ? 2 : 1;
        if (v.direction == 2 && v.position < s.sample.loop_start) v.position = s.sample.loop_start;
        const uint32_t step_int =
            random() % 4 == 0 ? static_cast<uint32_t>(random() % 256) : static_cast<uint32_t>(random() % 3);
        v.step_int = step_int;
        v.step_frac = static_cast<uint32_t>(random());
        if (v.step_int == 0 && v.step_frac < 0x100000u) v.step_frac = 0x40000000u;
        v.current_left = static_cast<uint32_t>(random() % 256) * 256u +
                         static_cast<uint32_t>(random() % 4 == 0 ? random() % 256 : 0);
        v.current_right = static_cast<uint32_t>(random() % 256) * 256u;
        v.volume_left = v.ramp_target_left = static_cast<int32_t>(v.current_left / 256);
        v.volume_right = v.ramp_target_right = static_cast<int32_t>(v.current_right / 256);
    }
    for (int call = 0; call < 24; ++call) {
        scene.call_frames.push_back(static_cast<int32_t>(1 + random() % 300));
        std::vector<int32_t> volumes(2 * VOICE_COUNT);
        for (int32_t i = 0; i < VOICE_COUNT; ++i) {
            const bool change = random() % 3 == 0;
            const int32_t previous_left = call == 0 ? scene.voices[i].volume_left : scene.volumes.back()[2 * i];
            const int32_t previous_right = call == 0 ? scene.voices[i].volume_right : scene.volumes.back()[2 * i + 1];
            volumes[2 * i] = change ? static_cast<int32_t>(random() % 256) : previous_left;
            volumes[2 * i + 1] = change && random() % 2 ? static_cast<int32_t>(random() % 256) : previous_right;
        }
        scene.volumes.push_back(volumes);
    }
    return scene;
}

// The buffer after every call and the voices at the end.
struct Rendered {
    std::vector<uint32_t> buffer_bits;
    std::vector<uint8_t> voice_bytes;
};

Rendered render(const Scene& scene) {
    std::memcpy(voice_pool, scene.voices, sizeof voice_pool);
    Rendered result;
    for (size_t call = 0; call < scene.call_frames.size(); ++call) {
        for (int32_t i = 0; i < VOICE_COUNT; ++i) {
            voice_pool[i].volume_left = scene.volumes[call][2 * i];
            voice_pool[i].volume_right = scene.volumes[call][2 * i + 1];
        }
        std::vector<float> buffer(2 * static_cast<size_t>(scene.call_frames[call]), 0.0f);
        mix_voices(forms_playback, buffer.data(), scene.call_frames[call]);
        const std::vector<uint32_t> bits = bits_of(buffer);
        result.buffer_bits.insert(result.buffer_bits.end(), bits.begin(), bits.end());
    }
    result.voice_bytes.resize(sizeof voice_pool);
    std::memcpy(result.voice_bytes.data(), voice_pool, sizeof voice_pool);
    return result;
}

TEST_F(MixVoicesForms, EveryFormRendersTheSameVoices) {
    const std::vector<MixPath> paths = vector_paths();
    if (paths.empty()) GTEST_SKIP() << "no vector form on this machine";
    std::mt19937_64 random(1717);
    for (int scene_number = 0; scene_number < 40; ++scene_number) {
        SCOPED_TRACE(scene_number);
        const Scene scene = random_scene(random);
        ASSERT_TRUE(select_mix_path(MIX_PATH_SCALAR));
        const Rendered reference = render(scene);
        for (MixPath path : paths) {
            SCOPED_TRACE(mix_kernels_for(path)->name);
            ASSERT_TRUE(select_mix_path(path));
            const Rendered other = render(scene);
            ASSERT_EQ(other.buffer_bits, reference.buffer_bits);
            ASSERT_EQ(other.voice_bytes, reference.voice_bytes);
        }
    }
}

}  // namespace
