// Feedback mode for tests that check the geometry a drawing call hands OpenGL rather than the pixels it makes.
// SPDX-License-Identifier: Zlib
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <functional>
#include <vector>

// What OpenGL wrote while a drawing call ran in feedback mode. used is glRenderMode's count when leaving
// feedback mode: negative when the buffer overflowed, and then values is empty.
struct FeedbackValues {
    GLint used = 0;
    std::vector<GLfloat> values;
};

// Runs draw in feedback mode with vertices of the given type (GL_3D, GL_3D_COLOR, ...) into a buffer of
// capacity values, and returns to GL_RENDER.
FeedbackValues feedback_values(GLenum type, size_t capacity, const std::function<void()>& draw);

// One polygon: per vertex the values of the feedback type, window x, y and depth first (GL_3D_COLOR adds
// red, green, blue and alpha).
struct FeedbackPolygon {
    std::vector<std::vector<GLfloat>> vertices;
};

// The polygons of feedback values written with vertices of the given type (RGBA mode), up to the first token
// that is not GL_POLYGON_TOKEN or a polygon cut short by the end. complete is false when decoding stopped
// there (or the type is not one of GL_2D ... GL_4D_COLOR_TEXTURE); stray_token is then the value found where
// a token was expected, GL_POLYGON_TOKEN itself for a polygon cut short.
struct FeedbackPolygons {
    std::vector<FeedbackPolygon> polygons;
    bool complete = true;
    GLfloat stray_token = 0.0f;
};
FeedbackPolygons feedback_polygons(const std::vector<GLfloat>& values, GLenum type);
