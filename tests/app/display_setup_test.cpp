// setup_display on the SDL backend: the window it opens and every piece of fixed OpenGL state it leaves.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/capture.h"
#include "app/display.h"
#include "app/intro.h"

#ifndef GL_FRAMEBUFFER_BINDING
#define GL_FRAMEBUFFER_BINDING 0x8CA6
#endif

namespace {

struct StateCase {
    const char* what;
    std::vector<float> got;
    std::vector<float> expected;
};

std::vector<float> floats(GLenum pname, int count) {
    std::vector<float> v(static_cast<size_t>(count));
    glGetFloatv(pname, v.data());
    return v;
}

std::vector<float> light(GLenum light_name, GLenum pname) {
    std::vector<float> v(4);
    glGetLightfv(light_name, pname, v.data());
    return v;
}

std::vector<float> integer(GLenum pname) {
    GLint value = 0;
    glGetIntegerv(pname, &value);
    return {static_cast<float>(value)};
}

std::vector<float> enabled(GLenum capability) { return {glIsEnabled(capability) ? 1.0f : 0.0f}; }

// The fixed state, with the viewport at (x, y) of width x height pixels.
void expect_fixed_state(int x, int y, int width, int height) {
    // gluPerspective(65, 4/3, 0.01, 250): f = cot(32.5 degrees).
    const double f = 1.0 / std::tan(32.5 * 3.14159265358979323846 / 180.0);
    const double n = 0.01;
    const double far_plane = 250.0;
    std::vector<float> projection(16, 0.0f);
    projection[0] = static_cast<float>(f / (4.0 / 3.0));
    projection[5] = static_cast<float>(f);
    projection[10] = static_cast<float>((far_plane + n) / (n - far_plane));
    projection[11] = -1.0f;
    projection[14] = static_cast<float>(2.0 * far_plane * n / (n - far_plane));
    std::vector<float> identity(16, 0.0f);
    for (int i = 0; i < 16; i += 5) identity[static_cast<size_t>(i)] = 1.0f;

    const StateCase cases[] = {
        {"viewport", floats(GL_VIEWPORT, 4), {static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                                              static_cast<float>(height)}},
        {"projection", floats(GL_PROJECTION_MATRIX, 16), projection},
        {"model-view", floats(GL_MODELVIEW_MATRIX, 16), identity},
        {"matrix mode", integer(GL_MATRIX_MODE), {GL_MODELVIEW}},
        {"shade model", integer(GL_SHADE_MODEL), {GL_SMOOTH}},
        {"clear colour", floats(GL_COLOR_CLEAR_VALUE, 4), {0, 0, 0, 0}},
        {"clear depth", floats(GL_DEPTH_CLEAR_VALUE, 1), {1}},
        {"depth test", enabled(GL_DEPTH_TEST), {1}},
        {"depth func", integer(GL_DEPTH_FUNC), {GL_LEQUAL}},
        {"perspective hint", integer(GL_PERSPECTIVE_CORRECTION_HINT), {GL_NICEST}},
        {"blend source", integer(GL_BLEND_SRC), {GL_ONE_MINUS_SRC_ALPHA}},
        {"blend destination", integer(GL_BLEND_DST), {GL_SRC_ALPHA}},
        {"blend", enabled(GL_BLEND), {0}},
        {"cull face", enabled(GL_CULL_FACE), {1}},
        {"cull mode", integer(GL_CULL_FACE_MODE), {GL_BACK}},
        {"front face", integer(GL_FRONT_FACE), {GL_CCW}},
        {"light 0 specular", light(GL_LIGHT0, GL_SPECULAR), {0.5f, 0.5f, 0.5f, 0.9f}},
        {"light 0 ambient", light(GL_LIGHT0, GL_AMBIENT), {0.2f, 0.2f, 0.2f, 0.1f}},
        {"light 0 diffuse", light(GL_LIGHT0, GL_DIFFUSE), {1, 1, 1, 1}},
        {"light 0 position", light(GL_LIGHT0, GL_POSITION), {0, 35, 20, 1}},
        {"light 1 specular", light(GL_LIGHT1, GL_SPECULAR), {0.5f, 0.5f, 0.5f, 0.9f}},
        {"light 1 ambient", light(GL_LIGHT1, GL_AMBIENT), {0.2f, 0.2f, 0.2f, 0.5f}},
        {"light 1 diffuse", light(GL_LIGHT1, GL_DIFFUSE), {0, 0, 0, 1}},
        {"light 1 position", light(GL_LIGHT1, GL_POSITION), {0, 0, 0, 1}},
        {"lighting", enabled(GL_LIGHTING), {1}},
        {"light 0", enabled(GL_LIGHT0), {1}},
        {"light 1", enabled(GL_LIGHT1), {1}},
        {"light 2", enabled(GL_LIGHT2), {0}},
        {"light 3", enabled(GL_LIGHT3), {0}},
        {"light 7", enabled(GL_LIGHT7), {0}},
        {"line width", floats(GL_LINE_WIDTH, 1), {1}},
        {"normalize", enabled(GL_NORMALIZE), {1}},
        {"fog", enabled(GL_FOG), {1}},
        {"fog start", floats(GL_FOG_START, 1), {120}},
        {"fog end", floats(GL_FOG_END, 1), {200}},
        {"fog density", floats(GL_FOG_DENSITY, 1), {0.2f}},
        {"fog mode", integer(GL_FOG_MODE), {GL_LINEAR}},
        {"fog colour", floats(GL_FOG_COLOR, 4), {0, 0, 0, 0}},
        {"alpha test", enabled(GL_ALPHA_TEST), {0}},
        {"texture", enabled(GL_TEXTURE_2D), {0}},
    };
    for (const StateCase& c : cases) {
        ASSERT_EQ(c.got.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < c.got.size(); ++i)
            EXPECT_NEAR(c.got[i], c.expected[i], 1e-5 * (1.0 + std::fabs(c.expected[i]))) << c.what << " [" << i << "]";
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

    fullscreen = 0;
    screen_width = 800;
    screen_height = 600;
    setup_display();
    ASSERT_NE(window_dc, nullptr);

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

    expect_fixed_state(0, 0, 800, 600);
}

TEST_F(DisplaySetupTest, FullScreenDrawsA1024By768Picture) {
    fullscreen = 1;
    screen_width = 1024;
    screen_height = 768;
    setup_display();  // a refusal would end the process with status -1
    ASSERT_NE(window_dc, nullptr);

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
    expect_fixed_state(area.x, area.y, area.width, area.height);
}

}  // namespace
