// The banner's breathing and rocking, and the banner drawn in a real OpenGL context over a known picture.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/display.h"
#include "app/intro.h"
#include "app/logo.h"
#include "scene/logo_banner.h"
#include "scene/scene.h"
#include "tests/support/gl_context.h"

namespace {

// The record the banner's texture comes from.
IntroState intro;

const double PI = std::acos(-1.0);

TEST(LogoBannerShape, BreathesAndRocksWithSceneTime) {
    struct Case {
        double t, half_width, angle;
    };
    const Case cases[] = {
        {0.0, 1.95, 0.0}, {PI / 2, 2.01, 0.3}, {3 * PI / 2, 1.89, -0.3}, {1.0, 2.000488, 0.252441},  // six decimals
    };
    for (const Case& c : cases) {
        const BannerShape shape = logo_banner_shape(c.t);
        EXPECT_NEAR(shape.half_width, c.half_width, 5e-7) << "t = " << c.t;
        EXPECT_NEAR(shape.width_term, c.half_width - 1, 5e-7) << "t = " << c.t;
        EXPECT_NEAR(shape.angle, c.angle, 5e-7) << "t = " << c.t;
    }
}

constexpr int WIDTH = 800, HEIGHT = 600;

// The fixed state the intro's display set-up leaves: projection, depth, blend factors, culling, lights, fog.
void set_display_state() { set_fixed_gl_state(WIDTH, HEIGHT); }

struct Colour {
    int r, g, b;
};

// Eight unlit vertical stripes over the whole window: the picture the banner is drawn over.
const Colour STRIPES[8] = {{200, 40, 40}, {40, 200, 40},  {40, 40, 200}, {230, 230, 230},
                           {10, 10, 10},  {120, 200, 20}, {255, 128, 0}, {90, 60, 160}};

void draw_backdrop() {
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_QUADS);
    for (int i = 0; i < 8; i++) {
        const float x0 = -1.0f + 0.25f * i, x1 = x0 + 0.25f;
        glColor3ub(GLubyte(STRIPES[i].r), GLubyte(STRIPES[i].g), GLubyte(STRIPES[i].b));
        glVertex3f(x0, -1.0f, 0.0f);
        glVertex3f(x1, -1.0f, 0.0f);
        glVertex3f(x1, 1.0f, 0.0f);
        glVertex3f(x0, 1.0f, 0.0f);
    }
    glEnd();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
}

// The frame loop's state around the banner: blending off, identity modelview, depth test off.
void draw_banner_as_frame_loop_does() {
    glDisable(GL_BLEND);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    draw_logo_banner(intro.scene_time, intro.logo_texture);
    glEnable(GL_DEPTH_TEST);
}

std::vector<unsigned char> read_window() {
    std::vector<unsigned char> rgba(size_t(WIDTH) * HEIGHT * 4);
    glFinish();
    test_gl_read_pixels(0, 0, WIDTH, HEIGHT, rgba.data());
    return rgba;
}

uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

class BannerInContext : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_gl_context(WIDTH, HEIGHT)) GTEST_SKIP() << "no OpenGL context (no display)";
        set_display_state();
        intro.scene_time = 0.0;
    }
    static void upload_uniform(uint32_t texel) {
        for (uint32_t& t : intro.logo.texture_pixels) t = texel;
        upload_logo_texture(intro);
    }
};

// At t = 0 the quad spans rows 359..594 of the 600-row window (y from 0.25 to 1.25 at 2 units in front of the
// eye) and is wider than the window.
constexpr int BANNER_BOTTOM = 359, BANNER_TOP = 594;

TEST_F(BannerInContext, KeyTexelsLeaveThePictureUnchanged) {
    upload_uniform(0xFF000000u);
    for (double t : {0.0, PI / 2, 3 * PI / 2}) {
        intro.scene_time = t;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw_backdrop();
        const std::vector<unsigned char> before = read_window();
        draw_banner_as_frame_loop_does();
        const std::vector<unsigned char> after = read_window();
        size_t changed = 0;
        for (size_t i = 0; i < before.size(); i++) changed += before[i] != after[i];
        EXPECT_EQ(changed, 0u) << "t = " << t;
    }
}

