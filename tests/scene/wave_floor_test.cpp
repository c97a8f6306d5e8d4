// draw_wave_floor: the geometry OpenGL receives, captured in feedback mode and decoded back into tiles.
// SPDX-License-Identifier: Zlib
//
// An orthographic projection onto a 400 x 400 viewport maps object x and y to window x and y plus 200
// and object z linearly to depth, so every vertex's object position can be read back exactly. Culling is
// off so that every face comes through; each face's winding is then checked against where it sits.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "scene/scene.h"
#include "tests/support/feedback.h"
#include "tests/support/gl_context.h"

namespace {

struct Vertex {
    double position[3];
    double colour[4];
};

struct Polygon {
    std::vector<Vertex> vertices;
};

// Which side of its tile a face lies on, found from its winding (counter-clockwise seen from outside).
enum Side { TOP, AT_Z1, AT_Z0, AT_X0, AT_X1, BOTTOM };
const char* const side_names[] = {"top", "face at z1", "face at z0", "face at x0", "face at x1", "bottom"};

struct Face {
    Side side;
    int x0, z0;     // the tile the face belongs to
    double height;  // y of a top face
    double area;
    double colour[4];  // of the first vertex
};

using Tile = std::pair<int, int>;

// The wave floor's polygons at scene_time, read back through OpenGL's feedback mode.
std::vector<Polygon> capture(double scene_time) {
    const FeedbackValues captured =
        feedback_values(GL_3D_COLOR, 1 << 20, [scene_time] { draw_wave_floor(scene_time); });
    const FeedbackPolygons decoded = feedback_polygons(captured.values, GL_3D_COLOR);
    if (!decoded.complete) ADD_FAILURE() << "unexpected feedback token " << decoded.stray_token;
    std::vector<Polygon> polygons;
    for (const FeedbackPolygon& polygon : decoded.polygons) {
        Polygon p;
        for (const std::vector<GLfloat>& vertex : polygon.vertices) {
            Vertex v;
            v.position[0] = vertex[0] - 200.0;
            v.position[1] = vertex[1] - 200.0;
            v.position[2] = (0.5 - vertex[2]) * 400.0;
            for (int c = 0; c < 4; ++c) v.colour[c] = vertex[3 + c];
            p.vertices.push_back(v);
        }
        polygons.push_back(p);
    }
    return polygons;
}

// Classifies a polygon by its geometric normal (Newell's method) and assigns it to its tile.
Face classify(const Polygon& p) {
    double normal[3] = {0, 0, 0};
    double centre[3] = {0, 0, 0};
    const size_t n = p.vertices.size();
    for (size_t k = 0; k < n; ++k) {
        const double* a = p.vertices[k].position;
        const double* b = p.vertices[(k + 1) % n].position;
        normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
        normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
        normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
        for (int c = 0; c < 3; ++c) centre[c] += a[c] / static_cast<double>(n);
    }
    Face f;
    f.area = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]) / 2.0;
    int axis = 0;
    for (int c = 1; c < 3; ++c)
        if (std::fabs(normal[c]) > std::fabs(normal[axis])) axis = c;
    const bool positive = normal[axis] > 0;
    // Tile origins are multiples of 10. A face lies inside its tile across its plane, and on the tile's
    // edge (x0, x1 = x0 + 10, z0 or z1) along its normal.
    auto origin_below = [](double v) { return static_cast<int>(std::floor(v / 10.0)) * 10; };
    auto origin_at = [](double v) { return static_cast<int>(std::lround(v / 10.0)) * 10; };
    f.height = centre[1];
    switch (axis) {
        case 1:
            f.side = positive ? TOP : BOTTOM;
            f.x0 = origin_below(centre[0]);
            f.z0 = origin_below(centre[2]);
            break;
        case 2:
            f.side = positive ? AT_Z1 : AT_Z0;
            f.x0 = origin_below(centre[0]);
            f.z0 = origin_at(centre[2]) - (positive ? 10 : 0);
            break;
        default:
            f.side = positive ? AT_X1 : AT_X0;
            f.x0 = origin_at(centre[0]) - (positive ? 10 : 0);
            f.z0 = origin_below(centre[2]);
            break;
    }
    for (int c = 0; c < 4; ++c) f.colour[c] = p.vertices[0].colour[c];
    return f;
}

// Everything drawn for one tile, summed over the polygons the driver split its quads into.
struct TileFaces {
    double area[6] = {0, 0, 0, 0, 0, 0};
    double top_min = 1e9, top_max = -1e9;
};

class WaveFloorTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_gl_context()) GTEST_SKIP() << "no OpenGL context (no display)";
        glViewport(0, 0, 400, 400);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-200.0, 200.0, -200.0, 200.0, -200.0, 200.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_CULL_FACE);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        // Only diffuse light from one direction, so a lit colour shows the normal the face was given.
        const GLfloat none[4] = {0, 0, 0, 0};
        const GLfloat white[4] = {1, 1, 1, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
        glLightfv(GL_LIGHT0, GL_AMBIENT, none);
        glLightfv(GL_LIGHT0, GL_SPECULAR, none);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    }
    void TearDown() override {
        glDisable(GL_LIGHTING);
        glDisable(GL_LIGHT0);
    }

    std::map<Tile, TileFaces> tiles_at(double t, std::vector<Face>* faces = nullptr) {
        std::map<Tile, TileFaces> tiles;
        for (const Polygon& p : capture(t)) {
            Face f = classify(p);
            if (faces) faces->push_back(f);
            TileFaces& tile = tiles[{f.x0, f.z0}];
            tile.area[f.side] += f.area;
            if (f.side == TOP) {
                tile.top_min = std::min(tile.top_min, f.height);
                tile.top_max = std::max(tile.top_max, f.height);
            }
        }
        return tiles;
    }
};

TEST_F(WaveFloorTest, CheckerboardOfFlatTilesAndOpenBlocks) {
    std::map<Tile, TileFaces> tiles = tiles_at(0.0);
    ASSERT_EQ(tiles.size(), 37u * 37u) << "every face belongs to a tile of the board";
    int flat = 0;
    int blocks = 0;
    for (const auto& [origin, tile] : tiles) {
        const auto [x0, z0] = origin;
        SCOPED_TRACE(::testing::Message() << "tile " << x0 << ", " << z0);
        ASSERT_TRUE(x0 >= -180 && x0 <= 180 && z0 >= -180 && z0 <= 180);
        ASSERT_EQ(x0 % 10, 0);
        ASSERT_EQ(z0 % 10, 0);
        EXPECT_NEAR(tile.area[TOP], 100.0, 1e-2);
        EXPECT_EQ(tile.area[BOTTOM], 0.0) << "no bottom faces";
        const bool block = ((x0 + z0) / 10) % 2 != 0;
        if (block) {
            ++blocks;
            const double h = tile.top_max;
            EXPECT_NEAR(tile.top_min, h, 1e-3) << "a block's top is level";
            EXPECT_GE(h, 10.0);
            EXPECT_LE(h, 20.0);
            for (Side side : {AT_Z1, AT_Z0, AT_X0, AT_X1})
                EXPECT_NEAR(tile.area[side], 10.0 * h, 1e-2) << side_names[side];
        } else {
            ++flat;
            EXPECT_NEAR(tile.top_max, 0.0, 1e-3);
            for (Side side : {AT_Z1, AT_Z0, AT_X0, AT_X1}) EXPECT_EQ(tile.area[side], 0.0) << side_names[side];
        }
    }
    EXPECT_EQ(flat, 685);
    EXPECT_EQ(blocks, 684);
}

TEST_F(WaveFloorTest, BlockHeightsFollowTheWave) {
    struct HeightCase {
        double t;
        int x0, z0;
        double height;  // four decimals
    };
    const HeightCase cases[] = {
        {0.0, -170, -180, 19.8527}, {1.0, -170, -180, 17.5166}, {0.0, 10, 0, 15.7056},
        {0.0, 0, -10, 14.2944},     {0.0, 180, 170, 10.1473},
    };
    for (const HeightCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "t " << c.t << " tile " << c.x0 << ", " << c.z0);
        std::map<Tile, TileFaces> tiles = tiles_at(c.t);
        ASSERT_EQ(tiles.count({c.x0, c.z0}), 1u);
        EXPECT_NEAR((tiles[{c.x0, c.z0}].top_max), c.height, 1.5e-4);
    }
}

