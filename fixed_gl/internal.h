// What the fixed-function layer's files share: its context record and the operations one section offers another.
// SPDX-License-Identifier: Zlib
#pragma once

#include <GL/gl.h>

#include <cstddef>

#include "fixed_gl/context.h"

namespace fixed_gl {

// The layer itself (context.cpp).

// Records error as glGetError's answer unless an earlier error is still unread, as OpenGL keeps the first.
void set_error(GLenum error);

// Matrices (matrices.cpp).

// The stack glMatrixMode selected.
MatrixStack& current_stack();
// Marks what depends on the current matrix as stale; call after every change to it.
void current_matrix_changed();
// Recomputes the normal matrix from the modelview's top.
void update_normal_matrix();
// Multiplies m (column-major, 16 values) onto the current matrix, as glMultMatrixf.
void multiply_current(const float* m);

// Lighting and materials (lighting.cpp).

inline float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
// The lit colour (RGBA) of a vertex at eye position p (w = 1) with the eye-space normal n.
void light_vertex(const float* p, const float* n, float* out);
// Copies the material colour or shininess named by pname from params into mat; false for a refused pname or
// shininess outside 0..128.
bool set_material(Material& mat, GLenum pname, const GLfloat* params);
bool valid_light(GLenum light);

// Programs and shaders (programs.cpp).

// Attribute locations, bound before linking.
enum Attribute : GLuint { ATTRIBUTE_POSITION = 0, ATTRIBUTE_COLOUR = 1, ATTRIBUTE_TEXCOORD = 2, ATTRIBUTE_FOG = 3 };
// Puts the program for the current fragment state in use, with its uniforms; false when it cannot be built.
bool use_program();

// The batch (batch.cpp).

// Draws the batched primitives now.
void flush_batch();
// Transforms and lights one vertex of the current primitive with the state current now, and batches the
// primitive once it is complete.
void vertex(float x, float y, float z);
// Flat shading takes the colour of the primitive's last vertex, OpenGL's provoking vertex.
void apply_shade_model(Vertex* vertices, size_t count);
// Batch the polygon or triangle strip collected since glBegin.
void emit_pending_fan();
void emit_pending_strip();

}  // namespace fixed_gl
