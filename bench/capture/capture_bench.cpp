// Capture speed at 800x600 and 1920x1080: whole captures, and each stage alone with the choices that matter.
// SPDX-License-Identifier: Zlib
//
//   build/capture_bench [frames] [WxH ...]     (default: 120 frames, 800x600 and 1920x1080)
//
// For each size, in a process of its own (one window and context per process):
//   drawing       the frame loop's drawing, finished (glFinish), per frame;
//   reading back  glReadPixels of the whole frame as RGBA and as BGRA, and the row flip;
//   pipe          writing the frames into a pipe read by a program that only discards them;
//   encoding      ffmpeg fed stored frames as fast as it takes them, for each x264 preset (and threads);
//   whole         the intro's own capture (build/intro --capture) at that size, as a user would run it.
// The machine's load average is printed with the numbers: other work on the cores shows in all of them.
#include <GL/gl.h>
#include <GL/glext.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/capture.h"
#include "app/capture_encoder.h"
#include "app/display.h"
#include "app/frame_loop.h"
#include "app/intro.h"
#include "app/scroller.h"
#include "app/start_up.h"
#include "platform/child_process.h"
#include "platform/offscreen.h"
#include "scene/scene.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string load_average() {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) != 3) return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

// Processor time of the calling thread: with the drawing's wall time, it tells the main thread's part (vertex
// work, binning) from llvmpipe's rasteriser threads'.
double thread_cpu_seconds() {
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

// The measured loop: a fixed step per frame like a capture, and timing around the stages.
struct Loop {
    int frames = 0;
    int done = 0;
    int frames_begun = 0;
    double step = 1.0 / 60.0;
    Clock::time_point frame_began;
    double frame_began_cpu = 0.0;
    double drawing = 0.0;
    double drawing_cpu = 0.0;  // of those, the main thread's own processor time
    double read_rgba = 0.0;
    double read_bgra = 0.0;
    double flip = 0.0;
    std::vector<unsigned char> readback;
    std::vector<unsigned char> flipped;
    std::vector<std::vector<unsigned char>> kept;  // every 4th frame, top row first, for the encoders
};
Loop loop;

// The clock step begins every frame, the one the run stops at included.
double loop_frame_interval(IntroState&, void*) {
    loop.frame_began = Clock::now();
    loop.frame_began_cpu = thread_cpu_seconds();
    return loop.frames_begun++ == 0 ? 0.0 : loop.step;
}

void loop_sleep(uint32_t) {}

// context: the intro's record being drawn.
void loop_swap(DeviceContext dc, void* context) {
    const IntroState& intro = *static_cast<const IntroState*>(context);
    glFinish();
    loop.drawing += seconds_since(loop.frame_began);
    loop.drawing_cpu += thread_cpu_seconds() - loop.frame_began_cpu;
    const int width = intro.screen_width;
    const int height = intro.screen_height;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    Clock::time_point start = Clock::now();
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, loop.readback.data());
    loop.read_bgra += seconds_since(start);
    start = Clock::now();
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, loop.readback.data());
    loop.read_rgba += seconds_since(start);
    start = Clock::now();
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(&loop.flipped[static_cast<size_t>(y) * row],
                    &loop.readback[static_cast<size_t>(height - 1 - y) * row], row);
    loop.flip += seconds_since(start);
    if (loop.done % 4 == 0 && loop.kept.size() < 30) loop.kept.push_back(loop.flipped);
    platform_swap_buffers(dc);
    ++loop.done;
}

// Frames per second of a program reading the stored frames on its standard input: ffmpeg encoding them, or
// a plain reader that shows what the pipe alone costs.
double feed(const std::vector<const char*>& argv, int width, int height, int frames) {
    const std::string log = capture_temporary_path(".log");
    std::vector<const char*> args = argv;
    args.push_back(nullptr);
    bool missing = false;
    ChildHandle child = platform_child_start(args.data(), log.c_str(), &missing);
    if (!child) return 0.0;
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    const Clock::time_point start = Clock::now();
    bool ok = true;
    for (int k = 0; ok && k < frames; ++k)
        ok = platform_child_write(child, loop.kept[k % loop.kept.size()].data(), bytes);
    const int status = platform_child_finish(child);
    const double seconds = seconds_since(start);
    std::remove(log.c_str());
    return ok && status == 0 ? frames / seconds : 0.0;
}

