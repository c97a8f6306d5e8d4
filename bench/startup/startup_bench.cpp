// Start-up time: how long the intro takes from nothing to its first frame on screen, against a bare SDL
// window with an OpenGL context that shows one cleared frame, measured alternately in the same run.
// SPDX-License-Identifier: Zlib
//
// Each measurement runs in a fresh child process (fork, no exec), so every one pays for starting SDL's video,
// loading the GL driver and opening the audio device, as a new process of the intro does. The child reports
// its milliseconds through a pipe. Needs a display; run it under xvfb-run where there is none:
//   xvfb-run -a -s "-screen 0 1366x768x24" build/startup_bench [RUNS]
#include <GL/gl.h>
#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/frame_loop.h"
#include "app/intro.h"
#include "app/start_up.h"
#include "platform/display.h"
#include "player/player.h"

namespace {

using Clock = std::chrono::steady_clock;

// The steps of one start-up, in milliseconds since the child began.
struct Steps {
    enum { COUNT = 6 };
    double at[COUNT] = {};
};
const char* const step_names[Steps::COUNT] = {"assets",     "display + logo + text", "music load",
                                              "music play", "first frame",           "first frame total"};

Clock::time_point child_start;
Steps child_steps;

double since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The live swap, then the time once the frame is finished.
void timed_swap(DeviceContext dc, void*) {
    platform_swap_buffers(dc);
    glFinish();
    child_steps.at[4] = since(child_start);
}

// The intro's start-up in window mode as its entry runs it after the question, and its first frame through
// the live frame loop's own steps.
Steps intro_start() {
    IntroState intro;  // constructed before the clock starts, as the intro's own record is before main
    child_start = Clock::now();
    start_up_assets(intro);
    child_steps.at[0] = since(child_start);
    intro.fullscreen = 0;
    intro.screen_width = 800;
    intro.screen_height = 600;
    start_up_scene(intro);
    child_steps.at[1] = since(child_start);
    load_music(intro);
    child_steps.at[2] = since(child_start);
    module_play();
    child_steps.at[3] = since(child_start);
    FrameSteps steps = live_frame_steps();
    steps.swap_buffers = timed_swap;
    FrameStop one_frame;
    one_frame.frames = 1;
    run_frame_loop(intro, steps, one_frame);
    child_steps.at[5] = child_steps.at[4];
    return child_steps;
}

// The least any SDL program with a GL window pays: video, a window of the same size, a context, one frame.
Steps bare_start() {
    Steps steps;
    const Clock::time_point start = Clock::now();
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 800, 600,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "startup_bench: no GL window: %s\n", SDL_GetError());
        _exit(1);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    glFinish();
    steps.at[Steps::COUNT - 1] = since(start);
    return steps;
}

// Runs one start-up in a child process; false when it failed.
bool measure(Steps (*start_up)(), Steps* result) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        close(fds[0]);
        const Steps steps = start_up();
        if (write(fds[1], &steps, sizeof steps) != static_cast<ssize_t>(sizeof steps)) _exit(1);
        _exit(0);  // no shut-down: the music thread and the window go with the process
    }
    close(fds[1]);
    const bool got = read(fds[0], result, sizeof *result) == static_cast<ssize_t>(sizeof *result);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::vector<double> bare;
    std::vector<std::vector<double>> intro(Steps::COUNT);
    for (int i = 0; i < runs; ++i) {
        Steps steps;
        if (!measure(bare_start, &steps)) {
            std::fprintf(stderr, "startup_bench: the bare window failed (no display?)\n");
            return 1;
        }
        bare.push_back(steps.at[Steps::COUNT - 1]);
        if (!measure(intro_start, &steps)) {
            std::fprintf(stderr, "startup_bench: the intro's start-up failed\n");
            return 1;
        }
        // Each step's own share: the difference to the step before.
        for (int s = 0; s < Steps::COUNT; ++s)
            intro[s].push_back(s == 0 || s == Steps::COUNT - 1 ? steps.at[s] : steps.at[s] - steps.at[s - 1]);
    }
    std::printf("start-up to the first frame, median of %d runs each, in ms\n", runs);
    std::printf("  bare SDL window with GL context: %8.1f\n", median(bare));
    std::printf("  intro:                           %8.1f\n", median(intro[Steps::COUNT - 1]));
    std::printf("  intro over the bare window:      %8.1f\n", median(intro[Steps::COUNT - 1]) - median(bare));
    std::printf("the intro's steps (median of each):\n");
    for (int s = 0; s < Steps::COUNT - 1; ++s) std::printf("  %-20s %8.1f\n", step_names[s], median(intro[s]));
    return 0;
}
