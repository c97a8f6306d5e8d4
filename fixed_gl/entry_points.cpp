// The OpenGL 1.1 entry points of the fixed-function layer: each checks its arguments as OpenGL does, flushes the
// batch before a change the GPU applies per fragment, and updates the context or calls the GLES function under it.
// SPDX-License-Identifier: Zlib
#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "fixed_gl/internal.h"

namespace fixed_gl {

namespace {

const double pi = 3.14159265358979323846;

// Reading empties the record, and set_error stores a code only while the record is empty. Of
// several errors raised between two reads, the first is therefore reported and the others are
// lost.
GLenum take_error() {
    GLenum e = context.first_error;
    context.first_error = GL_NO_ERROR;
    return e;
}

// Enables or disables a capability; false for one the layer does not know.
bool set_capability(GLenum cap, bool on) {
    // Light names form a range, GL_LIGHT0 + i, so the subtraction gives the array index: GL_LIGHT3
    // switches lights[3]. No flush is needed, because vertices already batched carry their final
    // colour.
    if (valid_light(cap)) {
        context.lights[cap - GL_LIGHT0].enabled = on;
        return true;
    }
    switch (cap) {
        case GL_LIGHTING: context.lighting = on; return true;
        case GL_NORMALIZE: context.normalize = on; return true;
        case GL_TEXTURE_2D:
        case GL_ALPHA_TEST:
        case GL_FOG: {
            FragmentState& fragment = context.fragment;
            bool& flag = cap == GL_TEXTURE_2D   ? fragment.texturing
                         : cap == GL_ALPHA_TEST ? fragment.alpha_test
                                                : fragment.fog;
            // These three are features of the layer's own shader programs, not GLES 2
            // capabilities, so nothing is passed to es2. The flush must precede the assignment, or
            // triangles already batched would be drawn with the new setting. A call that changes
            // nothing leaves the batch growing.
            if (flag != on) {
                flush_batch();
                flag = on;
                context.uniforms_stale = true;
            }
            return true;
        }
        case GL_BLEND:
        case GL_DEPTH_TEST:
        case GL_CULL_FACE:
            // Flushed even when the value is already set, unlike the shader features above.
            // Culling is also mirrored in the context because vertex() tests triangles and quads
            // against it on the CPU.
            flush_batch();
            if (cap == GL_CULL_FACE) context.cull_face = on;
            if (on)
                context.es2.Enable(cap);
            else
                context.es2.Disable(cap);
            return true;
        default: return false;
    }
}

}  // namespace

extern "C" {

void GLAPIENTRY glMatrixMode(GLenum mode) {
    if (mode != GL_MODELVIEW && mode != GL_PROJECTION && mode != GL_TEXTURE) return set_error(GL_INVALID_ENUM);
    context.matrix_mode = mode;
}

void GLAPIENTRY glLoadIdentity() {
    current_stack().top() = identity;
    current_matrix_changed();
}

void GLAPIENTRY glLoadMatrixf(const GLfloat* m) {
    // Reads sixteen floats, column by column, so a translation sits in m[12] to m[14].
    std::memcpy(current_stack().top().m, m, sizeof(float) * 16);
    current_matrix_changed();
}

void GLAPIENTRY glMultMatrixf(const GLfloat* m) { multiply_current(m); }

void GLAPIENTRY glMultMatrixd(const GLdouble* m) {
    float f[16];
    for (int i = 0; i < 16; ++i) f[i] = static_cast<float>(m[i]);
    multiply_current(f);
}

void GLAPIENTRY glPushMatrix() {
    MatrixStack& stack = current_stack();
    // A stack starts with one entry, so 31 pushes succeed and the 32nd reports the overflow,
    // leaving the stack as it was.
    if (stack.entries.size() >= stack_depth) return set_error(GL_STACK_OVERFLOW);
    stack.entries.push_back(stack.top());
}

void GLAPIENTRY glPopMatrix() {
    MatrixStack& stack = current_stack();
    // The last entry must stay, since top() on an empty vector is undefined and vertex() reads the
    // top of all three stacks.
    if (stack.entries.size() <= 1) return set_error(GL_STACK_UNDERFLOW);
    stack.entries.pop_back();
    current_matrix_changed();
}

void GLAPIENTRY glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    multiply_current(m);
}

void GLAPIENTRY glTranslated(GLdouble x, GLdouble y, GLdouble z) {
    glTranslatef(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

void GLAPIENTRY glScalef(GLfloat x, GLfloat y, GLfloat z) {
    const float m[16] = {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1};
    multiply_current(m);
}

// Angle in degrees, counter-clockwise looking down the axis toward the origin; the axis need not be unit.
void GLAPIENTRY glRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    // An axis of length zero gives no direction and would divide by zero below; the current matrix
    // stays unchanged and no error is set.
    if (length == 0.0) return;
    x /= length;
    y /= length;
    z /= length;
    const double radians = angle * pi / 180.0;
    const double s = std::sin(radians), c = std::cos(radians), k = 1.0 - c;
    // Listed column by column, so each group of four is the image of one axis. For 90 degrees
    // about (0, 0, 1), s = 1, c = 0 and k = 1 up to rounding: the first column becomes (0, 1, 0,
    // 0), turning x into y, and the second (-1, 0, 0, 0).
    const double r[16] = {x * x * k + c,
                          y * x * k + z * s,
                          x * z * k - y * s,
                          0,
                          x * y * k - z * s,
                          y * y * k + c,
                          y * z * k + x * s,
                          0,
                          x * z * k + y * s,
                          y * z * k - x * s,
                          z * z * k + c,
                          0,
                          0,
                          0,
                          0,
                          1};
    glMultMatrixd(r);
}

void GLAPIENTRY glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) { glRotated(angle, x, y, z); }

void GLAPIENTRY glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    if (!context.started) return;
    // The GPU maps clip coordinates to the viewport when it draws, so batched triangles must go
    // out under the old one.
    flush_batch();
    context.es2.Viewport(x, y, width, height);
}

