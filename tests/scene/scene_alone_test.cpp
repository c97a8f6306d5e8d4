// The scene drawn from nothing but what the caller hands it: a small cell matrix of the test's own, a texture
// name and a time; linked without the intro application.
// SPDX-License-Identifier: Zlib
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <vector>

#include "scene/scene.h"
#include "tests/support/feedback.h"
#include "tests/support/gl_context.h"

namespace {

// A matrix of 3 columns and 2 rows, in arrays with exactly that many columns (plus the unused index 0).
struct SmallMatrix {
    double x[4][9] = {};
    double y[4][9] = {};
    double z[4][9] = {};
    int32_t on[4][9] = {};
    CellMatrix view() const { return {3, 2, x, y, z, on}; }
};

// The polygons OpenGL receives from a drawing call, as raw feedback values.
std::vector<GLfloat> feedback(void (*draw)(const SmallMatrix&, double), const SmallMatrix& cells, double offset) {
    const FeedbackValues captured = feedback_values(GL_3D, 1 << 16, [&] { draw(cells, offset); });
    EXPECT_GE(captured.used, 0) << "feedback buffer overflow";
    return captured.values;
}

int polygons(const std::vector<GLfloat>& values) {
    const FeedbackPolygons decoded = feedback_polygons(values, GL_3D);
    return decoded.complete ? static_cast<int>(decoded.polygons.size()) : -1;
}

void draw_cubes(const SmallMatrix& cells, double offset) { draw_cube_matrix(0.75, cells.view(), offset); }

class SceneAlone : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_gl_context()) GTEST_SKIP() << "no OpenGL context (no display)";
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(65.0, 4.0 / 3.0, 0.01, 250.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
    }
};

TEST_F(SceneAlone, CubeMatrixDrawsTheCellsItIsHandedAndNoMore) {
    SmallMatrix cells;
    for (int column = 1; column <= 3; ++column)
        for (int row = 1; row <= 2; ++row) {
            cells.y[column][row] = row - 1.5;
            cells.z[column][row] = column - 2.0;
        }
    cells.on[1][1] = 1;
    const int one_cube = polygons(feedback(draw_cubes, cells, 0.0));
    EXPECT_GE(one_cube, 6) << "six faces (the driver may split each in two)";
    cells.on[3][2] = 1;
    cells.on[2][1] = 2;  // only exactly 1 is a cube
    EXPECT_EQ(polygons(feedback(draw_cubes, cells, 0.0)), 2 * one_cube);

    // The scroll offset moves every cube along the strip: cells 2 further back, drawn 2 further on, land
    // where they were.
    const std::vector<GLfloat> here = feedback(draw_cubes, cells, 0.0);
    SmallMatrix moved = cells;
    for (int column = 1; column <= 3; ++column)
        for (int row = 1; row <= 2; ++row) moved.z[column][row] -= 2.0;
    const std::vector<GLfloat> there = feedback(draw_cubes, moved, 2.0);
    ASSERT_EQ(here.size(), there.size());
    for (size_t i = 0; i < here.size(); ++i) EXPECT_NEAR(here[i], there[i], 1e-3) << "value " << i;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SceneAlone, DrawFrameDrawsTheWholeSceneAndRestoresItsToggles) {
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const unsigned char key_texels[4 * 4] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, key_texels);

    SmallMatrix cells;
    cells.on[2][1] = 1;
    const SceneFrame frame = {3.5, cells.view(), -0.25, texture};
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    draw_frame(frame);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));

    std::vector<unsigned char> rgba(800 * 600 * 4);
    test_gl_read_pixels(0, 0, 800, 600, rgba.data());
    size_t lit = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) lit += (rgba[i] | rgba[i + 1] | rgba[i + 2]) > 8;
    EXPECT_GT(lit, 800u * 600u / 10u) << "the floor fills much of the picture";
    glDeleteTextures(1, &texture);
}

}  // namespace
