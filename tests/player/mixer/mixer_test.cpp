// The voice mixer on hand-computed cases: boundaries, loops, interpolation, ramps and split calls.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "player/output.h"
#include "player/voice.h"
#include "tests/support/mixer_fixture.h"

namespace {

constexpr uint64_t ONE = 1ull << 32;  // 1.0 in 32.32

// The playback record these tests mix, and its voices under the name the tests use.
Playback mixer_playback;
Voice (&voice_pool)[VOICE_COUNT] = mixer_playback.voices;

class Mixer : public ::testing::Test {
protected:
    void SetUp() override {
        mix_rate = 44100;
        buffer_ms = 1000;
        mixer_playback.mix_rate = mix_rate;
        mixer_playback.buffer_ms = buffer_ms;
        ASSERT_TRUE(derive_output_settings(mixer_playback));
        std::memset(voice_pool, 0, sizeof voice_pool);
    }

    // A voice at full volume on both sides with no ramp pending.
    static Voice& steady_voice(int index, const Sample* sample, uint64_t position, uint64_t step,
                               int32_t direction = 1) {
        Voice& v = voice_pool[index];
        v.index = index;
        v.sample = sample;
        v.position = static_cast<uint32_t>(position >> 32);
        v.position_frac = static_cast<uint32_t>(position);
        v.step_int = static_cast<uint32_t>(step >> 32);
        v.step_frac = static_cast<uint32_t>(step);
        v.direction = direction;
        v.volume_left = v.volume_right = 255;
        v.current_left = v.current_right = 255 * 256;
        return v;
    }

    static std::vector<float> mix(int32_t frames) {
        std::vector<float> out(2 * static_cast<size_t>(frames), 0.0f);
        mix_voices(mixer_playback, out.data(), frames);
        return out;
    }

