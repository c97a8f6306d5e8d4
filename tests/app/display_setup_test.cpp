// setup_display on the SDL backend: the window it opens, and what the OpenGL state it leaves does to the picture.
// SPDX-License-Identifier: Zlib
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/capture.h"
#include "app/display.h"
#include "app/intro.h"

#ifndef GL_FRAMEBUFFER_BINDING
#define GL_FRAMEBUFFER_BINDING 0x8CA6
#endif

namespace {

// Material colours, RGBA.
const GLfloat black[4] = {0, 0, 0, 1};
const GLfloat white[4] = {1, 1, 1, 1};
const GLfloat red[4] = {1, 0, 0, 1};
const GLfloat blue[4] = {0, 0, 1, 1};
const GLfloat transparent_black[4] = {0, 0, 0, 0};

const double degrees = 3.14159265358979323846 / 180.0;

// Sets the material so that a lit surface shows emission plus what the lights make of diffuse; no ambient or
// specular term, so a surface's colour depends only on what a probe asks.
void material(const GLfloat* emission, const GLfloat* diffuse) {
    glMaterialfv(GL_FRONT, GL_EMISSION, emission);
    glMaterialfv(GL_FRONT, GL_AMBIENT, black);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, black);
}

// A rectangle facing the eye at depth z (eye coordinates, negative in front), counter-clockwise as seen, with
// the normal (nx, ny, nz) at every corner.
void rectangle(float x0, float y0, float x1, float y1, float z, float nx = 0, float ny = 0, float nz = 1) {
    glBegin(GL_QUADS);
    glNormal3f(nx, ny, nz);
    glVertex3f(x0, y0, z);
    glVertex3f(x1, y0, z);
    glVertex3f(x1, y1, z);
    glVertex3f(x0, y1, z);
    glEnd();
}

// A glowing rectangle: white whatever the lights do.
void glowing(float x0, float y0, float x1, float y1, float z) {
    material(white, black);
    rectangle(x0, y0, x1, y1, z);
}

// The picture's corners and edges as seen from the eye: a rectangle that starts at angle degrees above (or to
// the right of) the view axis, 10 units away, and reaches far beyond the picture.
void above_axis(double angle) {
    const float d = 10.0f, edge = static_cast<float>(d * std::tan(angle * degrees));
    glowing(-1, edge, 1, 100, -d);
}
void right_of_axis(double angle) {
    const float d = 10.0f, edge = static_cast<float>(d * std::tan(angle * degrees));
    glowing(edge, -1, 100, 1, -d);
}

struct Rgb {
    int r, g, b;
};

// One behaviour of the fixed state: what a probe draws on the cleared picture, and the colour range the pixel
// at (x, y) must then have. x and y are fractions of the picture from its bottom-left corner, 1 the last pixel.
struct Probe {
    const char* what;
    void (*draw)();
    float x, y;
    Rgb low, high;
};

const Rgb dark = {0, 0, 0}, dim = {8, 8, 8}, bright = {248, 248, 248}, full = {255, 255, 255};

const Probe probes[] = {
    {"the clear colour is black", [] {}, 0.5f, 0.5f, dark, dim},
    {"the picture fills the window: bottom-left", [] { glowing(-100, -100, 100, 100, -10); }, 0, 0, bright, full},
    {"the picture fills the window: top-right", [] { glowing(-100, -100, 100, 100, -10); }, 1, 1, bright, full},
    // gluPerspective(65, 4/3): 32.5 degrees up and down, atan(4/3 tan 32.5) = 40.4 degrees left and right.
    {"the view reaches 31 degrees up", [] { above_axis(31); }, 0.5f, 1, bright, full},
    {"the view stops before 34 degrees up", [] { above_axis(34); }, 0.5f, 1, dark, dim},
    {"the view reaches 39 degrees right", [] { right_of_axis(39); }, 1, 0.5f, bright, full},
    {"the view stops before 42 degrees right", [] { right_of_axis(42); }, 1, 0.5f, dark, dim},
    {"back faces are culled",
     [] {
         material(white, black);
         glBegin(GL_QUADS);  // clockwise as seen from the eye
         glVertex3f(-1, -1, -5);
         glVertex3f(-1, 1, -5);
         glVertex3f(1, 1, -5);
         glVertex3f(1, -1, -5);
         glEnd();
     },
     0.5f, 0.5f, dark, dim},
    {"a nearer surface hides a farther one drawn after it",
     [] {
         glowing(-1, -1, 1, 1, -5);
         material(black, black);
         rectangle(-2, -2, 2, 2, -10);
     },
     0.5f, 0.5f, bright, full},
    {"a surface drawn again at the same depth replaces the first, unblended",
     [] {
         glowing(-1, -1, 1, 1, -5);
         material(black, black);
         rectangle(-1, -1, 1, 1, -5);
     },
     0.5f, 0.5f, dark, dim},
    {"blended, alpha 1 keeps what is behind (reversed factors)",
     [] {
         glowing(-1, -1, 1, 1, -5);
         glEnable(GL_BLEND);
         material(black, black);
         rectangle(-1, -1, 1, 1, -5);
         glDisable(GL_BLEND);
     },
     0.5f, 0.5f, bright, full},
    {"blended, alpha 0 replaces what is behind",
     [] {
         glowing(-1, -1, 1, 1, -5);
         glEnable(GL_BLEND);
         material(black, transparent_black);
         rectangle(-1, -1, 1, 1, -5);
         glDisable(GL_BLEND);
     },
     0.5f, 0.5f, dark, dim},
    {"fog leaves a surface 100 away untouched", [] { glowing(-100, -100, 100, 100, -100); }, 0.5f, 0.5f, bright, full},
    {"fog takes half of a surface 160 away (linear from 120 to 200)",
     [] { glowing(-200, -200, 200, 200, -160); },
     0.5f,
     0.5f,
     {124, 124, 124},
     {131, 131, 131}},
    {"fog takes all of a surface 210 away, before the far plane", [] { glowing(-300, -300, 300, 300, -210); }, 0.5f,
     0.5f, dark, dim},
    {"a surface facing up is lit from above",
     [] {
         material(black, white);
         rectangle(-1, -1, 1, 1, -10, 0, 1, 0);
     },
     0.5f,
     0.5f,
     {150, 150, 150},
     full},
    {"a surface facing down is unlit",
     [] {
         material(black, white);
         rectangle(-1, -1, 1, 1, -10, 0, -1, 0);
     },
     0.5f, 0.5f, dark, dim},
    // Unnormalised, a normal five units long would light the surface five times over, to full white.
    {"normals are normalised: a long normal lights as a unit one",
     [] {
         material(black, white);
         rectangle(-1, -1, 1, 1, -10, 0, 5, 0);
     },
     0.5f,
     0.5f,
     {150, 150, 150},
     {247, 247, 247}},
    {"colours are interpolated across a face (smooth shading)",
     [] {
         material(black, black);
         glBegin(GL_QUADS);
         glNormal3f(0, 0, 1);
         glMaterialfv(GL_FRONT, GL_EMISSION, red);
         glVertex3f(-1, -1, -5);
         glMaterialfv(GL_FRONT, GL_EMISSION, blue);
         glVertex3f(1, -1, -5);
         glVertex3f(1, 1, -5);
         glMaterialfv(GL_FRONT, GL_EMISSION, red);
         glVertex3f(-1, 1, -5);
         glEnd();
     },
     0.5f,
     0.5f,
     {64, 0, 64},
     {191, 8, 191}},
};

