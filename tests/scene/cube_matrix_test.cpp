// The cube-matrix renderer in a real OpenGL context: the matrix it leaves and the cubes it emits.
// SPDX-License-Identifier: Zlib
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/intro.h"
#include "app/scroller.h"
#include "scene/scene.h"
#include "tests/support/feedback.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_maths.h"

namespace {

// The record whose cell matrix the renderer draws: allocated once, laid out again by every test.
IntroState intro;

using namespace gl_maths;

// The strip's frame for column c (0 = before any twist): placement, swing, spin, then c twists.
Matrix column_frame(double t, int column) {
    Matrix m = multiply(translation(0.0, -10.0, -47.0), rotation_y(std::sin(0.55 * t) * 20.0 + 90.0));
    m = multiply(m, rotation_z(45.0 * t));
    return multiply(m, rotation_z(-2.0 * column));
}

struct LitCell {
    int column;
    int row;
};

class CubeMatrix : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_gl_context()) GTEST_SKIP() << "no OpenGL context on this display";
        if (!intro.cells.cell_on) allocate_cell_matrix(intro);
        init_cell_matrix(intro);
        intro.scroll_offset = 0.0;
        intro.scene_time = 0.0;
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    static void light_cells(const std::vector<LitCell>& cells) {
        init_cell_matrix(intro);
        for (const LitCell& cell : cells) intro.cells.cell_on[cell.column][cell.row] = 1;
    }
};

TEST_F(CubeMatrix, LeavesTheStripTransformWithAllTwistsWithOrWithoutCubes) {
    struct Case {
        double t;
        bool cubes;
    };
    const Case cases[] = {{0.0, false}, {0.0, true}, {1.3, false}, {1.3, true}, {7.25, true}};
    for (const Case& test_case : cases) {
        if (test_case.cubes) {
            light_cells({{1, 1}, {150, 4}, {151, 5}, {300, 8}});
        } else {
            init_cell_matrix(intro);
        }
        intro.scene_time = test_case.t;
        // Whatever the camera left in the modelview is discarded.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslated(3.0, -4.0, 5.0);
        glRotated(33.0, 1.0, 1.0, 0.0);
        draw_cube_matrix(intro.scene_time, cell_matrix(intro), intro.scroll_offset);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        Matrix left{};
        glGetDoublev(GL_MODELVIEW_MATRIX, left.data());
        const Matrix expected = column_frame(test_case.t, 300);
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(left[i], expected[i], 1e-3)
                << "element " << i << " at t " << test_case.t << (test_case.cubes ? " with cubes" : " without cubes");
        }
    }
}

// One primitive of the feedback buffer, in the strip frame of the column that drew it.
struct Primitive {
    std::vector<Vec3> corners;
    std::vector<std::array<double, 4>> colours;
};

// The cube faces in drawing order: outward normal; the corner offsets follow from it.
const Vec3 face_normals[6] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}};

// Draws the matrix in feedback mode under an orthographic projection, with one white directional
// light along `light` (eye coordinates) and nothing else lighting the cubes, and returns the
// primitives' corners in eye coordinates with their lit colours.
std::vector<Primitive> feedback_primitives(const Vec3& light, bool cull) {
    const double half_width = 80.0, half_height = 60.0, half_depth = 100.0;
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-half_width, half_width, -half_height, half_height, -half_depth, half_depth);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    const GLfloat zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat direction[4] = {static_cast<GLfloat>(light[0]), static_cast<GLfloat>(light[1]),
                                  static_cast<GLfloat>(light[2]), 0.0f};
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glDisable(GL_LIGHT1);
    glEnable(GL_NORMALIZE);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
    glLightfv(GL_LIGHT0, GL_AMBIENT, zero);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, zero);
    glLightfv(GL_LIGHT0, GL_POSITION, direction);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, zero);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, zero);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, zero);
    glShadeModel(GL_SMOOTH);
    if (cull) {
        glEnable(GL_CULL_FACE);
    } else {
        glDisable(GL_CULL_FACE);
    }
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);

    const FeedbackValues captured = feedback_values(
        GL_3D_COLOR, 1 << 16, [] { draw_cube_matrix(intro.scene_time, cell_matrix(intro), intro.scroll_offset); });
    EXPECT_GE(captured.used, 0) << "feedback buffer overflow";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const FeedbackPolygons decoded = feedback_polygons(captured.values, GL_3D_COLOR);
    EXPECT_TRUE(decoded.complete) << "only polygons are drawn";
    std::vector<Primitive> primitives;
    for (const FeedbackPolygon& polygon : decoded.polygons) {
        Primitive primitive;
        for (const std::vector<GLfloat>& vertex : polygon.vertices) {
            const double x = (2.0 * vertex[0] / viewport[2] - 1.0) * half_width;
            const double y = (2.0 * vertex[1] / viewport[3] - 1.0) * half_height;
            const double z = -(2.0 * vertex[2] - 1.0) * half_depth;
            primitive.corners.push_back({x, y, z});
            primitive.colours.push_back({vertex[3], vertex[4], vertex[5], vertex[6]});
        }
        primitives.push_back(primitive);
    }
    return primitives;
}

