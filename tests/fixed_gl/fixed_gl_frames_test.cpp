// The fixed-function layer on GLES 2 against the real OpenGL 1.1 path: the intro's golden frames redrawn through
// the layer must match the reference pictures within the golden-frame tolerance, in a handful of draw calls.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/display.h"
#include "app/frame_loop.h"
#include "app/intro.h"
#include "app/logo.h"
#include "app/scroller.h"
#include "app/start_up.h"
#include "fixed_gl/fixed_gl.h"
#include "platform/keys.h"
#include "tests/fixed_gl/es2_context.h"
#include "tests/support/golden_compare.h"
#include "tests/support/run_helpers.h"

namespace {

// The intro's record, drawn through the fixed-function layer.
IntroState intro;

struct FrameRun {
    int64_t frames_done = 0;
    int64_t total_frames = 0;
    std::vector<int64_t> wanted;  // ascending
    std::vector<std::vector<uint8_t>> pictures;
    int64_t frames_begun = 0;
    int64_t draw_calls_before = 0;
    int64_t most_draw_calls = 0;
};
FrameRun run;

// Every frame lasts exactly 1 / fps, as in capture mode.
double run_frame_interval(IntroState&, void*) { return run.frames_begun++ == 0 ? 0.0 : 1.0 / GOLDEN_FPS; }
void run_swap(DeviceContext, void*) {
    fixed_gl_flush();
    const int64_t calls = fixed_gl_draw_calls() - run.draw_calls_before;
    run.draw_calls_before = fixed_gl_draw_calls();
    if (calls > run.most_draw_calls) run.most_draw_calls = calls;
    for (int64_t w : run.wanted)
        if (w == run.frames_done) run.pictures.push_back(es2_read_rgb(intro.screen_width, intro.screen_height));
    ++run.frames_done;
}
void run_sleep(uint32_t) {}

std::string frame_name(int64_t frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(frame));
    return name;
}

// The intro's start-up without a window, on the layer's context: the display set-up's fixed state, the logo
// texture, the clock, the cell matrix, the scroll text and the font, in the start-up's order.
void start_intro(int width, int height) {
    start_up_assets(intro);
    intro.fullscreen = 0;
    intro.screen_width = width;
    intro.screen_height = height;
    set_fixed_gl_state(width, height);
    build_logo_texture(intro);
    upload_logo_texture(intro);
    intro.scene_time = 0.0;
    intro.frame_seconds = 0.0;
    allocate_cell_matrix(intro);
    init_cell_matrix(intro);
    build_scroll_text(intro);
    read_font(intro);
}

bool parse_size(const char* text, int* width, int* height) { return std::sscanf(text, "%dx%d", width, height) == 2; }

// Writes a picture for a person to look at when a comparison fails.
void keep_picture(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    std::fwrite(rgb.data(), 1, rgb.size(), file);
    std::fclose(file);
}

}  // namespace

TEST(FixedGlFrames, GoldenFramesMatchTheOpenGlPath) {
    int width = 0, height = 0;
    ASSERT_TRUE(parse_size(GOLDEN_SIZE, &width, &height));
    std::string why;
    if (!es2_test_context(width, height, &why)) GTEST_SKIP() << why;
    start_intro(width, height);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the display set-up made a call the layer refuses";

    for (double seconds : golden_times(GOLDEN_TIMES)) run.wanted.push_back(std::llround(seconds * GOLDEN_FPS));
    run.total_frames = run.wanted.back() + 1;
    run.draw_calls_before = fixed_gl_draw_calls();
    const FrameSteps steps = {nullptr, run_frame_interval, scene_drawing, scroll_step, run_swap, run_sleep};
    FrameStop stop;
    stop.frames = run.total_frames;
    run_frame_loop(intro, steps, stop);
    ASSERT_EQ(run.pictures.size(), run.wanted.size());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    for (size_t i = 0; i < run.wanted.size(); ++i) {
        const std::string name = frame_name(run.wanted[i]);
        SCOPED_TRACE(name);
        const Picture reference = read_png(std::string(GOLDEN_FOLDER) + "/" + name);
        ASSERT_EQ(reference.width, width);
        ASSERT_EQ(reference.height, height);
        const std::vector<uint8_t>& frame = run.pictures[i];
        const Comparison c = compare(reference, Picture{width, height, frame});
        const bool pass = c.within_tolerance();
        std::string kept;
        if (!pass) {
            kept = fresh_folder() + "/" + name + ".ppm";
            keep_picture(kept, width, height, frame);
        }
        std::printf("%s: differing share %.5f, mean difference %.3f\n", name.c_str(), c.differing_share,
                    c.mean_difference);
        EXPECT_TRUE(pass) << describe(c) << "; the layer's frame is in " << kept;
    }
    // Floor, cubes and banner each need a draw call or two; one per glEnd would be thousands.
    EXPECT_LE(run.most_draw_calls, 8);
    EXPECT_GE(run.most_draw_calls, 2);
}
