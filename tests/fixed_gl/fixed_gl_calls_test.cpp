// The fixed-function layer's meaning of single calls: what OpenGL 1.1 does where a lighter emulation goes wrong
// (materials inside glBegin/glEnd, positional lights, batching across the 16-bit index limit), and its errors.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <string>
#include <vector>

#include "fixed_gl/es2.h"
#include "fixed_gl/fixed_gl.h"
#include "tests/fixed_gl/es2_context.h"

namespace {

// Draws small scenes through the OpenGL 1.1 calls and checks them by the pixels read back, the
// layer's count of draw calls and the errors it reports. Each test starts on a fresh framebuffer
// of this size and is skipped where no context can be made. The matrices stay at identity except
// in the batching test, so x from -1 to 0 is the left half of the picture. Reading the pixels
// flushes the layer, so a draw-call count taken afterwards includes the last batch.
const int width = 64, height = 64;

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, and that
// has to be the test body.
#define NEED_CONTEXT()                                                   \
    do {                                                                 \
        std::string why;                                                 \
        if (!es2_test_context(width, height, &why)) GTEST_SKIP() << why; \
    } while (0)

// The channels are int and not bytes, so that failure messages print them as numbers instead of
// characters.
struct Rgb {
    int r, g, b;
};

// The pixel at x, y counted from the top-left corner.
Rgb pixel(const std::vector<uint8_t>& rgb, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

// The corners run counter-clockwise when x0 < x1 and y0 < y1, which is front-facing under GL's
// default winding. Call it between glBegin(GL_QUADS) and glEnd.
void quad(float x0, float y0, float x1, float y1, float z) {
    glVertex3f(x0, y0, z);
    glVertex3f(x1, y0, z);
    glVertex3f(x1, y1, z);
    glVertex3f(x0, y1, z);
}

// Identity matrices and light 0 (white, directional along +z by default) on, facing the quads at z = 0.
void light_from_front() {
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace

// Both quads share one glBegin/glEnd pair and one normal, so only the material set between them
// can make the halves differ. The single draw call expected at the end shows that the change did
// not split the batch.
TEST(FixedGlCalls, MaterialChangesInsideBeginEndColourOnlyTheVerticesAfterThem) {
    NEED_CONTEXT();
    light_from_front();
    const GLfloat red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, red);
    quad(-1, -1, 0, 1, 0);
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, blue);
    quad(0, -1, 1, 1, 0);
    glEnd();
    const std::vector<uint8_t> rgb = es2_read_rgb(width, height);
    // Columns 16 and 48 are the middles of the two halves, well away from the shared edge.
    const Rgb left = pixel(rgb, width / 4, height / 2), right = pixel(rgb, 3 * width / 4, height / 2);
    // Full diffuse light plus the global ambient of 0.2 saturates the material's channel.
    EXPECT_EQ(left.r, 255);
    EXPECT_EQ(left.b, 0);
    EXPECT_EQ(right.r, 0);
    EXPECT_EQ(right.b, 255);
    EXPECT_EQ(fixed_gl_draw_calls(), 1);
}

TEST(FixedGlCalls, APositionalLightShadesByItsDirectionToEachVertex) {
    NEED_CONTEXT();
    light_from_front();
    // Above the quad's left edge: the left corners see it at 45 degrees, the right ones at a lower angle.
    const GLfloat position[4] = {-1.0f, 0.0f, 1.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    const GLfloat grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, grey);
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    quad(-1, -1, 1, 1, 0);
    glEnd();
    const std::vector<uint8_t> rgb = es2_read_rgb(width, height);
    const Rgb left = pixel(rgb, 1, height / 2), right = pixel(rgb, width - 2, height / 2);
    // At the left corners the light's cosine is 1/sqrt(2), about 0.71, and at the right ones
    // 1/sqrt(6), about 0.41. With the global ambient of 0.2 and the grey of 0.5 that makes about
    // 116 against 78, so a margin of 25 leaves room for interpolation and rounding. A light
    // treated as directional would shade both sides alike.
    EXPECT_GT(left.g, right.g + 25) << "left " << left.g << ", right " << right.g;
}

TEST(FixedGlCalls, ABatchBeyondTheSixteenBitIndexLimitIsDrawnWhole) {
    NEED_CONTEXT();
    glClear(GL_COLOR_BUFFER_BIT);
    // 20,000 quads are 80,000 vertices; the last one covers the right half alone.
    glBegin(GL_QUADS);
    for (int i = 0; i < 19999; ++i) quad(-1, -1, 0, 1, 0);
    quad(0, -1, 1, 1, 0);
    glEnd();
    const std::vector<uint8_t> rgb = es2_read_rgb(width, height);
    // If the vertices past the limit were lost or their indices wrapped round to early ones, this
    // half would stay black.
    EXPECT_EQ(pixel(rgb, 3 * width / 4, height / 2).g, 255);
    EXPECT_EQ(pixel(rgb, width / 4, height / 2).g, 255);
    // 16-bit indices reach 65,536 vertices, or 16,384 quads, so 20,000 quads need two draw calls.
    EXPECT_EQ(fixed_gl_draw_calls(), 2);
}

TEST(FixedGlCalls, OnlyPerFragmentStateChangesEndABatch) {
    NEED_CONTEXT();
    light_from_front();
    const GLfloat colour[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    for (int i = 0; i < 10; ++i) {
        // Matrices, materials and lights are applied per vertex: no draw call yet.
        glPushMatrix();
        // Each quad has its own rotation, from 0 to 90 degrees, so they can share a batch only if
        // the matrix is applied before the vertices are stored.
        glRotatef(10.0f * i, 0, 0, 1);
        glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
        glBegin(GL_QUADS);
        quad(-0.1f, -0.1f, 0.1f, 0.1f, 0);
        glEnd();
        glPopMatrix();
    }
    EXPECT_EQ(fixed_gl_draw_calls(), 0);
    // Blending applies to a whole draw call, so the ten waiting quads have to be drawn under the
    // old setting before it changes.
    glEnable(GL_BLEND);
    EXPECT_EQ(fixed_gl_draw_calls(), 1);
    glEnable(GL_BLEND);  // no batch left to draw
    glFlush();
    EXPECT_EQ(fixed_gl_draw_calls(), 1);
}

// Each case makes one refused call on a restarted layer, then reads the error twice: first the
// expected code, then none. The lambdas capture nothing, which lets them convert to the plain
// function pointers in the table.
TEST(FixedGlCalls, RefusedCallsReportTheFirstErrorAndChangeNothing) {
    NEED_CONTEXT();
    struct Case {
        const char* what;
        void (*call)();
        GLenum error;
    };
    const Case cases[] = {
        {"pop below the stack's bottom", [] { glPopMatrix(); }, GL_STACK_UNDERFLOW},
        {"push beyond 32 entries",
         [] {
             // The stack holds one matrix from the start, so 31 pushes fill its 32 entries and the
             // 32nd is refused.
             for (int i = 0; i < 32; ++i) glPushMatrix();
         },
         GL_STACK_OVERFLOW},
        {"an unknown capability", [] { glEnable(GL_TEXTURE_1D); }, GL_INVALID_ENUM},
        {"shininess above 128", [] { glMaterialf(GL_FRONT, GL_SHININESS, 200.0f); }, GL_INVALID_VALUE},
        {"a light that does not exist", [] { glLightfv(GL_LIGHT0 + 8, GL_AMBIENT, nullptr); }, GL_INVALID_ENUM},
        {"glEnd without glBegin", [] { glEnd(); }, GL_INVALID_OPERATION},
        {"glBegin inside glBegin",
         [] {
             glBegin(GL_QUADS);
             glBegin(GL_QUADS);
             // Closes the first glBegin, since glGetError is itself not allowed between glBegin
             // and glEnd.
             glEnd();
         },
         GL_INVALID_OPERATION},
        {"an unknown matrix mode", [] { glMatrixMode(GL_COLOR); }, GL_INVALID_ENUM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        // The restart keeps one case's leftovers, such as the matrices pushed for the overflow,
        // from reaching the next.
        ASSERT_TRUE(es2_test_context(width, height, &why)) << why;
        c.call();
        EXPECT_EQ(glGetError(), c.error);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "an error is reported once";
    }
}

TEST(FixedGlCalls, MipmapsAreBuiltOnlyFromPowerOfTwoRgbaBytes) {
    NEED_CONTEXT();
    std::vector<uint8_t> texels(8 * 4 * 4, 200);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    EXPECT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, 4, 8, 4, GL_RGBA, GL_UNSIGNED_BYTE, texels.data()), 0);
    // The internal format may be given as the component count 4 or as GL_RGBA; both have to be
    // accepted.
    EXPECT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, 8, 4, GL_RGBA, GL_UNSIGNED_BYTE, texels.data()), 0);
    EXPECT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, 4, 6, 4, GL_RGBA, GL_UNSIGNED_BYTE, texels.data()), GLU_INVALID_VALUE);
    EXPECT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, 4, 0, 4, GL_RGBA, GL_UNSIGNED_BYTE, texels.data()), GLU_INVALID_VALUE);
    EXPECT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, 3, 8, 4, GL_RGB, GL_UNSIGNED_BYTE, texels.data()), GLU_INVALID_ENUM);
    // This asks GLES underneath and not the layer: the accepted uploads must have been valid
    // there, and the refused ones must not have left an error behind.
    EXPECT_EQ(fixed_gl_es2().GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(FixedGlCalls, CulledAndOffScreenPrimitivesDrawNothingAndTheWindingRuleIsKept) {
    NEED_CONTEXT();
    glEnable(GL_CULL_FACE);
    glClear(GL_COLOR_BUFFER_BIT);
    // The corners of quad(-1, -1, 1, 1, 0) in the opposite order, so it fills the picture but
    // shows its back under the default winding.
    auto clockwise_quad = [] {
        glBegin(GL_QUADS);
        glVertex3f(-1, -1, 0);
        glVertex3f(-1, 1, 0);
        glVertex3f(1, 1, 0);
        glVertex3f(1, -1, 0);
        glEnd();
    };
    clockwise_quad();  // a back face: culled
    glBegin(GL_QUADS);
    quad(2.0f, -1, 3.0f, 1, 0);  // counter-clockwise but right of the view
    glEnd();
    glFlush();
    // Zero draw calls means both quads were dropped before drawing. The second one faces the
    // viewer, so only its position can rule it out.
    EXPECT_EQ(fixed_gl_draw_calls(), 0);
    EXPECT_EQ(pixel(es2_read_rgb(width, height), width / 2, height / 2).g, 0);

    glFrontFace(GL_CW);  // now the clockwise quad faces the viewer
    clockwise_quad();
    EXPECT_EQ(pixel(es2_read_rgb(width, height), width / 2, height / 2).g, 255);
    EXPECT_EQ(fixed_gl_draw_calls(), 1);

    glCullFace(GL_FRONT_AND_BACK);
    // Wipes the white left by the previous quad, so that a black centre shows the last quad was
    // not drawn.
    glClear(GL_COLOR_BUFFER_BIT);
    clockwise_quad();
    EXPECT_EQ(pixel(es2_read_rgb(width, height), width / 2, height / 2).g, 0);
}
