// Program entry: options, start-up in its fixed order, the frame loop until Escape, shut-down.
// SPDX-License-Identifier: Zlib
#include <cstdio>

#include "app/capture.h"
#include "app/frame_loop.h"
#include "app/intro.h"
#include "app/options.h"
#include "app/start_up.h"
#include "app/still.h"
#include "platform/frames.h"
#include "platform/process.h"
#include "platform/question.h"
#include "player/player.h"

namespace {

// The intro's one state record and its live run of frames, until Escape. The program's only mutable
// namespace-scope variable: the platform calls live_frame and still_frame through plain function pointers
// without a context, and in a browser after main's stack has been unwound (its animation callback), so the
// record can live neither in main's frame nor be handed to them. Main thread only.
struct Live {
    IntroState state;
    FrameRun run;
} live;

bool live_frame() { return run_one_frame(live.state, live.run); }
bool still_frame() { return hold_still_frame(live.state); }

void shut_down() {
    module_stop();
    module_free();
    platform_exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parse_options(argc, argv);
    if (options.action == Options::HELP) {
        print_usage(stdout);
        return 0;
    }
    if (options.action == Options::USAGE_ERROR) {
        std::fprintf(stderr, "intro: %s\n", options.error.c_str());
        print_usage(stderr);
        return 2;
    }
    IntroState& state = live.state;
    state.msaa_samples = options.msaa;
    if (options.action == Options::CAPTURE) platform_exit(run_capture(state, options.capture));

    start_up_assets(state);
    if (options.answer == Options::ASK) {
        if (platform_ask_yes_no("Quendarel\r\r\rFullscreen?", "By Vostrell & Ombrisk")) state.fullscreen = 1;
    } else if (options.answer == Options::FULLSCREEN) {
        state.fullscreen = 1;
    }
    if (state.fullscreen) {
        state.screen_width = 1024;
        state.screen_height = 768;
    } else {
        state.screen_width = 800;
        state.screen_height = 600;
    }
    start_up_scene(state);
    load_music(state);
    if (options.still_seconds >= 0.0) {
        advance_to_still(state, options.still_seconds);
        platform_run_frames(still_frame, shut_down);
        return 0;
    }
    // Without a sound device the intro runs silently; the result is not looked at.
    module_play();
    live.run.steps = live_frame_steps();
    live.run.stop.on_escape = true;
    // In a browser this returns at once and the frames follow; shut_down ends the intro either way.
    platform_run_frames(live_frame, shut_down);
    return 0;
}
