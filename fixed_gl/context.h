// The fixed-function layer's state: one record holding everything OpenGL 1.1 keeps per context, reset whole by
// fixed_gl_start.
// SPDX-License-Identifier: Zlib
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fixed_gl/es2.h"

namespace fixed_gl {

// ---------------------------------------------------------------------------------------------------------
// Matrices: column-major 4 x 4 floats, as OpenGL stores them.

struct Matrix {
    float m[16];
};

const Matrix identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// OpenGL's required stack depths are 32 (modelview) and 2 (projection, texture); every stack here holds 32.
const size_t stack_depth = 32;

struct MatrixStack {
    std::vector<Matrix> entries{identity};
    Matrix& top() { return entries.back(); }
};

// ---------------------------------------------------------------------------------------------------------
// Lighting state, all colours as RGBA floats.

const int light_count = 8;

struct Light {
    float ambient[4] = {0, 0, 0, 1};
    float diffuse[4] = {0, 0, 0, 1};
    float specular[4] = {0, 0, 0, 1};
    float position[4] = {0, 0, 1, 0};  // eye coordinates, transformed when given
    bool enabled = false;
};

// Light 0 alone has white diffuse and specular colours by default.
struct Light0 : Light {
    Light0() {
        for (int c = 0; c < 4; ++c) diffuse[c] = specular[c] = 1.0f;
    }
};

struct Material {
    float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    float specular[4] = {0, 0, 0, 1};
    float emission[4] = {0, 0, 0, 1};
    float shininess = 0.0f;
};

// ---------------------------------------------------------------------------------------------------------
// Per-fragment state, applied by the shader program from uniforms.

// Alpha test functions as the shader numbers them: the OpenGL enum minus GL_NEVER.
enum AlphaFunction : int { ALPHA_NEVER = 0, ALPHA_ALWAYS = GL_ALWAYS - GL_NEVER };
// Fog modes as the shader numbers them.
enum FogMode : int { FOG_OFF = 0, FOG_LINEAR = 1, FOG_EXP = 2, FOG_EXP2 = 3 };

struct FragmentState {
    bool texturing = false;
    bool alpha_test = false;
    int alpha_function = ALPHA_ALWAYS;
    float alpha_reference = 0.0f;
    bool fog = false;
    GLenum fog_mode = GL_EXP;
    float fog_start = 0.0f, fog_end = 1.0f, fog_density = 1.0f;
    float fog_colour[4] = {0, 0, 0, 0};
};

// One program per combination of texturing, alpha test and fog mode, built when first needed: the features
// are compiled in rather than chosen by uniforms, so a software rasteriser runs no dead branches, and only
// the alpha-tested program discards fragments (which would cost every other draw its early depth test).
struct Program {
    GLuint name = 0;
    bool built = false;
    GLint alpha_function, alpha_reference, fog_params, fog_colour, sampler;
};

const int texturing_variants = 2;  // texturing off, on
const int alpha_variants = 2;      // alpha test off, on
const int fog_variants = 4;        // FogMode

// ---------------------------------------------------------------------------------------------------------
// The batch: transformed, lit vertices and the triangles between them, drawn with one call.

struct Vertex {
    float clip[4];
    float colour[4];
    float texcoord[2];
    float fog_distance;  // |z| in eye coordinates, OpenGL's usual fog distance
};

// WebGL 1 indexes with 16 bits.
const size_t batch_vertex_limit = 65535;

// ---------------------------------------------------------------------------------------------------------
// Everything the layer keeps for the context it was started on. A default-constructed Context is OpenGL's
// initial state with no GLES entry points loaded.

struct Context {
    FixedGlEs2 es2;                    // the GLES 2 entry points, loaded by fixed_gl_start
    bool started = false;              // true once fixed_gl_start succeeded; every call does nothing before that
    GLenum first_error = GL_NO_ERROR;  // glGetError's next answer

    // Matrices.
    MatrixStack modelview_stack, projection_stack, texture_stack;
    GLenum matrix_mode = GL_MODELVIEW;
    // The inverse transpose of the modelview's upper 3 x 3, for normals; recomputed when the modelview changed.
    float normal_matrix[9] = {};
    bool normal_matrix_stale = true;

    // Lighting, materials and the current vertex attributes.
    Light lights[light_count] = {Light0{}};
    // Only the front material is used: two-sided lighting is off, so back faces are lit with it as well.
    Material front_material, back_material;
    bool lighting = false;
    bool normalize = false;
    float current_normal[3] = {0, 0, 1};
    float current_texcoord[2] = {0, 0};
    GLenum shade_model = GL_SMOOTH;

    // Programs and the fragment state they apply.
    FragmentState fragment;
    bool uniforms_stale = true;
    Program programs[texturing_variants][alpha_variants][fog_variants];
    Program* current_program = nullptr;  // the program in use on the context
    GLuint vertex_shader_name = 0;       // shared by every program

    // The batch, and the primitive being specified between glBegin and glEnd.
    std::vector<Vertex> batch_vertices;
    std::vector<uint16_t> batch_indices;
    GLuint vertex_buffer = 0, index_buffer = 0;
    int64_t draw_calls = 0;
    // Face culling as set on the context, mirrored so that culled and off-screen primitives never reach the batch.
    bool cull_face = false;
    GLenum cull_mode = GL_BACK;
    GLenum front_face = GL_CCW;
    bool inside_begin_end = false;
    GLenum primitive = GL_TRIANGLES;
    std::vector<Vertex> pending;
};

// The layer's one context. It must be a namespace-scope variable: the OpenGL 1.1 entry points take no context
// argument, and like OpenGL's own current context this one belongs to the thread that draws (the main thread).
extern Context context;

}  // namespace fixed_gl
