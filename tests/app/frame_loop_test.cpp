// The frame loop against a scripted clock and key state, with recording stand-ins for the drawing steps
// that check the OpenGL state each step is handed.
// SPDX-License-Identifier: Zlib
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/intro.h"
#include "platform/keys.h"
#include "tests/support/gl_context.h"

namespace {

struct Seen {
    double scene_time;
    double frame_seconds;
};

// The script the stand-ins follow and what they saw. The frame loop runs on the test's thread.
struct Script {
    std::vector<int> keys;  // 16-bit readings, in order
    size_t next_key = 0;
    std::vector<double> times;  // frame intervals, or clock readings for the live clock
    size_t next_time = 0;
    std::vector<std::string> events;
    std::vector<Seen> camera_saw;
    std::vector<Seen> scroll_saw;
    long abandon_after = -1;  // swaps after which scripted_abandon says so; negative for never
    void* context = nullptr;  // the steps' context, which the clock, swap and abandon stand-ins must be handed
};
Script script;
// The intro's record the loop under test runs on; the stand-ins look at it.
IntroState* intro = nullptr;

DeviceContext const fake_dc = reinterpret_cast<DeviceContext>(0x1234);

// The colour the loop's clear must produce, and what every swap leaves behind instead.
void paint_leftovers() {
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(0.5);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClearDepth(1.0);
}

void expect_pixel(const unsigned char (&expected)[4], const char* when) {
    unsigned char rgba[4];
    test_gl_read_pixels(400, 300, 1, 1, rgba);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(rgba[c], expected[c]) << when << ", channel " << c;
}

float depth_at_centre() {
    GLfloat depth = -1.0f;
    glReadPixels(400, 300, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
}

void expect_identity(const char* when) {
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f) << when << ", element " << i;
}

void expect_enabled(GLenum capability, bool on, const char* when) {
    EXPECT_EQ(glIsEnabled(capability) == GL_TRUE, on) << when << ", capability 0x" << std::hex << capability;
}

// Escape's scripted readings, judged as the platform's Escape test judges them.
bool scripted_escape() {
    script.events.push_back("key");
    if (script.next_key >= script.keys.size()) {
        ADD_FAILURE() << "key read past the script";
        return true;
    }
    return key_freshly_pressed(static_cast<int16_t>(static_cast<uint16_t>(script.keys[script.next_key++])));
}

// Abandons the run once the script's count of frames has been swapped.
bool scripted_abandon(void* context) {
    script.events.push_back("abandon?");
    EXPECT_EQ(context, script.context);
    return script.abandon_after >= 0 &&
           std::count(script.events.begin(), script.events.end(), "swap") >= script.abandon_after;
}

double next_scripted_time() {
    if (script.next_time >= script.times.size()) return script.times.empty() ? 0.0 : script.times.back();
    return script.times[script.next_time++];
}

double scripted_interval(IntroState& state, void* context) {
    script.events.push_back("clock");
    EXPECT_EQ(&state, intro);
    EXPECT_EQ(context, script.context);
    return next_scripted_time();
}

// The live clock on scripted readings.
double scripted_live_interval(IntroState& state, void*) {
    script.events.push_back("clock");
    return frame_interval_to(state, next_scripted_time());
}

void camera_step(double) {
    script.events.push_back("camera");
    script.camera_saw.push_back({intro->scene_time, intro->frame_seconds});
    const unsigned char cleared[4] = {0, 0, 255, 255};
    expect_pixel(cleared, "colour cleared before the camera");
    EXPECT_FLOAT_EQ(depth_at_centre(), 1.0f) << "depth cleared before the camera";
    expect_identity("model-view reset before the camera");
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    glTranslatef(1.0f, 2.0f, 3.0f);  // as a view transform would
}

void floor_step(double) {
    script.events.push_back("floor");
    expect_enabled(GL_BLEND, true, "floor");
    expect_enabled(GL_DEPTH_TEST, true, "floor");
    // Leave depth behind that the cubes must not see.
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
}

void cube_step(double, const CellMatrix&, double) {
    script.events.push_back("cube");
    expect_enabled(GL_BLEND, true, "cube matrix");
    expect_enabled(GL_DEPTH_TEST, true, "cube matrix");
    EXPECT_FLOAT_EQ(depth_at_centre(), 1.0f) << "depth cleared between floor and cubes";
}

void logo_step(double, uint32_t) {
    script.events.push_back("logo");
    expect_enabled(GL_BLEND, false, "logo");
    expect_enabled(GL_DEPTH_TEST, false, "logo");
    expect_identity("model-view reset before the logo");
}

void scroll_step_stand_in(IntroState& state, double seconds) {
    script.events.push_back("scroll");
    EXPECT_EQ(&state, intro);
    script.scroll_saw.push_back({state.scene_time, seconds});
    expect_enabled(GL_DEPTH_TEST, true, "scroll step");
}

void swap_step(DeviceContext dc, void* context) {
    script.events.push_back("swap");
    EXPECT_EQ(context, script.context);
    EXPECT_EQ(dc, fake_dc);
    paint_leftovers();
}

void sleep_step(uint32_t milliseconds) { script.events.push_back("sleep " + std::to_string(milliseconds)); }

const FrameSteps scripted_steps = {
    scripted_escape,      scripted_interval, {camera_step, floor_step, cube_step, logo_step},
    scroll_step_stand_in, swap_step,         sleep_step,
};

// One frame after its clock and Escape test, step by step.
FrameStop escape_stop() {
    FrameStop stop;
    stop.on_escape = true;
    return stop;
}

const std::vector<std::string> one_frame = {"camera", "floor", "cube", "logo", "scroll", "swap", "sleep 1"};

class FrameLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_gl_context()) GTEST_SKIP() << "no OpenGL context (no display)";
        script = Script{};
        intro = &state;
        state.window_dc = fake_dc;
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_BLEND);
        paint_leftovers();
    }
    void TearDown() override { intro = nullptr; }

    IntroState state;

    static std::vector<std::string> frames(int count) {
        std::vector<std::string> expected;
        for (int i = 0; i < count; ++i) {
            expected.push_back("clock");
            expected.push_back("key");
            expected.insert(expected.end(), one_frame.begin(), one_frame.end());
        }
        expected.push_back("clock");
        expected.push_back("key");
        return expected;
    }
};