double encode(const char* preset, const char* threads, int width, int height, int frames) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string out = capture_temporary_path(".mp4");
    std::vector<const char*> argv = {
        "ffmpeg",     "-hide_banner", "-nostdin", "-loglevel", "error",       "-y",
        "-f",         "rawvideo",     "-pix_fmt", "rgba",      "-video_size", size.c_str(),
        "-framerate", "60",           "-i",       "pipe:0",    "-vf",         capture_colour_filter,
        "-c:v",       "libx264",      "-preset",  preset,      "-crf",        "18"};
    if (threads) {
        argv.push_back("-threads");
        argv.push_back(threads);
    }
    for (const char* a : {"-pix_fmt", "yuv420p", out.c_str()}) argv.push_back(a);
    const double rate = feed(argv, width, height, frames);
    std::remove(out.c_str());
    return rate;
}

// The intro's own capture of frames / 60 seconds at this size: its printed frame rate.
double whole_capture(int width, int height, int frames) {
    const std::string out = capture_temporary_path(".mp4");
    const std::string command = std::string(INTRO_PROGRAM) + " --capture " + out + " --seconds " +
                                std::to_string(frames / 60.0) + " --size " + std::to_string(width) + "x" +
                                std::to_string(height) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    double rate = 0.0;
    char line[512];
    while (pipe && std::fgets(line, sizeof line, pipe)) {
        const char* at = std::strstr(line, "then ");
        if (at) rate = std::atof(at + 5);
    }
    if (pipe) pclose(pipe);
    std::remove(out.c_str());
    return rate;
}

void measure(int width, int height, int frames) {
    platform_use_offscreen_display();
    IntroState intro;
    start_up_assets(intro);
    intro.fullscreen = 0;
    intro.screen_width = width;
    intro.screen_height = height;
    start_up_scene(intro);
    const PictureArea area = centred_4_3_area(width, height);
    set_view_area(area.x, area.y, area.width, area.height);

    loop.frames = frames;
    loop.readback.resize(static_cast<size_t>(width) * height * 4);
    loop.flipped.resize(loop.readback.size());
    const FrameSteps steps = {nullptr, loop_frame_interval, scene_drawing, scroll_step, loop_swap, loop_sleep, &intro};
    FrameStop stop;
    stop.frames = frames;
    run_frame_loop(intro, steps, stop);

    auto ms = [&](double total) { return 1000.0 * total / frames; };
    GLint depth_bits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
    std::printf("%dx%d, %d frames, %s, %d-bit depth, load average %s\n", width, height, frames,
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), depth_bits, load_average().c_str());
    std::printf("  drawing        %7.2f ms per frame, of which the main thread computed %.2f ms\n", ms(loop.drawing),
                ms(loop.drawing_cpu));
    std::printf("  reading back   %7.2f ms RGBA, %.2f ms BGRA, row flip %.2f ms\n", ms(loop.read_rgba),
                ms(loop.read_bgra), ms(loop.flip));
    std::printf("  pipe alone     %7.1f frames per second\n", feed({"cat"}, width, height, frames));
    for (const char* preset : {"fast", "veryfast", "superfast", "ultrafast"})
        std::printf("  encode %-9s %6.1f frames per second\n", preset, encode(preset, nullptr, width, height, frames));
    std::printf("  encode veryfast, 4 threads %.1f frames per second\n",
                encode("veryfast", "4", width, height, frames));
    std::printf("  whole capture  %7.1f frames per second (load average %s)\n", whole_capture(width, height, frames),
                load_average().c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 120;
    if (frames < 8) frames = 8;
    std::vector<std::pair<int, int>> sizes;
    for (int i = 2; i < argc; ++i) {
        int w = 0;
        int h = 0;
        if (std::sscanf(argv[i], "%dx%d", &w, &h) == 2 && w >= 64 && h >= 64) sizes.push_back({w, h});
    }
    if (sizes.empty()) sizes = {{800, 600}, {1920, 1080}};
    for (const auto& size : sizes) {
        // Each size in a process of its own: the display and its context are made once per process.
        const pid_t child = fork();
        if (child == 0) {
            measure(size.first, size.second, frames);
            std::_Exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
    }
    return 0;
}
