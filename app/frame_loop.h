// The frame loop and the operations it calls each frame, passed in so that tests can script them.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

#include "platform/display.h"
#include "scene/scene.h"

struct IntroState;

struct FrameSteps {
    // Escape freshly pressed (platform_escape_pressed); asked as each frame begins, after the clock, by runs
    // that stop on Escape. May be null for runs that do not.
    bool (*escape_pressed)();
    // Seconds since the previous frame began, asked once as each frame begins; 0.0 for the first frame.
    double (*frame_interval)(IntroState& state, void* context);
    // The scene's drawing operations (scene_drawing, or stand-ins), handed to draw_frame with each frame's
    // SceneFrame.
    SceneDrawing drawing;
    // Moves the scroller on by the frame's seconds, after the frame is drawn.
    void (*scroll_step)(IntroState& state, double frame_seconds);
    void (*swap_buffers)(DeviceContext dc, void* context);
    void (*sleep)(uint32_t milliseconds);
    // The run's own record (a capture's, still mode's), handed to frame_interval, swap_buffers and the stop's
    // abandon test; null for runs that keep none. The steps do not own it.
    void* context = nullptr;
};

// When a run of frames ends. Every condition given is tested as each frame begins, after its clock, so a run
// that stops has taken one interval more than it drew frames, as the live intro does when Escape ends it.
struct FrameStop {
    bool on_escape = false;  // the live intro: Escape, or a request to close the window
    int64_t frames = -1;     // capture, still and the benchmarks: after this many frames; negative: no count
    // true ends the run early: a capture that failed or was interrupted. Handed the steps' context.
    bool (*abandon)(void* context) = nullptr;
};

// One run of frames: its steps, its stop and the frames it has drawn. Main thread only.
struct FrameRun {
    FrameSteps steps;
    FrameStop stop;
    int64_t frames_drawn = 0;
};

// Draws frames of state until the run's stop. As each frame begins, state.frame_seconds becomes the previous
// frame's duration (start to start) and state.scene_time advances by 4.0 per second of it, so every frame is
// drawn at the time its own start reached. Returns the frames drawn.
int64_t run_frame_loop(IntroState& state, const FrameSteps& steps, const FrameStop& stop);
// One pass of that loop: takes the frame's interval, then false (having drawn nothing) when the run's stop
// is reached, else draws a frame and counts it.
bool run_one_frame(IntroState& state, FrameRun& run);

// The live frame clock: seconds of read_timer since its previous call, which the loop makes once as each
// frame begins, so the wait between frames (in a page, for the browser's next frame) is counted too; 0.0 at
// its first call. Its last reading is state.frame_start.
double measured_frame_interval(IntroState& state);
// The same with the reading given: now - frame_start (0.0 the first time), and frame_start becomes now.
double frame_interval_to(IntroState& state, double now);
// Forgets the clock's last reading: its next interval is a first one. For tests.
void restart_frame_clock(IntroState& state);
