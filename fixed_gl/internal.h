// What the fixed-function layer's files share: its GLES 2 entry points, its error flag and its batch flush.
#pragma once

#include "fixed_gl/es2.h"

namespace fixed_gl {

extern FixedGlEs2 es2;
extern bool started;  // true once fixed_gl_start succeeded; every call does nothing before that

// Records error as glGetError's answer unless an earlier error is still unread, as OpenGL keeps the first.
void set_error(GLenum error);
// Draws the batched primitives now.
void flush();
// Multiplies m (column-major, 16 values) onto the current matrix, as glMultMatrixf.
void multiply_current(const float* m);

}  // namespace fixed_gl
