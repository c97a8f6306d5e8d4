// The fixed-function layer's context and its interface to the host: start, flush, draw count, GLES entry points.
// SPDX-License-Identifier: Zlib
//
// The layer offers OpenGL 1.1 matrix stacks, immediate mode, two-sided-off per-vertex lighting, linear fog,
// alpha test and texture modulate, drawn on GLES 2 / WebGL 1 in a few batched draw calls per frame.
//
// Vertices are transformed and lit on the CPU when glVertex is called, with the modelview, projection, normal
// and material current at that moment, exactly as OpenGL defines it. So lights, materials and matrices may
// change freely inside a batch; only state that the GPU applies per fragment (blending, depth, culling,
// texture, alpha test, fog) flushes the batch before it changes.
#include <cstdio>

#include "fixed_gl/fixed_gl.h"
#include "fixed_gl/internal.h"

namespace fixed_gl {

Context context;

void set_error(GLenum error) {
    if (context.first_error == GL_NO_ERROR) context.first_error = error;
}

namespace {

bool start(FixedGlLoader load) {
    // Back to OpenGL's initial state, in case the layer is started again on a fresh context: the programs,
    // shaders and buffers of an earlier context are not this context's.
    context = Context{};
    FixedGlEs2& es2 = context.es2;
#define FIXED_GL_LOAD(ret, name, args)                                                        \
    es2.name = reinterpret_cast<decltype(es2.name)>(load("gl" #name));                        \
    if (!es2.name) {                                                                          \
        std::fprintf(stderr, "fixed_gl: the GLES 2 function gl" #name " is not available\n"); \
        return false;                                                                         \
    }
    FIXED_GL_ES2_FUNCTIONS(FIXED_GL_LOAD)
#undef FIXED_GL_LOAD
    // The program the intro's scene uses most, built now so that a context without GLSL is found at start.
    context.fragment.fog = true;
    context.fragment.fog_mode = GL_LINEAR;
    if (!use_program()) return false;
    es2.GenBuffers(1, &context.vertex_buffer);
    es2.GenBuffers(1, &context.index_buffer);
    es2.EnableVertexAttribArray(ATTRIBUTE_POSITION);
    es2.EnableVertexAttribArray(ATTRIBUTE_COLOUR);
    es2.EnableVertexAttribArray(ATTRIBUTE_TEXCOORD);
    es2.EnableVertexAttribArray(ATTRIBUTE_FOG);
    es2.ActiveTexture(GL_TEXTURE0);
    // The fragment state back to OpenGL's initial one; the program stays in use until a draw needs another.
    context.fragment = FragmentState{};
    context.uniforms_stale = true;
    context.started = true;
    return true;
}

}  // namespace

}  // namespace fixed_gl

bool fixed_gl_start(FixedGlLoader load) { return fixed_gl::start(load); }
void fixed_gl_flush() { fixed_gl::flush_batch(); }
int64_t fixed_gl_draw_calls() { return fixed_gl::context.draw_calls; }
const FixedGlEs2& fixed_gl_es2() { return fixed_gl::context.es2; }