// The pixel at fractions (fx, fy) of the picture drawn in the area at (left, bottom), width x height pixels.
Rgb pixel_at(int left, int bottom, int width, int height, float fx, float fy) {
    const int x = left + std::min(width - 1, static_cast<int>(fx * width));
    const int y = bottom + std::min(height - 1, static_cast<int>(fy * height));
    unsigned char rgba[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
}

// What the display set-up must achieve for the scene's picture, found by drawing: each probe draws on a
// cleared picture with the state setup_display left, and the pixel it looks at must fall in its range.
void expect_picture_state(int x, int y, int width, int height) {
    for (const Probe& probe : probes) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        probe.draw();
        glFinish();
        const Rgb p = pixel_at(x, y, width, height, probe.x, probe.y);
        const bool inside = p.r >= probe.low.r && p.r <= probe.high.r && p.g >= probe.low.g && p.g <= probe.high.g &&
                            p.b >= probe.low.b && p.b <= probe.high.b;
        EXPECT_TRUE(inside) << probe.what << ": pixel " << p.r << ", " << p.g << ", " << p.b;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

class DisplaySetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
    }
};

TEST_F(DisplaySetupTest, WindowModeCentresTheWindowAndSetsTheFixedState) {
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0) << SDL_GetError();

    IntroState intro;
    intro.fullscreen = 0;
    intro.screen_width = 800;
    intro.screen_height = 600;
    setup_display(intro);
    ASSERT_NE(intro.window_dc, nullptr);

    SDL_Window* window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr) << "a current context on the calling thread";
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Vostrell");
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(x, centred_origin(desktop.w, 800));
    EXPECT_EQ(y, centred_origin(desktop.h, 600));
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    const Uint32 flags = SDL_GetWindowFlags(window);
    EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
    EXPECT_TRUE(flags & SDL_WINDOW_SHOWN);
    EXPECT_FALSE(flags & SDL_WINDOW_FULLSCREEN);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);

    int double_buffer = 0, depth_bits = 0;
    SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &double_buffer);
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth_bits);
    EXPECT_EQ(double_buffer, 1);
    EXPECT_GE(depth_bits, 24);

    expect_picture_state(0, 0, 800, 600);
}

TEST_F(DisplaySetupTest, FullScreenDrawsA1024By768Picture) {
    IntroState intro;
    intro.fullscreen = 1;
    intro.screen_width = 1024;
    intro.screen_height = 768;
    setup_display(intro);  // a refusal would end the process with status -1
    ASSERT_NE(intro.window_dc, nullptr);

    SDL_Window* window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Quendarel ");
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);

    // Either the display switched to 1024 x 768, or the window covers the desktop and the scene is drawn
    // straight into its largest centred 4:3 area, at the display's resolution.
    int drawable_width = 0, drawable_height = 0;
    SDL_GL_GetDrawableSize(window, &drawable_width, &drawable_height);
    GLint framebuffer = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(framebuffer, 0) << "the window's own framebuffer";
    const PictureArea area = centred_4_3_area(drawable_width, drawable_height);
    SCOPED_TRACE("drawable " + std::to_string(drawable_width) + " x " + std::to_string(drawable_height));
    expect_picture_state(area.x, area.y, area.width, area.height);
}

}  // namespace