// Splits the primitives into cubes (one per lit cell, in drawing order) and checks each: its faces
// in the drawing order, each face's corners exactly the cell's cube corners on that side, every
// primitive wound counter-clockwise seen from outside, and its lit colour that of the face's outward
// normal under the light.
void check_cubes(const std::vector<Primitive>& primitives, const std::vector<LitCell>& cells, double t, double offset,
                 const Vec3& light) {
    size_t next = 0;
    for (const LitCell& cell : cells) {
        const Matrix frame = column_frame(t, cell.column);
        const Matrix to_strip = rigid_inverse(frame);
        const Vec3 centre = {0.0, -3.5 + (cell.row - 1), -149.5 + (cell.column - 1) + offset};
        const std::string where = "cube of column " + std::to_string(cell.column) + " row " + std::to_string(cell.row);
        for (int face = 0; face < 6; ++face) {
            const Vec3& normal = face_normals[face];
            std::set<std::tuple<long, long, long>> seen;
            int face_primitives = 0;
            // Consecutive primitives on this face's plane belong to it (a quad may arrive split).
            while (next < primitives.size()) {
                std::vector<Vec3> strip;
                for (const Vec3& corner : primitives[next].corners) strip.push_back(apply(to_strip, corner, 1.0));
                bool on_face = strip.size() >= 3;
                for (const Vec3& corner : strip) {
                    if (std::fabs(dot(minus(corner, centre), normal) - 0.5) > 2e-3) on_face = false;
                }
                if (!on_face) break;
                ++face_primitives;
                const Vec3 turn = cross(minus(strip[1], strip[0]), minus(strip[2], strip[0]));
                EXPECT_GT(dot(turn, normal), 0.0) << where << ", face " << face + 1 << " is wound clockwise";
                for (const Vec3& corner : strip) {
                    const Vec3 offset_from_centre = minus(corner, centre);
                    for (double coordinate : offset_from_centre) {
                        EXPECT_NEAR(std::fabs(coordinate), 0.5, 2e-3) << where << ", face " << face + 1 << " corner";
                    }
                    seen.insert({std::lround(offset_from_centre[0] * 2), std::lround(offset_from_centre[1] * 2),
                                 std::lround(offset_from_centre[2] * 2)});
                }
                const Vec3 eye_normal = apply(frame, normal, 0.0);
                const double lit = 0.8 * std::max(0.0, dot(eye_normal, light) / std::sqrt(dot(light, light)));
                for (const auto& colour : primitives[next].colours) {
                    EXPECT_NEAR(colour[0], lit, 0.01) << where << ", face " << face + 1 << " red";
                    EXPECT_NEAR(colour[1], lit * 0.6 / 0.8, 0.01) << where << ", face " << face + 1 << " green";
                    EXPECT_NEAR(colour[3], 0.15, 0.01) << where << ", face " << face + 1 << " alpha";
                }
                ++next;
            }
            ASSERT_GT(face_primitives, 0) << where << ": face " << face + 1 << " is missing or out of order";
            EXPECT_EQ(seen.size(), 4u) << where << ", face " << face + 1 << " does not cover its four corners";
        }
    }
    EXPECT_EQ(next, primitives.size()) << "primitives beyond the lit cells' cubes";
}

TEST_F(CubeMatrix, CubesSitOnTheirCellsWithOutwardNormalsAndFrontFacesOutside) {
    struct Case {
        double t;
        double offset;
    };
    // With offset 0 the cubes of columns 150 and 151 lie at z -0.5 and 0.5 of the strip's frame;
    // the offset moves every cube along z. Rows 3 | 4 and 5 | 6 straddle the colour bands.
    const Case cases[] = {{0.0, 0.0}, {0.7, 0.0}, {1.9, -0.75}};
    const std::vector<LitCell> cells = {{150, 3}, {150, 4}, {151, 5}, {151, 6}};
    const Vec3 lights[] = {{0.3, 0.5, 0.8}, {-0.3, -0.5, -0.8}};
    for (const Case& test_case : cases) {
        light_cells(cells);
        // Only exactly 1 means a cube.
        intro.cells.cell_on[149][2] = 2;
        intro.cells.cell_on[152][7] = -1;
        intro.scene_time = test_case.t;
        intro.scroll_offset = test_case.offset;
        for (const Vec3& light : lights) {
            SCOPED_TRACE("t " + std::to_string(test_case.t) + ", offset " + std::to_string(test_case.offset));
            check_cubes(feedback_primitives(light, false), cells, test_case.t, test_case.offset, light);
        }
    }
}

TEST_F(CubeMatrix, BackFaceCullingKeepsOnlyFacesTurnedToTheViewer) {
    light_cells({{150, 1}, {151, 8}});
    intro.scene_time = 0.9;
    const std::vector<Primitive> primitives = feedback_primitives({0.0, 0.0, 1.0}, true);
    EXPECT_FALSE(primitives.empty());
    for (const Primitive& primitive : primitives) {
        // Looking along -z, a face turned to the viewer has a lit normal with positive z, which the
        // light along +z turns into a non-zero colour.
        EXPECT_GT(primitive.colours[0][0], 0.0) << "a face turned away from the viewer was kept";
    }
}

}  // namespace