TEST_F(FrameLoopTest, EscapeAtTheFirstTestDrawsNothing) {
    script.keys = {0x8001};
    run_frame_loop(state, scripted_steps, escape_stop());
    EXPECT_EQ(script.events, (std::vector<std::string>{"clock", "key"}));
    const unsigned char untouched[4] = {255, 0, 0, 255};
    expect_pixel(untouched, "after the loop");
    EXPECT_EQ(state.scene_time, 0.0);
    EXPECT_EQ(state.frame_seconds, 0.0);
}

TEST_F(FrameLoopTest, StepsRunInOrderWithTheStateEachExpects) {
    script.keys = {0x0000, 0x8000, 0x8001};
    script.times = {0.0, 0.25, 0.5};
    run_frame_loop(state, scripted_steps, escape_stop());
    EXPECT_EQ(script.events, frames(2));
}

TEST_F(FrameLoopTest, OnlyExactly0x8001EndsTheLoop) {
    // Each reading is followed by 0x8001, so each must give exactly one frame.
    const int readings[] = {0x0000, 0x8000, 0x0001, 0xC001, 0x8003, 0x8101, 0xFFFF, 0x7FFF, 0x0801};
    for (int reading : readings) {
        SCOPED_TRACE(::testing::Message() << "reading 0x" << std::hex << reading);
        script = Script{};
        script.keys = {reading, 0x8001};
        script.times = {0.0, 0.01};
        run_frame_loop(state, scripted_steps, escape_stop());
        EXPECT_EQ(script.events, frames(1));
    }
}