    static std::vector<float> left_channel(const std::vector<float>& stereo) {
        std::vector<float> left;
        for (size_t i = 0; i < stereo.size(); i += 2) left.push_back(stereo[i]);
        return left;
    }
};

TEST_F(Mixer, EmptySampleStopsAtOnceWithoutReading) {
    steady_voice(5, &empty_sample, 0, ONE);
    const std::vector<float> out = mix(16);
    for (float value : out) EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(voice_pool[5].sample, nullptr);
    EXPECT_EQ(voice_pool[5].position, 0u);
}

// A sample without a loop plays up to its last frame, interpolating towards the zero frame after it, then stops.
TEST_F(Mixer, SampleWithoutLoopEndsAfterItsLastFrame) {
    struct Case {
        const char* name;
        uint64_t step;
        std::vector<float> left;
    };
    const Case cases[] = {
        {"step 1.0", ONE, {1000, 2000, 3000, 4000, 0, 0}},
        {"step 0.5", ONE / 2, {1000, 1500, 2000, 2500, 3000, 3500, 4000, 2000, 0, 0}},
        {"step 1.5", ONE + ONE / 2, {1000, 2500, 4000, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(voice_pool, 0, sizeof voice_pool);
        TestSample s;
        make_test_sample(&s, {1000, 2000, 3000, 4000}, 1, 0, 4);
        steady_voice(0, &s.sample, 0, c.step);
        const std::vector<float> out = mix(static_cast<int32_t>(c.left.size()));
        EXPECT_EQ(left_channel(out), c.left);
        EXPECT_EQ(voice_pool[0].sample, nullptr);
        EXPECT_EQ(voice_pool[0].position, 0u);
        EXPECT_EQ(voice_pool[0].position_frac, 0u);
    }
}

TEST_F(Mixer, ForwardLoopReturnsToLoopStartBlendingThroughTheGuardFrame) {
    struct Case {
        const char* name;
        uint64_t start;
        uint64_t step;
        std::vector<float> left;
    };
    // Frames 10..80, loop 2..5 (end 6); the guard frame 6 holds the value at 2 (30).
    const Case cases[] = {
        {"step 1.0 from 0", 0, ONE, {10, 20, 30, 40, 50, 60, 30, 40, 50, 60, 30, 40}},
        {"step 0.5 from 4", 4 * ONE, ONE / 2, {50, 55, 60, 45, 30, 35, 40, 45, 50, 55, 60, 45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(voice_pool, 0, sizeof voice_pool);
        TestSample s;
        make_test_sample(&s, {10, 20, 30, 40, 50, 60, 70, 80}, 2, 2, 4);
        steady_voice(0, &s.sample, c.start, c.step);
        EXPECT_EQ(left_channel(mix(static_cast<int32_t>(c.left.size()))), c.left);
        EXPECT_EQ(voice_pool[0].sample, &s.sample);
    }
}

// A position less than 2^-24 frame before the loop end: the 8.24 distance rounds to 0, yet the pass must mix
// one frame and cross the boundary. Mixing 0 frames would leave the forward loop where it was, pass after pass.
TEST_F(Mixer, PositionJustBeforeTheLoopEndKeepsLooping) {
    // 16-bit frames 1000, 2000, 3000; forward loop 0..1 (end 2), so the guard frame 2 holds 1000.
    TestSample s;
    make_test_sample(&s, {1000, 2000, 3000}, 2, 0, 2);
    steady_voice(0, &s.sample, ONE + 0xFFFFFF50u, ONE / 4 * 3);
    // 1.99999998 reads 2000 blended almost fully into the guard frame; then 0.74999998, 1.49999998, 0.24999998.
    const std::vector<float> first = left_channel(mix(4));
    const std::vector<float> expected = {1000.0f, 1750.0f, 1500.0f, 1250.0f};
    ASSERT_EQ(first.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(first[i], expected[i], 0.01) << i;
    EXPECT_EQ(voice_pool[0].position, 0u);

    // A second of audio later it is still sounding, inside its loop.
    const std::vector<float> later = left_channel(mix(44100));
    EXPECT_EQ(voice_pool[0].sample, &s.sample);
    EXPECT_LT(voice_pool[0].position, 2u);
    for (size_t i = later.size() - 8; i < later.size(); ++i) EXPECT_GE(later[i], 1000.0f) << i;
}

// Loop 10..19 (end 20) at step 1.0 from 18.0: 18 and 19 forward, mirrored to just below 20 (reading the guard
// frame as the partner), backward to just above 10, mirrored to 10 + 2^-32, forward again.
TEST_F(Mixer, PingPongLoopMirrorsAtBothEnds) {
    std::vector<int16_t> frames(20);
    for (int i = 0; i < 20; ++i) frames[i] = static_cast<int16_t>(i * 100);
    TestSample s;
    make_test_sample(&s, frames, 4, 10, 10);
    ASSERT_EQ(s.data[20], 1900);
    steady_voice(0, &s.sample, 18 * ONE, ONE);
    const std::vector<float> expected = {1800, 1900, 1900, 1900, 1800, 1700, 1600, 1500,
                                         1400, 1300, 1200, 1100, 1000, 1100, 1200};
    EXPECT_EQ(left_channel(mix(static_cast<int32_t>(expected.size()))), expected);
    EXPECT_EQ(voice_pool[0].direction, 1);
    EXPECT_EQ(voice_pool[0].position, 13u);
    EXPECT_EQ(voice_pool[0].position_frac, 0u);
}

// Where a voice ends up after a few frames, including steps far above a loop's length.
TEST_F(Mixer, BoundaryHandlingPlacesThePosition) {
    struct Case {
        const char* name;
        uint8_t loop_mode;
        uint32_t loop_start, loop_length, length;
        uint64_t start, step;
        int32_t direction, frames;
        uint32_t position, frac;
        int32_t direction_after;
    };
    const Case cases[] = {
        {"forward, step 300", 2, 0, 1000, 1000, 0, 300 * ONE, 1, 4, 200, 0, 1},
        {"forward, step beyond two loops", 2, 100, 1000, 1200, 0, 2500 * ONE, 1, 1, 500, 0, 1},
        {"forward, fraction kept", 2, 0, 8, 8, 7 * ONE + ONE / 4, ONE, 1, 1, 0, 0x40000000u, 1},
        {"ping-pong, step 35 bounces four times", 4, 10, 10, 20, 18 * ONE, 35 * ONE, 1, 1, 13, 0, 1},
        {"ping-pong, backward past start 0", 4, 0, 8, 8, ONE / 2, ONE, 2, 1, 0, 0x7FFFFFFFu, 1},
        {"ping-pong, backward onto start 0", 4, 0, 8, 8, ONE, ONE, 2, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 1},
        {"ping-pong, step 300 in a loop of 7", 4, 3, 7, 16, 5 * ONE, 300 * ONE, 1, 1, 8, 0xFFFFFFFFu, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(voice_pool, 0, sizeof voice_pool);
        TestSample s;
        make_test_sample(&s, std::vector<int16_t>(c.length, 100), c.loop_mode, c.loop_start, c.loop_length);
        steady_voice(0, &s.sample, c.start, c.step, c.direction);
        mix(c.frames);
        EXPECT_EQ(voice_pool[0].sample, &s.sample);
        EXPECT_EQ(voice_pool[0].position, c.position);
        EXPECT_EQ(voice_pool[0].position_frac, c.frac);
        EXPECT_EQ(voice_pool[0].direction, c.direction_after);
    }
}

// A position mirrored below frame 0 reads 0 there, and frame 0 as its interpolation partner.
TEST_F(Mixer, ReadBelowFrameZeroGivesZero) {
    TestSample s;
    make_test_sample(&s, {1000, 3000, 5000, 7000}, 4, 0, 4);
    steady_voice(0, &s.sample, ONE, ONE, 2);
    const std::vector<float> left = left_channel(mix(3));
    EXPECT_EQ(left[0], 3000.0f);
    // 0 + (2^31 - 1) / 2^31 * (1000 - 0), rounded to float.
    EXPECT_EQ(left[1], 1000.0f);
    EXPECT_EQ(left[2], 3000.0f);
}

// A new note fades in over ramp_frames and ends exactly on the targets, however the calls split the ramp.
TEST_F(Mixer, NewNoteRampsToItsTargetsExactly) {
    const std::vector<std::vector<int32_t>> splits = {{128}, {64, 64}, {1, 127}, {100, 28}, {127, 1}, {200}, {3, 300}};
    for (const std::vector<int32_t>& split : splits) {
        SCOPED_TRACE(::testing::PrintToString(split));
        std::memset(voice_pool, 0, sizeof voice_pool);
        TestSample s;
        make_test_sample(&s, std::vector<int16_t>(64, 1000), 2, 0, 64);
        Voice& v = steady_voice(0, &s.sample, 0, ONE);
        v.volume_left = 200;
        v.volume_right = 100;
        v.current_left = v.current_right = 0;
        std::vector<float> out;
        for (int32_t frames : split) {
            const std::vector<float> piece = mix(frames);
            out.insert(out.end(), piece.begin(), piece.end());
        }
        EXPECT_EQ(v.current_left, 51200u);
        EXPECT_EQ(v.current_right, 25600u);
        EXPECT_EQ(v.ramp_frames_left, 0);
        EXPECT_EQ(v.ramp_delta_left, 0.0f);
        EXPECT_EQ(v.ramp_delta_right, 0.0f);
        EXPECT_EQ(out[0], 0.0f);
        EXPECT_EQ(out[1], 0.0f);
        // Frame 64 is halfway: 1000 * 200/255 / 2 and 1000 * 100/255 / 2.
        EXPECT_NEAR(out[2 * 64], 392.157f, 0.05f);
        EXPECT_NEAR(out[2 * 64 + 1], 196.078f, 0.05f);
        EXPECT_NEAR(out[2 * 127], 1000.0f * 200 / 255 * 127 / 128, 0.05f);
        if (out.size() > 2 * 128) {
            // After the ramp: the target gains, 1000 * (float)(200 * (1/255)).
            EXPECT_EQ(out[2 * 128], 784.31378f);
            EXPECT_EQ(out[2 * 128 + 1], 392.15689f);
        }
    }
}

// A pass that decides on no ramp leaves a stale ramp's frame count alone; the ramp resumes with its stored
// deltas once the targets match again.
TEST_F(Mixer, StaleRampResumesWithItsStoredDeltas) {
    TestSample s;
    make_test_sample(&s, std::vector<int16_t>(64, 1000), 2, 0, 64);
    Voice& v = steady_voice(0, &s.sample, 0, ONE);
    v.volume_left = v.volume_right = 100;
    v.current_left = v.current_right = 100 * 256;
    v.ramp_frames_left = 50;
    v.ramp_target_left = 10;
    v.ramp_delta_left = v.ramp_delta_right = 0.001f;
    mix(10);
    EXPECT_EQ(v.ramp_frames_left, 50);
    EXPECT_EQ(v.ramp_target_left, 100);
    EXPECT_EQ(v.current_left, 100u * 256);
    const std::vector<float> out = mix(60);
    EXPECT_GT(out[2 * 49], out[0]);
    EXPECT_EQ(v.ramp_frames_left, 0);
    EXPECT_EQ(v.current_left, 100u * 256);
    EXPECT_EQ(v.ramp_delta_left, 0.0f);
}

// A side whose target already equals its volume keeps its stored delta while the other side ramps.
TEST_F(Mixer, UnchangedSideKeepsItsStoredDelta) {
    TestSample s;
    make_test_sample(&s, std::vector<int16_t>(64, 1000), 2, 0, 64);
    Voice& v = steady_voice(0, &s.sample, 0, ONE);
    v.volume_left = 200;
    v.current_left = 0;
    v.ramp_delta_right = 0.25f;
    const std::vector<float> out = mix(2);
    EXPECT_EQ(v.ramp_delta_right, 0.25f);
    // This pass steps the right gain by 0, the stored delta is used only when the ramp resumes.
    EXPECT_EQ(out[1], 1000.0f);
    EXPECT_EQ(out[3], 1000.0f);
    EXPECT_EQ(v.ramp_frames_left, 126);
}

// Without ramps, one call over a block equals the same block mixed in pieces.
TEST_F(Mixer, SplitCallsEqualOneCall) {
    std::vector<int16_t> frames(300);
    for (int i = 0; i < 300; ++i) frames[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
    TestSample forward, pingpong, once;
    make_test_sample(&forward, frames, 2, 50, 200);
    make_test_sample(&pingpong, frames, 4, 20, 33);
    make_test_sample(&once, frames, 1, 0, 300);
    const auto setup = [&] {
        std::memset(voice_pool, 0, sizeof voice_pool);
        steady_voice(0, &forward.sample, 3 * ONE + 12345, ONE + ONE / 3);
        Voice& b = steady_voice(17, &pingpong.sample, 25 * ONE, 2 * ONE + 987654321);
        b.volume_left = 90;
        b.current_left = 90 * 256;
        Voice& c = steady_voice(63, &once.sample, 0, ONE / 2 + 7);
        c.volume_right = 30;
        c.current_right = 30 * 256;
    };
    setup();
    const std::vector<float> whole = mix(884);
    const std::vector<std::vector<int32_t>> splits = {{882, 2}, {1, 441, 442}, {3, 5, 7, 869}, {884}};
    for (const std::vector<int32_t>& split : splits) {
        SCOPED_TRACE(::testing::PrintToString(split));
        setup();
        std::vector<float> out(2 * 884, 0.0f);
        int32_t at = 0;
        for (int32_t frames_in_piece : split) {
            mix_voices(mixer_playback, out.data() + 2 * at, frames_in_piece);
            at += frames_in_piece;
        }
        EXPECT_EQ(0, std::memcmp(out.data(), whole.data(), sizeof(float) * out.size()));
    }
}

// A silent voice (volumes and gains 0) adds nothing but moves exactly as an audible one would.
TEST_F(Mixer, SilentVoiceMovesLikeAnAudibleOne) {
    struct Case {
        const char* name;
        uint8_t loop_mode;
        uint64_t start, step;
        int32_t direction;
    };
    const Case cases[] = {
        {"even step", 2, 3 * ONE + 5, ONE + ONE / 4, 1},
        {"odd step, odd fraction", 2, 3 * ONE + 7, ONE + 12345, 1},
        {"odd step backward in ping-pong", 4, 150 * ONE + 99, 3 * ONE + 777, 2},
        {"slow odd step", 2, 0, (ONE / 1000) | 1, 1},
        {"no loop, ends", 1, 0, 7 * ONE + 3, 1},
    };
    std::vector<int16_t> frames(200);
    for (int i = 0; i < 200; ++i) frames[i] = static_cast<int16_t>(i * 50 - 5000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSample sample;
        make_test_sample(&sample, frames, c.loop_mode, c.loop_mode == 1 ? 0 : 20, c.loop_mode == 1 ? 200 : 160);
        std::memset(voice_pool, 0, sizeof voice_pool);
        steady_voice(0, &sample.sample, c.start, c.step, c.direction);
        const std::vector<float> audible_alone = mix(501);
        const Voice audible = voice_pool[0];

        std::memset(voice_pool, 0, sizeof voice_pool);
        steady_voice(0, &sample.sample, c.start, c.step, c.direction);
        Voice& silent = steady_voice(1, &sample.sample, c.start, c.step, c.direction);
        silent.volume_left = silent.volume_right = 0;
        silent.current_left = silent.current_right = 0;
        EXPECT_EQ(mix(501), audible_alone);
        EXPECT_EQ(silent.position, audible.position);
        EXPECT_EQ(silent.position_frac, audible.position_frac);
        EXPECT_EQ(silent.direction, audible.direction);
        EXPECT_EQ(silent.sample, audible.sample);
        EXPECT_EQ(silent.sample == nullptr, c.loop_mode == 1);
    }
}

TEST_F(Mixer, NothingToMix) {
    TestSample s;
    make_test_sample(&s, {1000, 2000}, 2, 0, 2);
    steady_voice(0, &s.sample, 0, ONE);
    std::vector<float> out(4, 5.0f);
    mix_voices(mixer_playback, out.data(), 0);
    mix_voices(mixer_playback, out.data(), -3);
    mix_voices(mixer_playback, nullptr, 2);
    EXPECT_EQ(out, std::vector<float>(4, 5.0f));
    EXPECT_EQ(voice_pool[0].position, 0u);
}

}  // namespace
