// place_camera: the view matrix it leaves, decoded back into eye and target, against worked examples.
// SPDX-License-Identifier: Zlib
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "scene/scene.h"
#include "tests/support/gl_context.h"

namespace {

const double pi = 3.14159265358979323846;

struct CameraCase {
    double t;
    double eye[3];
    double target[3];
};

// Four decimals; gluLookAt builds the matrix in single precision, hence the tolerance.
const double tolerance = 2e-4;

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_gl_context()) GTEST_SKIP() << "no OpenGL context (no display)";
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
};

TEST_F(CameraTest, EyeAndTargetFollowSceneTime) {
    const CameraCase cases[] = {
        {0.0, {0.0, 90.0, 70.0}, {0.0, 0.0, 5.0}},
        {4.5 * pi, {70.0, 133.3013, 0.0}, {1.5451, 0.0, -4.7553}},
        {9.0 * pi, {0.0, 133.3013, -70.0}, {-2.9389, 0.0, 4.0451}},
        {10.0, {62.7335, 123.7417, 31.0566}, {4.5465, 0.0, -2.0807}},
    };
    for (const CameraCase& c : cases) {
        SCOPED_TRACE(c.t);
        glLoadIdentity();
        place_camera(c.t);
        GLdouble m[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, m);

        // The view matrix is [R | T] with R's rows right, up and back; the eye maps to the origin.
        const double translation[3] = {m[12], m[13], m[14]};
        double eye[3];
        for (int i = 0; i < 3; ++i)
            eye[i] = -(m[4 * i] * translation[0] + m[4 * i + 1] * translation[1] + m[4 * i + 2] * translation[2]);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(eye[i], c.eye[i], tolerance) << "eye " << i;

        // The target is where the view direction meets the floor.
        const double forward[3] = {-m[2], -m[6], -m[10]};
        ASSERT_LT(forward[1], 0.0) << "the camera looks down at the floor";
        const double s = -eye[1] / forward[1];
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(eye[i] + s * forward[i], c.target[i], tolerance) << "target " << i;

        // Up is +y: the right vector stays horizontal and the view's up has a positive y.
        EXPECT_NEAR(m[4], 0.0, 1e-6);
        EXPECT_GT(m[5], 0.0);

        GLint mode = 0;
        GLint depth = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        EXPECT_EQ(mode, GL_MODELVIEW);
        EXPECT_EQ(depth, 1);
    }
}

}  // namespace
