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

// The live intro's run of frames, until Escape. At namespace scope because the platform calls live_frame
// through a plain function pointer (in a browser, from its animation callback after main has returned).
FrameRun live_run;

bool live_frame() { return run_one_frame(live_run); }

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
    msaa_samples = options.msaa;
    if (options.action == Options::CAPTURE) platform_exit(run_capture(options.capture));

    start_up_assets();
    if (options.answer == Options::ASK) {
        if (platform_ask_yes_no("Quendarel\r\r\rFullscreen?", "By Vostrell & Ombrisk")) fullscreen = 1;
    } else if (options.answer == Options::FULLSCREEN) {
        fullscreen = 1;
    }
    if (fullscreen) {
        screen_width = 1024;
        screen_height = 768;
    } else {
        screen_width = 800;
        screen_height = 600;
    }
    start_up_scene();
    load_music();
    if (options.still_seconds >= 0.0) {
        advance_to_still(options.still_seconds);
        platform_run_frames(hold_still_frame, shut_down);
        return 0;
    }
    // Without a sound device the intro runs silently; the result is not looked at.
    module_play();
    live_run.steps = live_frame_steps();
    live_run.stop.on_escape = true;
    // In a browser this returns at once and the frames follow; shut_down ends the intro either way.
    platform_run_frames(live_frame, shut_down);
    return 0;
}