TEST_F(FrameLoopTest, MeasuredFrameTimeDrivesSceneTime) {
    script.keys = {0, 0, 0, 0, 0x8001};
    // The interval each frame begins with: none before the first, then the previous frame's length.
    script.times = {0.0, 0.5, 0.25, 60.0, 0.125};
    run_frame_loop(state, scripted_steps, escape_stop());

    // Each frame draws with the time its own start reached; the first sees zeros.
    const Seen expected[] = {{0.0, 0.0}, {2.0, 0.5}, {3.0, 0.25}, {243.0, 60.0}};
    ASSERT_EQ(script.camera_saw.size(), 4u);
    ASSERT_EQ(script.scroll_saw.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(script.camera_saw[i].scene_time, expected[i].scene_time, 1e-9);
        EXPECT_NEAR(script.camera_saw[i].frame_seconds, expected[i].frame_seconds, 1e-9);
        EXPECT_NEAR(script.scroll_saw[i].scene_time, expected[i].scene_time, 1e-9);
        EXPECT_NEAR(script.scroll_saw[i].frame_seconds, expected[i].frame_seconds, 1e-9);
    }
    // The stalled frame of 60 s moved the clock by 240 in one step, unlimited.
    EXPECT_NEAR(state.scene_time, 243.5, 1e-9);
    EXPECT_NEAR(state.frame_seconds, 0.125, 1e-9);
}

// Runs without Escape: a frame count ends the run as each frame begins, after its clock, and an abandoned
// run ends at the first test that says so; Escape is never asked. The run's context reaches the clock, the
// swap and the abandon test.
TEST_F(FrameLoopTest, FrameCountAndAbandonEndTheRun) {
    struct Case {
        int64_t frames;
        long abandon_after;  // -1: no abandon test
        int64_t drawn;
    } const cases[] = {{0, -1, 0}, {1, -1, 1}, {3, -1, 3}, {5, 2, 2}, {5, 0, 0}, {-1, 4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "frames " << c.frames << ", abandon after " << c.abandon_after);
        script = Script{};
        script.abandon_after = c.abandon_after;
        script.times = {0.0, 0.25};
        script.context = &script;
        FrameSteps steps = scripted_steps;
        steps.context = &script;
        state.scene_time = 0.0;
        FrameStop stop;
        stop.frames = c.frames;
        if (c.abandon_after >= 0) stop.abandon = scripted_abandon;
        EXPECT_EQ(run_frame_loop(state, steps, stop), c.drawn);

        std::vector<std::string> expected;
        for (int64_t i = 0; i <= c.drawn; ++i) {
            expected.push_back("clock");
            // The count is tested first: a run at its count does not ask whether to abandon.
            if (c.abandon_after >= 0 && (c.frames < 0 || i < c.frames)) expected.push_back("abandon?");
            if (i < c.drawn) expected.insert(expected.end(), one_frame.begin(), one_frame.end());
        }
        EXPECT_EQ(script.events, expected);
        // The interval taken as the run stopped still moved the clock, as it does when Escape ends it.
        EXPECT_DOUBLE_EQ(state.scene_time, 4.0 * 0.25 * static_cast<double>(c.drawn));
    }
}

// The live clock: a frame lasts from its start to the next frame's start, so time spent between frames (the
// browser's wait for its next frame, a slow swap) is counted, and the scene follows the clock exactly.
TEST_F(FrameLoopTest, LiveClockCountsFromOneFrameStartToTheNext) {
    FrameSteps steps = scripted_steps;
    steps.frame_interval = scripted_live_interval;
    script.keys = {0, 0, 0, 0x8001};
    // Readings as each frame begins: the first frame's start is the clock's origin.
    script.times = {100.0, 100.25, 101.0, 101.0625};
    run_frame_loop(state, steps, escape_stop());

    const Seen expected[] = {{0.0, 0.0}, {1.0, 0.25}, {4.0, 0.75}};
    ASSERT_EQ(script.camera_saw.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(script.camera_saw[i].scene_time, expected[i].scene_time);
        EXPECT_DOUBLE_EQ(script.camera_saw[i].frame_seconds, expected[i].frame_seconds);
    }
    EXPECT_DOUBLE_EQ(state.scene_time, 4.25);
    EXPECT_DOUBLE_EQ(state.frame_seconds, 0.0625);
    EXPECT_EQ(state.frame_start, 101.0625);

    // Started again, the clock's next interval is a first one.
    restart_frame_clock(state);
    EXPECT_EQ(frame_interval_to(state, 7.0), 0.0);
    EXPECT_EQ(frame_interval_to(state, 7.5), 0.5);
}

}  // namespace
