// Renders the cube scroller alone, with the intro's projection and lights, into PPM images for viewing.
// Usage: scroller_snapshot OUT_PREFIX [SECONDS...]; writes OUT_PREFIX-SECONDS.ppm for each moment of a
// run at 60 frames per second (default moments: 4, 8, 12, 16 and 16.1 seconds).
// SPDX-License-Identifier: Zlib
#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/display.h"
#include "app/intro.h"
#include "app/scroller.h"
#include "scene/scene.h"
#include "tests/support/gl_context.h"

namespace {

// The record the scroller runs on.
IntroState intro;

const int width = 800;
const int height = 600;

// The fixed state the intro's display set-up gives the scene, and the material the floor leaves.
void set_up_scene_state() {
    set_fixed_gl_state(width, height);
    const GLfloat floor_specular[4] = {1.0f, 1.0f, 1.0f, 0.8f};
    glMaterialfv(GL_FRONT, GL_SPECULAR, floor_specular);
    glMaterialf(GL_FRONT, GL_SHININESS, 64.0f);
}

bool write_ppm(const std::string& path) {
    std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
    test_gl_read_pixels(0, 0, width, height, rgba.data());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) std::fwrite(&rgba[(static_cast<size_t>(y) * width + x) * 4], 1, 3, file);
    }
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT_PREFIX [SECONDS...]\n", argv[0]);
        return 2;
    }
    std::vector<double> moments;
    for (int i = 2; i < argc; ++i) moments.push_back(std::atof(argv[i]));
    if (moments.empty()) moments = {4.0, 8.0, 12.0, 16.0, 16.1};
    if (!test_gl_context(width, height)) {
        std::fprintf(stderr, "no OpenGL context\n");
        return 1;
    }
    set_up_scene_state();
    allocate_cell_matrix(intro);
    init_cell_matrix(intro);
    build_scroll_text(intro);
    read_font(intro);

    const int frames_per_second = 60;
    int frame = 0;
    for (double moment : moments) {
        const int target = static_cast<int>(moment * frames_per_second + 0.5);
        // The frame loop's order: draw, then scroll, then advance the clock.
        for (; frame < target; ++frame) {
            scroll_step(intro, intro.frame_seconds);
            intro.frame_seconds = 1.0 / frames_per_second;
            intro.scene_time += 4.0 * intro.frame_seconds;
        }
        glLoadIdentity();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_BLEND);
        draw_cube_matrix(intro.scene_time, cell_matrix(intro), intro.scroll_offset);
        glDisable(GL_BLEND);
        char name[64];
        std::snprintf(name, sizeof name, "-%06.2f.ppm", moment);
        const std::string path = argv[1] + std::string(name);
        if (!write_ppm(path)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s  scene_time %.3f  scroll_offset %.3f  text_position %d\n", path.c_str(), intro.scene_time,
                    intro.scroll_offset, intro.text_position);
    }
    return 0;
}