TEST_F(WaveFloorTest, CornersAreFlatAndTheBoardEndsAt190) {
    double low[3] = {1e9, 1e9, 1e9};
    double high[3] = {-1e9, -1e9, -1e9};
    for (const Polygon& p : capture(0.0))
        for (const Vertex& v : p.vertices)
            for (int c = 0; c < 3; ++c) {
                low[c] = std::min(low[c], v.position[c]);
                high[c] = std::max(high[c], v.position[c]);
            }
    EXPECT_NEAR(low[0], -180.0, 1e-3);
    EXPECT_NEAR(low[2], -180.0, 1e-3);
    EXPECT_NEAR(high[0], 190.0, 1e-3);
    EXPECT_NEAR(high[2], 190.0, 1e-3);
    EXPECT_NEAR(low[1], 0.0, 1e-3);
    EXPECT_LE(high[1], 20.0);

    std::map<Tile, TileFaces> tiles = tiles_at(0.0);
    for (Tile corner : {Tile{-180, -180}, Tile{180, -180}, Tile{-180, 180}, Tile{180, 180}}) {
        EXPECT_NEAR(tiles[corner].top_max, 0.0, 1e-3) << corner.first << ", " << corner.second;
        EXPECT_EQ(tiles[corner].area[AT_X1], 0.0);
    }
}

// Lit by one white directional light, a vertex's colour is the face's material colour times the cosine
// between its normal and the light; its alpha is the material's diffuse alpha.
TEST_F(WaveFloorTest, FaceColoursAlphasAndNormals) {
    struct Look {
        double colour[4];
        double normal[3];
    };
    const Look flat = {{0.01, 0.4, 0.7, 0.6}, {0, 1, 0}};
    const Look top = {{0.01, 0.4, 0.7, 0.1}, {0, 1, 0}};
    // The faces across z carry normals pointing into the block.
    const Look at_z1 = {{0.01, 0.2, 0.3, 0.2}, {0, 0, -1}};
    const Look at_z0 = {{0.01, 0.2, 0.3, 0.2}, {0, 0, 1}};
    const Look at_x0 = {{0.01, 0.2, 0.3, 0.2}, {-1, 0, 0}};
    const Look at_x1 = {{0.01, 0.2, 0.3, 0.2}, {1, 0, 0}};

    const double lights[][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& light : lights) {
        SCOPED_TRACE(::testing::Message() << "light from " << light[0] << ", " << light[1] << ", " << light[2]);
        const GLfloat direction[4] = {static_cast<GLfloat>(light[0]), static_cast<GLfloat>(light[1]),
                                      static_cast<GLfloat>(light[2]), 0.0f};
        glLightfv(GL_LIGHT0, GL_POSITION, direction);
        std::vector<Face> faces;
        tiles_at(0.0, &faces);
        int wrong = 0;
        for (const Face& f : faces) {
            const Look* look = nullptr;
            switch (f.side) {
                case TOP: look = f.height < 1e-3 ? &flat : &top; break;
                case AT_Z1: look = &at_z1; break;
                case AT_Z0: look = &at_z0; break;
                case AT_X0: look = &at_x0; break;
                case AT_X1: look = &at_x1; break;
                case BOTTOM: ADD_FAILURE() << "bottom face"; continue;
            }
            double cosine = 0.0;
            for (int c = 0; c < 3; ++c) cosine += look->normal[c] * light[c];
            cosine = std::max(cosine, 0.0);
            bool ok = std::fabs(f.colour[3] - look->colour[3]) < 1e-3;
            for (int c = 0; c < 3; ++c) ok = ok && std::fabs(f.colour[c] - look->colour[c] * cosine) < 2e-3;
            if (!ok && ++wrong <= 5)
                ADD_FAILURE() << side_names[f.side] << " of tile " << f.x0 << ", " << f.z0 << ": colour " << f.colour[0]
                              << " " << f.colour[1] << " " << f.colour[2] << " " << f.colour[3];
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(WaveFloorTest, LeavesMatrixAndSpecularMaterialSet) {
    glLoadIdentity();
    glTranslatef(3.0f, -4.0f, 5.0f);
    GLfloat before[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    GLint depth_before = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_before);

    const GLfloat black[4] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT, GL_SPECULAR, black);
    glMaterialf(GL_FRONT, GL_SHININESS, 0.0f);
    draw_wave_floor(2.0);

    GLfloat after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], before[i]) << i;
    GLint depth_after = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_after);
    EXPECT_EQ(depth_after, depth_before);

    GLfloat specular[4];
    GLfloat shininess = 0;
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    const GLfloat expected[4] = {1.0f, 1.0f, 1.0f, 0.8f};
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(specular[c], expected[c]) << c;
    EXPECT_FLOAT_EQ(shininess, 64.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glLoadIdentity();
}

}  // namespace