TEST_F(BannerInContext, LogoTexelsCoverThePictureAtAbout89Percent) {
    const Colour texel{220, 60, 140};
    upload_uniform(rgba(texel.r, texel.g, texel.b, 0x23));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw_backdrop();
    const std::vector<unsigned char> before = read_window();
    draw_banner_as_frame_loop_does();
    const std::vector<unsigned char> after = read_window();

    // Lit white at alpha 0.8 times the texel's 35/255: the picture keeps that share, the texel gets the rest.
    const double keep = 0.8 * 35.0 / 255.0;
    int wrong_inside = 0, changed_outside = 0;
    std::string first_wrong;  // where and what, for the failure message
    for (int y = 0; y < HEIGHT; y++) {
        for (int x = 0; x < WIDTH; x++) {
            const size_t at = (size_t(y) * WIDTH + x) * 4;
            if (y >= BANNER_BOTTOM + 3 && y <= BANNER_TOP - 3) {
                const int want[3] = {texel.r, texel.g, texel.b};
                for (int c = 0; c < 3; c++) {
                    const double expected = want[c] * (1 - keep) + before[at + c] * keep;
                    if (std::fabs(after[at + c] - expected) > 3 && wrong_inside++ == 0) {
                        first_wrong = "inside at " + std::to_string(x) + ", " + std::to_string(y) + " channel " +
                                      std::to_string(c) + ": " + std::to_string(after[at + c]) + ", expected " +
                                      std::to_string(expected);
                    }
                }
            } else if (y <= BANNER_BOTTOM - 3 || y >= BANNER_TOP + 3) {
                for (int c = 0; c < 3; c++) {
                    if (after[at + c] != before[at + c] && changed_outside++ == 0) {
                        first_wrong += " outside at " + std::to_string(x) + ", " + std::to_string(y) + " channel " +
                                       std::to_string(c) + ": " + std::to_string(after[at + c]) + ", was " +
                                       std::to_string(before[at + c]);
                    }
                }
            }
        }
    }
    EXPECT_EQ(wrong_inside, 0) << first_wrong;
    EXPECT_EQ(changed_outside, 0) << first_wrong;
    // One spot spelled out: over the white stripe (x 300..399), red 220 * 0.89 + 230 * 0.11.
    const size_t spot = (size_t(476) * WIDTH + 350) * 4;
    EXPECT_NEAR(after[spot], 220 * (1 - keep) + 230 * keep, 3);
}

TEST_F(BannerInContext, LogoReadsUprightAndUnmirrored) {
    // Source image: top-left quarter in one colour, the rest in another, through the real palette and layout.
    const Colour corner{220, 60, 140}, rest{60, 200, 80};
    LogoBuffers& logo = intro.logo;
    logo.palette_colours[1] =
        convert_palette_entry(uint8_t(corner.r / 2), uint8_t(corner.g / 2), uint8_t(corner.b / 2));
    logo.palette_colours[2] = convert_palette_entry(uint8_t(rest.r / 2), uint8_t(rest.g / 2), uint8_t(rest.b / 2));
    for (int row = 0; row < 256; row++) {
        for (int column = 0; column < 1024; column++)
            logo.pixel_indices[row * 1024 + column] = row < 128 && column < 512 ? 1 : 2;
    }
    build_logo_texture(intro);
    upload_logo_texture(intro);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw_banner_as_frame_loop_does();
    const std::vector<unsigned char> after = read_window();

    struct Probe {
        int x, y;  // window position, y counted from the bottom
        bool corner;
    };
    const Probe probes[] = {
        {200, 540, true}, {380, 500, true}, {600, 540, false}, {200, 410, false}, {600, 410, false}, {420, 500, false},
    };
    for (const Probe& p : probes) {
        const size_t at = (size_t(p.y) * WIDTH + p.x) * 4;
        const Colour want = p.corner ? corner : rest;
        EXPECT_NEAR(after[at], want.r * (1 - 0.8 * 35 / 255.0), 3) << "at " << p.x << ", " << p.y;
        EXPECT_NEAR(after[at + 1], want.g * (1 - 0.8 * 35 / 255.0), 3) << "at " << p.x << ", " << p.y;
    }
}

}  // namespace