void GLAPIENTRY glShadeModel(GLenum mode) {
    if (mode != GL_SMOOTH && mode != GL_FLAT) return set_error(GL_INVALID_ENUM);
    // No flush: flat shading is written into the vertex colours before they enter the batch, so
    // triangles already there keep their look.
    context.shade_model = mode;
}

void GLAPIENTRY glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
    // Needs no flush, since the value matters only to a later glClear, which flushes by itself.
    if (context.started) context.es2.ClearColor(r, g, b, a);
}

void GLAPIENTRY glClearDepth(GLclampd depth) {
    if (context.started) context.es2.ClearDepthf(static_cast<float>(depth));
}

void GLAPIENTRY glClear(GLbitfield mask) {
    if (!context.started) return;
    // Triangles given before the clear must be drawn before it, or they would appear on top of the
    // cleared picture.
    flush_batch();
    // Drops bits such as OpenGL's accumulation buffer, for which GLES 2 would refuse the whole
    // clear.
    context.es2.Clear(mask & (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
}

void GLAPIENTRY glEnable(GLenum cap) {
    if (context.started && !set_capability(cap, true)) set_error(GL_INVALID_ENUM);
}

void GLAPIENTRY glDisable(GLenum cap) {
    if (context.started && !set_capability(cap, false)) set_error(GL_INVALID_ENUM);
}

void GLAPIENTRY glDepthFunc(GLenum func) {
    if (!context.started) return;
    flush_batch();
    context.es2.DepthFunc(func);
}

void GLAPIENTRY glBlendFunc(GLenum source, GLenum destination) {
    if (!context.started) return;
    flush_batch();
    context.es2.BlendFunc(source, destination);
}

void GLAPIENTRY glCullFace(GLenum mode) {
    if (!context.started) return;
    if (mode != GL_FRONT && mode != GL_BACK && mode != GL_FRONT_AND_BACK) return set_error(GL_INVALID_ENUM);
    // The mode is kept twice, in the context for invisible() and on the GPU, and the two must
    // agree. Triangles in the batch were given under the old mode, so they are drawn before either
    // copy changes.
    flush_batch();
    context.cull_mode = mode;
    context.es2.CullFace(mode);
}

void GLAPIENTRY glFrontFace(GLenum mode) {
    if (!context.started) return;
    if (mode != GL_CW && mode != GL_CCW) return set_error(GL_INVALID_ENUM);
    flush_batch();
    context.front_face = mode;
    context.es2.FrontFace(mode);
}

// Only hints about quality; the layer always interpolates with perspective correction.
void GLAPIENTRY glHint(GLenum target, GLenum mode) {}

void GLAPIENTRY glLineWidth(GLfloat width) {
    // The batch is drawn as triangles only, which line width does not affect, so it need not be
    // flushed.
    if (context.started) context.es2.LineWidth(width);
}

void GLAPIENTRY glAlphaFunc(GLenum func, GLclampf ref) {
    FragmentState& fragment = context.fragment;
    if (func < GL_NEVER || func > GL_ALWAYS) return set_error(GL_INVALID_ENUM);
    // The eight comparison enums are consecutive, so this gives 0 for GL_NEVER up to 7 for
    // GL_ALWAYS, the numbers the shader uses.
    const int function = static_cast<int>(func - GL_NEVER);
    const float reference = clamp01(ref);
    if (function == fragment.alpha_function && reference == fragment.alpha_reference) return;
    flush_batch();
    fragment.alpha_function = function;
    fragment.alpha_reference = reference;
    context.uniforms_stale = true;
}

void GLAPIENTRY glFogf(GLenum pname, GLfloat param) {
    FragmentState& fragment = context.fragment;
    // Comes before the name and value are checked, so a refused call also ends the batch, though
    // it leaves the fog settings as they were.
    flush_batch();
    context.uniforms_stale = true;
    switch (pname) {
        case GL_FOG_START: fragment.fog_start = param; break;
        case GL_FOG_END: fragment.fog_end = param; break;
        case GL_FOG_DENSITY:
            if (param < 0.0f) return set_error(GL_INVALID_VALUE);
            fragment.fog_density = param;
            break;
        case GL_FOG_MODE: {
            // The enum arrives as a float, also by way of glFogi. These values are small enough to
            // be exact: GL_LINEAR, 9729, comes back as 9729.
            const GLenum mode = static_cast<GLenum>(param);
            if (mode != GL_LINEAR && mode != GL_EXP && mode != GL_EXP2) return set_error(GL_INVALID_ENUM);
            fragment.fog_mode = mode;
            break;
        }
        default: set_error(GL_INVALID_ENUM);
    }
}

void GLAPIENTRY glFogi(GLenum pname, GLint param) { glFogf(pname, static_cast<GLfloat>(param)); }

void GLAPIENTRY glFogfv(GLenum pname, const GLfloat* params) {
    FragmentState& fragment = context.fragment;
    // Only the colour has four components; every other name uses params[0] alone and is checked in
    // glFogf.
    if (pname != GL_FOG_COLOR) return glFogf(pname, params[0]);
    flush_batch();
    for (int c = 0; c < 4; ++c) fragment.fog_colour[c] = clamp01(params[c]);
    context.uniforms_stale = true;
}

void GLAPIENTRY glLightfv(GLenum light, GLenum pname, const GLfloat* params) {
    if (!valid_light(light)) return set_error(GL_INVALID_ENUM);
    Light& l = context.lights[light - GL_LIGHT0];
    switch (pname) {
        case GL_AMBIENT: std::memcpy(l.ambient, params, sizeof l.ambient); break;
        case GL_DIFFUSE: std::memcpy(l.diffuse, params, sizeof l.diffuse); break;
        case GL_SPECULAR: std::memcpy(l.specular, params, sizeof l.specular); break;
        case GL_POSITION: {
            // Kept in eye coordinates: transformed by the modelview matrix current now.
            const float* m = context.modelview_stack.top().m;
            // The fourth component decides whether translation counts. Under a translation by (0,
            // 0, -5), the point (1, 2, 3, 1) becomes (1, 2, -2, 1), while the direction (1, 2, 3,
            // 0) stays as it is.
            for (int r = 0; r < 4; ++r)
                l.position[r] = m[r] * params[0] + m[4 + r] * params[1] + m[8 + r] * params[2] + m[12 + r] * params[3];
            break;
        }
        default: set_error(GL_INVALID_ENUM);
    }
}

void GLAPIENTRY glMaterialfv(GLenum face, GLenum pname, const GLfloat* params) {
    if (face != GL_FRONT && face != GL_BACK && face != GL_FRONT_AND_BACK) return set_error(GL_INVALID_ENUM);
    bool ok = true;
    if (face != GL_BACK) ok = set_material(context.front_material, pname, params);
    // set_material stands before && so that the back material is updated even when the front one
    // was refused.
    if (face != GL_FRONT) ok = set_material(context.back_material, pname, params) && ok;
    if (!ok) set_error(pname == GL_SHININESS ? GL_INVALID_VALUE : GL_INVALID_ENUM);
}

void GLAPIENTRY glMaterialf(GLenum face, GLenum pname, GLfloat param) {
    // Shininess is the one material parameter with a single value; the colours take several
    // floats, and param holds only one.
    if (pname != GL_SHININESS) return set_error(GL_INVALID_ENUM);
    glMaterialfv(face, pname, &param);
}

void GLAPIENTRY glBegin(GLenum mode) {
    if (context.inside_begin_end) return set_error(GL_INVALID_OPERATION);
    // Points and lines are refused, as the batch holds only triangles. The flag then stays false,
    // so the vertices that follow are ignored and the matching glEnd reports GL_INVALID_OPERATION.
    if (mode != GL_TRIANGLES && mode != GL_QUADS && mode != GL_TRIANGLE_FAN && mode != GL_POLYGON &&
        mode != GL_TRIANGLE_STRIP)
        return set_error(GL_INVALID_ENUM);
    context.inside_begin_end = true;
    context.primitive = mode;
    context.pending.clear();
}

void GLAPIENTRY glEnd() {
    if (!context.inside_begin_end) return set_error(GL_INVALID_OPERATION);
    context.inside_begin_end = false;
    // Quads and separate triangles were emitted by vertex() as each was completed; these shapes
    // wait in pending until their length is known. A polygon is cut as a fan from its first
    // vertex, which suits convex outlines: five vertices give (0,1,2), (0,2,3) and (0,3,4).
    if (context.primitive == GL_TRIANGLE_FAN || context.primitive == GL_POLYGON) {
        apply_shade_model(context.pending.data(), context.pending.size());
        emit_pending_fan();
    } else if (context.primitive == GL_TRIANGLE_STRIP) {
        emit_pending_strip();
    }
    // Vertices left over from an incomplete quad or triangle are dropped, as OpenGL drops them.
    context.pending.clear();
}

void GLAPIENTRY glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    if (context.inside_begin_end) vertex(x, y, z);
}

void GLAPIENTRY glVertex2f(GLfloat x, GLfloat y) { glVertex3f(x, y, 0.0f); }

void GLAPIENTRY glNormal3f(GLfloat x, GLfloat y, GLfloat z) {
    // Stored untransformed and kept until the next call. vertex() applies the normal matrix
    // current at each vertex, so one normal can serve a whole face or several primitives.
    context.current_normal[0] = x;
    context.current_normal[1] = y;
    context.current_normal[2] = z;
}

void GLAPIENTRY glTexCoord2f(GLfloat s, GLfloat t) {
    // The texture matrix is applied later, in vertex(), so changing that matrix between this call
    // and glVertex affects the result.
    context.current_texcoord[0] = s;
    context.current_texcoord[1] = t;
}

void GLAPIENTRY glGenTextures(GLsizei n, GLuint* textures) {
    if (context.started) context.es2.GenTextures(n, textures);
}

void GLAPIENTRY glBindTexture(GLenum target, GLuint texture) {
    if (!context.started) return;
    // One draw call samples one bound texture, so triangles meant for the old texture must be
    // drawn first.
    flush_batch();
    context.es2.BindTexture(target, texture);
}

void GLAPIENTRY glTexParameteri(GLenum target, GLenum pname, GLint param) {
    if (!context.started) return;
    flush_batch();
    context.es2.TexParameteri(target, pname, param);
}

void GLAPIENTRY glPixelStorei(GLenum pname, GLint param) {
    if (context.started) context.es2.PixelStorei(pname, param);
}

void GLAPIENTRY glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                             GLvoid* pixels) {
    if (!context.started) return;
    // Without the flush, the pixels read back would lack the triangles still waiting in the batch.
    flush_batch();
    context.es2.ReadPixels(x, y, width, height, format, type, pixels);
}

void GLAPIENTRY glFlush() {
    if (!context.started) return;
    flush_batch();
    context.es2.Flush();
}

void GLAPIENTRY glFinish() {
    if (!context.started) return;
    flush_batch();
    context.es2.Finish();
}

GLenum GLAPIENTRY glGetError() { return take_error(); }

}  // extern "C"

}  // namespace fixed_gl
