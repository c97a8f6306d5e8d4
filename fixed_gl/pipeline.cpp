// The fixed-function layer: OpenGL 1.1 matrix stacks, immediate mode, two-sided-off per-vertex lighting, linear
// fog, alpha test and texture modulate, drawn on GLES 2 / WebGL 1 in a few batched draw calls per frame.
//
// Vertices are transformed and lit on the CPU when glVertex is called, with the modelview, projection, normal
// and material current at that moment, exactly as OpenGL defines it. So lights, materials and matrices may
// change freely inside a batch; only state that the GPU applies per fragment (blending, depth, culling,
// texture, alpha test, fog) flushes the batch before it changes.
#include <GL/gl.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fixed_gl/fixed_gl.h"
#include "fixed_gl/internal.h"

namespace fixed_gl {

FixedGlEs2 es2;
bool started = false;

namespace {

// ---------------------------------------------------------------------------------------------------------
// Matrices: column-major 4 x 4 floats, as OpenGL stores them.

struct Matrix {
    float m[16];
};

const Matrix identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

const double pi = 3.14159265358979323846;

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + row] * b.m[column * 4 + k];
            r.m[column * 4 + row] = sum;
        }
    return r;
}

// OpenGL's required stack depths are 32 (modelview) and 2 (projection, texture); every stack here holds 32.
const size_t stack_depth = 32;

struct MatrixStack {
    std::vector<Matrix> entries{identity};
    Matrix& top() { return entries.back(); }
};

MatrixStack modelview_stack, projection_stack, texture_stack;
GLenum matrix_mode = GL_MODELVIEW;
// The inverse transpose of the modelview's upper 3 x 3, for normals; recomputed when the modelview changed.
float normal_matrix[9];
bool normal_matrix_stale = true;

MatrixStack& current_stack() {
    if (matrix_mode == GL_PROJECTION) return projection_stack;
    if (matrix_mode == GL_TEXTURE) return texture_stack;
    return modelview_stack;
}

void current_matrix_changed() {
    if (matrix_mode == GL_MODELVIEW) normal_matrix_stale = true;
}

void update_normal_matrix() {
    const float* m = modelview_stack.top().m;
    // a[row][column] of the upper 3 x 3.
    const float a00 = m[0], a10 = m[1], a20 = m[2], a01 = m[4], a11 = m[5], a21 = m[6], a02 = m[8], a12 = m[9],
                a22 = m[10];
    // The cofactor matrix is the inverse transpose times the determinant.
    float c[9] = {a11 * a22 - a12 * a21, a12 * a20 - a10 * a22, a10 * a21 - a11 * a20,
                  a02 * a21 - a01 * a22, a00 * a22 - a02 * a20, a01 * a20 - a00 * a21,
                  a01 * a12 - a02 * a11, a02 * a10 - a00 * a12, a00 * a11 - a01 * a10};
    const float det = a00 * c[0] + a01 * c[1] + a02 * c[2];
    const float scale = det != 0.0f ? 1.0f / det : 0.0f;
    // normal_matrix[row * 3 + column]: row i of the inverse transpose is row i of the cofactors.
    for (int i = 0; i < 9; ++i) normal_matrix[i] = c[i] * scale;
    normal_matrix_stale = false;
}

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

struct Material {
    float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    float specular[4] = {0, 0, 0, 1};
    float emission[4] = {0, 0, 0, 1};
    float shininess = 0.0f;
};

Light lights[light_count];
// Only the front material is used: two-sided lighting is off, so back faces are lit with it as well.
Material front_material, back_material;
const float light_model_ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
bool lighting = false;
bool normalize = false;

float current_normal[3] = {0, 0, 1};
float current_texcoord[2] = {0, 0};
const float current_colour[4] = {1, 1, 1, 1};  // unlit vertices take it; no glColor call is offered
GLenum shade_model = GL_SMOOTH;

void start_lights() {
    for (Light& light : lights) light = Light{};
    // Light 0 alone has white diffuse and specular colours by default.
    const float white[4] = {1, 1, 1, 1};
    std::memcpy(lights[0].diffuse, white, sizeof white);
    std::memcpy(lights[0].specular, white, sizeof white);
}

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The lit colour of a vertex at eye position p (w = 1) with the eye-space normal n: OpenGL 1.1's lighting
// equation with an infinite viewer, no attenuation and no spot lights (their defaults).
void light_vertex(const float* p, const float* n, float* out) {
    const Material& mat = front_material;
    float colour[3];
    for (int c = 0; c < 3; ++c) colour[c] = mat.emission[c] + mat.ambient[c] * light_model_ambient[c];
    for (const Light& light : lights) {
        if (!light.enabled) continue;
        float l[3];
        if (light.position[3] != 0.0f) {
            for (int c = 0; c < 3; ++c) l[c] = light.position[c] / light.position[3] - p[c];
        } else {
            for (int c = 0; c < 3; ++c) l[c] = light.position[c];
        }
        const float length = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
        if (length > 0.0f)
            for (float& v : l) v /= length;
        float n_dot_l = n[0] * l[0] + n[1] * l[1] + n[2] * l[2];
        if (n_dot_l < 0.0f) n_dot_l = 0.0f;
        float specular = 0.0f;
        if (n_dot_l > 0.0f) {
            // Half vector between the light and the viewer, who looks down -z from infinity.
            float h[3] = {l[0], l[1], l[2] + 1.0f};
            const float h_length = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
            float n_dot_h = h_length > 0.0f ? (n[0] * h[0] + n[1] * h[1] + n[2] * h[2]) / h_length : 0.0f;
            if (n_dot_h < 0.0f) n_dot_h = 0.0f;
            specular = std::pow(n_dot_h, mat.shininess);
        }
        for (int c = 0; c < 3; ++c)
            colour[c] += mat.ambient[c] * light.ambient[c] + n_dot_l * mat.diffuse[c] * light.diffuse[c] +
                         specular * mat.specular[c] * light.specular[c];
    }
    for (int c = 0; c < 3; ++c) out[c] = clamp01(colour[c]);
    out[3] = clamp01(mat.diffuse[3]);
}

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
FragmentState fragment;
bool uniforms_stale = true;

// One program per combination of texturing, alpha test and fog mode, built when first needed: the features
// are compiled in rather than chosen by uniforms, so a software rasteriser runs no dead branches, and only
// the alpha-tested program discards fragments (which would cost every other draw its early depth test).
struct Program {
    GLuint name = 0;
    bool built = false;
    GLint alpha_function, alpha_reference, fog_params, fog_colour, sampler;
};

const int alpha_variants = 2;  // alpha test off, on
const int fog_variants = 4;    // FogMode
Program programs[2][alpha_variants][fog_variants];
Program* current_program = nullptr;  // the program in use on the context

// Attribute locations, bound before linking.
enum Attribute : GLuint { ATTRIBUTE_POSITION = 0, ATTRIBUTE_COLOUR = 1, ATTRIBUTE_TEXCOORD = 2, ATTRIBUTE_FOG = 3 };

const char* const vertex_shader = R"(
attribute vec4 a_position;
attribute vec4 a_colour;
attribute vec2 a_texcoord;
attribute float a_fog_distance;
varying vec4 v_colour;
varying vec2 v_texcoord;
varying float v_fog_distance;
void main() {
    gl_Position = a_position;
    v_colour = a_colour;
    v_texcoord = a_texcoord;
    v_fog_distance = a_fog_distance;
}
)";

// Compiled with TEXTURING (0, 1), ALPHA_TEST (0, 1) and FOG_MODE (a FogMode) defined in front.
// u_alpha_function: 0 never, 1 less, 2 equal, 3 lequal, 4 greater, 5 notequal, 6 gequal, 7 always.
// u_fog_params: start, end, density.
const char* const fragment_shader = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D u_texture;
uniform int u_alpha_function;
uniform float u_alpha_reference;
uniform vec3 u_fog_params;
uniform vec3 u_fog_colour;
varying vec4 v_colour;
varying vec2 v_texcoord;
varying float v_fog_distance;
void main() {
    vec4 c = v_colour;
#if TEXTURING
    c *= texture2D(u_texture, v_texcoord);
#endif
#if ALPHA_TEST
    float a = c.a, r = u_alpha_reference;
    bool pass = u_alpha_function == 7 || (u_alpha_function == 1 && a < r) || (u_alpha_function == 2 && a == r) ||
                (u_alpha_function == 3 && a <= r) || (u_alpha_function == 4 && a > r) ||
                (u_alpha_function == 5 && a != r) || (u_alpha_function == 6 && a >= r);
    if (!pass) discard;
#endif
#if FOG_MODE == 1
    float f = (u_fog_params.y - v_fog_distance) / (u_fog_params.y - u_fog_params.x);
#elif FOG_MODE == 2
    float f = exp(-u_fog_params.z * v_fog_distance);
#elif FOG_MODE == 3
    float f = exp(-(u_fog_params.z * v_fog_distance) * (u_fog_params.z * v_fog_distance));
#endif
#if FOG_MODE != 0
    c.rgb = mix(u_fog_colour, c.rgb, clamp(f, 0.0, 1.0));
#endif
    gl_FragColor = c;
}
)";

GLuint compile(GLenum type, const char* header, const char* source) {
    GLuint shader = es2.CreateShader(type);
    const char* parts[2] = {header, source};
    es2.ShaderSource(shader, 2, parts, nullptr);
    es2.CompileShader(shader);
    GLint ok = 0;
    es2.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = "";
        es2.GetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "fixed_gl: a shader does not compile: %s\n", log);
        return 0;
    }
    return shader;
}

GLuint vertex_shader_name = 0;

bool build_program(Program& program, int texturing, int alpha_test, int fog_mode) {
    char header[96];
    std::snprintf(header, sizeof header, "#define TEXTURING %d\n#define ALPHA_TEST %d\n#define FOG_MODE %d\n", texturing,
                  alpha_test, fog_mode);
    if (!vertex_shader_name) vertex_shader_name = compile(GL_VERTEX_SHADER, "", vertex_shader);
    GLuint fs = compile(GL_FRAGMENT_SHADER, header, fragment_shader);
    if (!vertex_shader_name || !fs) return false;
    program.name = es2.CreateProgram();
    es2.AttachShader(program.name, vertex_shader_name);
    es2.AttachShader(program.name, fs);
    es2.BindAttribLocation(program.name, ATTRIBUTE_POSITION, "a_position");
    es2.BindAttribLocation(program.name, ATTRIBUTE_COLOUR, "a_colour");
    es2.BindAttribLocation(program.name, ATTRIBUTE_TEXCOORD, "a_texcoord");
    es2.BindAttribLocation(program.name, ATTRIBUTE_FOG, "a_fog_distance");
    es2.LinkProgram(program.name);
    GLint ok = 0;
    es2.GetProgramiv(program.name, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = "";
        es2.GetProgramInfoLog(program.name, sizeof log, nullptr, log);
        std::fprintf(stderr, "fixed_gl: the program does not link: %s\n", log);
        return false;
    }
    program.alpha_function = es2.GetUniformLocation(program.name, "u_alpha_function");
    program.alpha_reference = es2.GetUniformLocation(program.name, "u_alpha_reference");
    program.fog_params = es2.GetUniformLocation(program.name, "u_fog_params");
    program.fog_colour = es2.GetUniformLocation(program.name, "u_fog_colour");
    program.sampler = es2.GetUniformLocation(program.name, "u_texture");
    program.built = true;
    return true;
}

int fog_variant() {
    if (!fragment.fog) return FOG_OFF;
    return fragment.fog_mode == GL_LINEAR ? FOG_LINEAR : fragment.fog_mode == GL_EXP2 ? FOG_EXP2 : FOG_EXP;
}

// Puts the program for the current fragment state in use, with its uniforms; false when it cannot be built.
bool use_program() {
    const int texturing = fragment.texturing ? 1 : 0;
    const int alpha_test = fragment.alpha_test && fragment.alpha_function != ALPHA_ALWAYS ? 1 : 0;
    const int fog = fog_variant();
    Program& program = programs[texturing][alpha_test][fog];
    if (!program.built && !build_program(program, texturing, alpha_test, fog)) return false;
    if (&program != current_program) {
        es2.UseProgram(program.name);
        current_program = &program;
        uniforms_stale = true;
    }
    if (uniforms_stale) {
        es2.Uniform1i(program.alpha_function, fragment.alpha_function);
        es2.Uniform1f(program.alpha_reference, fragment.alpha_reference);
        es2.Uniform3f(program.fog_params, fragment.fog_start, fragment.fog_end, fragment.fog_density);
        es2.Uniform3f(program.fog_colour, fragment.fog_colour[0], fragment.fog_colour[1], fragment.fog_colour[2]);
        es2.Uniform1i(program.sampler, 0);
        uniforms_stale = false;
    }
    return true;
}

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

std::vector<Vertex> batch_vertices;
std::vector<uint16_t> batch_indices;
GLuint vertex_buffer = 0, index_buffer = 0;
int64_t draw_calls = 0;

// Face culling as set on the context, mirrored so that culled and off-screen primitives never reach the batch.
bool cull_face = false;
GLenum cull_mode = GL_BACK;
GLenum front_face = GL_CCW;

// The primitive being specified between glBegin and glEnd.
bool inside_begin_end = false;
GLenum primitive = GL_TRIANGLES;
std::vector<Vertex> pending;

void flush_batch() {
    if (!started || batch_indices.empty()) return;
    if (!use_program()) {
        batch_vertices.clear();
        batch_indices.clear();
        return;
    }
    es2.BindBuffer(GL_ARRAY_BUFFER, vertex_buffer);
    es2.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr_es>(batch_vertices.size() * sizeof(Vertex)),
                   batch_vertices.data(), GL_STREAM_DRAW);
    es2.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer);
    es2.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr_es>(batch_indices.size() * sizeof(uint16_t)),
                   batch_indices.data(), GL_STREAM_DRAW);
    const GLsizei stride = sizeof(Vertex);
    es2.VertexAttribPointer(ATTRIBUTE_POSITION, 4, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(offsetof(Vertex, clip)));
    es2.VertexAttribPointer(ATTRIBUTE_COLOUR, 4, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(offsetof(Vertex, colour)));
    es2.VertexAttribPointer(ATTRIBUTE_TEXCOORD, 2, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(offsetof(Vertex, texcoord)));
    es2.VertexAttribPointer(ATTRIBUTE_FOG, 1, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(offsetof(Vertex, fog_distance)));
    es2.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(batch_indices.size()), GL_UNSIGNED_SHORT, nullptr);
    ++draw_calls;
    batch_vertices.clear();
    batch_indices.clear();
}

// True when the polygon (a triangle or a planar quad, in clip coordinates) draws no fragment: all its vertices
// lie outside one clip plane, or culling removes it by its winding. A polygon crossing w = 0 is left to the GPU.
bool invisible(const Vertex* v, size_t count) {
    for (int axis = 0; axis < 3; ++axis) {
        bool all_below = true, all_above = true;
        for (size_t i = 0; i < count; ++i) {
            all_below = all_below && v[i].clip[axis] < -v[i].clip[3];
            all_above = all_above && v[i].clip[axis] > v[i].clip[3];
        }
        if (all_below || all_above) return true;
    }
    if (!cull_face) return false;
    if (cull_mode == GL_FRONT_AND_BACK) return true;
    double area = 0.0;  // twice the signed area in normalised device coordinates, positive counter-clockwise
    for (size_t i = 0; i < count; ++i) {
        const Vertex& a = v[i];
        const Vertex& b = v[(i + 1) % count];
        if (a.clip[3] <= 0.0f) return false;
        area += static_cast<double>(a.clip[0]) / a.clip[3] * (static_cast<double>(b.clip[1]) / b.clip[3]) -
                static_cast<double>(b.clip[0]) / b.clip[3] * (static_cast<double>(a.clip[1]) / a.clip[3]);
    }
    if (area == 0.0) return false;
    const bool front = (area > 0.0) == (front_face == GL_CCW);
    return cull_mode == GL_BACK ? !front : front;
}

// Appends count vertices and the triangles given as index triples into them.
void emit(const Vertex* vertices, size_t count, const uint16_t* triangles, size_t triangle_indices) {
    if (count > batch_vertex_limit) return;
    if (batch_vertices.size() + count > batch_vertex_limit) flush_batch();
    const size_t base = batch_vertices.size();
    batch_vertices.insert(batch_vertices.end(), vertices, vertices + count);
    for (size_t i = 0; i < triangle_indices; ++i) batch_indices.push_back(static_cast<uint16_t>(base + triangles[i]));
}

// Flat shading takes the colour of the primitive's last vertex, OpenGL's provoking vertex.
void apply_shade_model(Vertex* vertices, size_t count) {
    if (shade_model != GL_FLAT || count == 0) return;
    for (size_t i = 0; i + 1 < count; ++i) std::memcpy(vertices[i].colour, vertices[count - 1].colour, sizeof(float) * 4);
}

void emit_pending_fan() {
    const size_t count = pending.size();
    if (count < 3 || count > batch_vertex_limit) return;
    std::vector<uint16_t> triangles;
    for (size_t i = 1; i + 1 < count; ++i) {
        triangles.push_back(0);
        triangles.push_back(static_cast<uint16_t>(i));
        triangles.push_back(static_cast<uint16_t>(i + 1));
    }
    emit(pending.data(), count, triangles.data(), triangles.size());
}

void emit_pending_strip() {
    const size_t count = pending.size();
    if (count < 3 || count > batch_vertex_limit) return;
    std::vector<uint16_t> triangles;
    for (size_t i = 0; i + 2 < count; ++i) {
        // Every other triangle is turned so that all keep the strip's winding.
        const bool odd = (i & 1) != 0;
        triangles.push_back(static_cast<uint16_t>(odd ? i + 1 : i));
        triangles.push_back(static_cast<uint16_t>(odd ? i : i + 1));
        triangles.push_back(static_cast<uint16_t>(i + 2));
    }
    emit(pending.data(), count, triangles.data(), triangles.size());
}

void vertex(float x, float y, float z) {
    const float* mv = modelview_stack.top().m;
    const float* pr = projection_stack.top().m;
    float eye[4];
    for (int r = 0; r < 4; ++r) eye[r] = mv[r] * x + mv[4 + r] * y + mv[8 + r] * z + mv[12 + r];
    Vertex v;
    for (int r = 0; r < 4; ++r) v.clip[r] = pr[r] * eye[0] + pr[4 + r] * eye[1] + pr[8 + r] * eye[2] + pr[12 + r] * eye[3];
    const float w = eye[3] != 0.0f ? eye[3] : 1.0f;
    const float p[3] = {eye[0] / w, eye[1] / w, eye[2] / w};
    v.fog_distance = std::fabs(p[2]);
    if (lighting) {
        if (normal_matrix_stale) update_normal_matrix();
        float n[3];
        for (int r = 0; r < 3; ++r)
            n[r] = normal_matrix[r * 3] * current_normal[0] + normal_matrix[r * 3 + 1] * current_normal[1] +
                   normal_matrix[r * 3 + 2] * current_normal[2];
        if (normalize) {
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (length > 0.0f)
                for (float& c : n) c /= length;
        }
        light_vertex(p, n, v.colour);
    } else {
        std::memcpy(v.colour, current_colour, sizeof v.colour);
    }
    const float* tm = texture_stack.top().m;
    const float s = current_texcoord[0], t = current_texcoord[1];
    v.texcoord[0] = tm[0] * s + tm[4] * t + tm[12];
    v.texcoord[1] = tm[1] * s + tm[5] * t + tm[13];
    pending.push_back(v);
    if (primitive == GL_QUADS && pending.size() == 4) {
        apply_shade_model(pending.data(), 4);
        // Split along the diagonal from the first to the last vertex, as Mesa's rasterisers do.
        static const uint16_t quad[6] = {0, 1, 3, 1, 2, 3};
        if (!invisible(pending.data(), 4)) emit(pending.data(), 4, quad, 6);
        pending.clear();
    } else if (primitive == GL_TRIANGLES && pending.size() == 3) {
        apply_shade_model(pending.data(), 3);
        static const uint16_t triangle[3] = {0, 1, 2};
        if (!invisible(pending.data(), 3)) emit(pending.data(), 3, triangle, 3);
        pending.clear();
    }
}

GLenum first_error = GL_NO_ERROR;

bool valid_light(GLenum light) { return light >= GL_LIGHT0 && light < GL_LIGHT0 + light_count; }

// Enables or disables a capability; false for one the layer does not know.
bool set_capability(GLenum cap, bool on) {
    if (valid_light(cap)) {
        lights[cap - GL_LIGHT0].enabled = on;
        return true;
    }
    switch (cap) {
        case GL_LIGHTING: lighting = on; return true;
        case GL_NORMALIZE: normalize = on; return true;
        case GL_TEXTURE_2D:
        case GL_ALPHA_TEST:
        case GL_FOG: {
            bool& flag = cap == GL_TEXTURE_2D ? fragment.texturing : cap == GL_ALPHA_TEST ? fragment.alpha_test : fragment.fog;
            if (flag != on) {
                flush_batch();
                flag = on;
                uniforms_stale = true;
            }
            return true;
        }
        case GL_BLEND:
        case GL_DEPTH_TEST:
        case GL_CULL_FACE:
            flush_batch();
            if (cap == GL_CULL_FACE) cull_face = on;
            if (on)
                es2.Enable(cap);
            else
                es2.Disable(cap);
            return true;
        default: return false;
    }
}

}  // namespace

void set_error(GLenum error) {
    if (first_error == GL_NO_ERROR) first_error = error;
}

void multiply_current(const float* m) {
    Matrix b;
    std::memcpy(b.m, m, sizeof b.m);
    Matrix& top = current_stack().top();
    top = multiply(top, b);
    current_matrix_changed();
}

void flush() { flush_batch(); }

namespace {

// Copies the material colour or shininess named by pname from params into mat.
bool set_material(Material& mat, GLenum pname, const GLfloat* params) {
    switch (pname) {
        case GL_AMBIENT: std::memcpy(mat.ambient, params, sizeof mat.ambient); return true;
        case GL_DIFFUSE: std::memcpy(mat.diffuse, params, sizeof mat.diffuse); return true;
        case GL_AMBIENT_AND_DIFFUSE:
            std::memcpy(mat.ambient, params, sizeof mat.ambient);
            std::memcpy(mat.diffuse, params, sizeof mat.diffuse);
            return true;
        case GL_SPECULAR: std::memcpy(mat.specular, params, sizeof mat.specular); return true;
        case GL_EMISSION: std::memcpy(mat.emission, params, sizeof mat.emission); return true;
        case GL_SHININESS:
            if (params[0] < 0.0f || params[0] > 128.0f) return false;
            mat.shininess = params[0];
            return true;
        default: return false;
    }
}

}  // namespace

GLenum take_error() {
    GLenum e = first_error;
    first_error = GL_NO_ERROR;
    return e;
}

bool start(FixedGlLoader load) {
    started = false;
#define FIXED_GL_LOAD(ret, name, args)                                                            \
    es2.name = reinterpret_cast<decltype(es2.name)>(load("gl" #name));                            \
    if (!es2.name) {                                                                              \
        std::fprintf(stderr, "fixed_gl: the GLES 2 function gl" #name " is not available\n");     \
        return false;                                                                             \
    }
    FIXED_GL_ES2_FUNCTIONS(FIXED_GL_LOAD)
#undef FIXED_GL_LOAD
    // Programs and shaders of an earlier context are not this context's.
    for (auto& by_alpha : programs)
        for (auto& by_fog : by_alpha)
            for (Program& program : by_fog) program = Program{};
    vertex_shader_name = 0;
    current_program = nullptr;
    // The program the intro's scene uses most, built now so that a context without GLSL is found at start.
    fragment = FragmentState{};
    fragment.fog = true;
    fragment.fog_mode = GL_LINEAR;
    if (!use_program()) return false;
    es2.GenBuffers(1, &vertex_buffer);
    es2.GenBuffers(1, &index_buffer);
    es2.EnableVertexAttribArray(ATTRIBUTE_POSITION);
    es2.EnableVertexAttribArray(ATTRIBUTE_COLOUR);
    es2.EnableVertexAttribArray(ATTRIBUTE_TEXCOORD);
    es2.EnableVertexAttribArray(ATTRIBUTE_FOG);
    es2.ActiveTexture(GL_TEXTURE0);
    // Back to OpenGL's initial state, in case the layer is started again on a fresh context.
    modelview_stack = MatrixStack{};
    projection_stack = MatrixStack{};
    texture_stack = MatrixStack{};
    matrix_mode = GL_MODELVIEW;
    normal_matrix_stale = true;
    start_lights();
    front_material = Material{};
    back_material = Material{};
    lighting = normalize = false;
    current_normal[0] = current_normal[1] = 0.0f;
    current_normal[2] = 1.0f;
    current_texcoord[0] = current_texcoord[1] = 0.0f;
    shade_model = GL_SMOOTH;
    fragment = FragmentState{};
    uniforms_stale = true;
    batch_vertices.clear();
    batch_indices.clear();
    pending.clear();
    inside_begin_end = false;
    cull_face = false;
    cull_mode = GL_BACK;
    front_face = GL_CCW;
    first_error = GL_NO_ERROR;
    draw_calls = 0;
    started = true;
    return true;
}

int64_t draws() { return draw_calls; }

// ---------------------------------------------------------------------------------------------------------
// OpenGL 1.1 entry points.

extern "C" {

void GLAPIENTRY glMatrixMode(GLenum mode) {
    if (mode != GL_MODELVIEW && mode != GL_PROJECTION && mode != GL_TEXTURE) return set_error(GL_INVALID_ENUM);
    matrix_mode = mode;
}

void GLAPIENTRY glLoadIdentity() {
    current_stack().top() = identity;
    current_matrix_changed();
}

void GLAPIENTRY glLoadMatrixf(const GLfloat* m) {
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
    if (stack.entries.size() >= stack_depth) return set_error(GL_STACK_OVERFLOW);
    stack.entries.push_back(stack.top());
}

void GLAPIENTRY glPopMatrix() {
    MatrixStack& stack = current_stack();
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
    if (length == 0.0) return;
    x /= length;
    y /= length;
    z /= length;
    const double radians = angle * pi / 180.0;
    const double s = std::sin(radians), c = std::cos(radians), k = 1.0 - c;
    const double r[16] = {x * x * k + c,     y * x * k + z * s, x * z * k - y * s, 0,
                          x * y * k - z * s, y * y * k + c,     y * z * k + x * s, 0,
                          x * z * k + y * s, y * z * k - x * s, z * z * k + c,     0,
                          0,                 0,                 0,                 1};
    glMultMatrixd(r);
}

void GLAPIENTRY glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) { glRotated(angle, x, y, z); }

void GLAPIENTRY glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    if (!started) return;
    flush_batch();
    es2.Viewport(x, y, width, height);
}

void GLAPIENTRY glShadeModel(GLenum mode) {
    if (mode != GL_SMOOTH && mode != GL_FLAT) return set_error(GL_INVALID_ENUM);
    shade_model = mode;
}

void GLAPIENTRY glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
    if (started) es2.ClearColor(r, g, b, a);
}

void GLAPIENTRY glClearDepth(GLclampd depth) {
    if (started) es2.ClearDepthf(static_cast<float>(depth));
}

void GLAPIENTRY glClear(GLbitfield mask) {
    if (!started) return;
    flush_batch();
    es2.Clear(mask & (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
}

void GLAPIENTRY glEnable(GLenum cap) {
    if (started && !set_capability(cap, true)) set_error(GL_INVALID_ENUM);
}

void GLAPIENTRY glDisable(GLenum cap) {
    if (started && !set_capability(cap, false)) set_error(GL_INVALID_ENUM);
}

void GLAPIENTRY glDepthFunc(GLenum func) {
    if (!started) return;
    flush_batch();
    es2.DepthFunc(func);
}

void GLAPIENTRY glBlendFunc(GLenum source, GLenum destination) {
    if (!started) return;
    flush_batch();
    es2.BlendFunc(source, destination);
}

void GLAPIENTRY glCullFace(GLenum mode) {
    if (!started) return;
    if (mode != GL_FRONT && mode != GL_BACK && mode != GL_FRONT_AND_BACK) return set_error(GL_INVALID_ENUM);
    flush_batch();
    cull_mode = mode;
    es2.CullFace(mode);
}

void GLAPIENTRY glFrontFace(GLenum mode) {
    if (!started) return;
    if (mode != GL_CW && mode != GL_CCW) return set_error(GL_INVALID_ENUM);
    flush_batch();
    front_face = mode;
    es2.FrontFace(mode);
}

// Only hints about quality; the layer always interpolates with perspective correction.
void GLAPIENTRY glHint(GLenum target, GLenum mode) {}

void GLAPIENTRY glLineWidth(GLfloat width) {
    if (started) es2.LineWidth(width);
}

void GLAPIENTRY glAlphaFunc(GLenum func, GLclampf ref) {
    if (func < GL_NEVER || func > GL_ALWAYS) return set_error(GL_INVALID_ENUM);
    const int function = static_cast<int>(func - GL_NEVER);
    const float reference = clamp01(ref);
    if (function == fragment.alpha_function && reference == fragment.alpha_reference) return;
    flush_batch();
    fragment.alpha_function = function;
    fragment.alpha_reference = reference;
    uniforms_stale = true;
}

void GLAPIENTRY glFogf(GLenum pname, GLfloat param) {
    flush_batch();
    uniforms_stale = true;
    switch (pname) {
        case GL_FOG_START: fragment.fog_start = param; break;
        case GL_FOG_END: fragment.fog_end = param; break;
        case GL_FOG_DENSITY:
            if (param < 0.0f) return set_error(GL_INVALID_VALUE);
            fragment.fog_density = param;
            break;
        case GL_FOG_MODE: {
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
    if (pname != GL_FOG_COLOR) return glFogf(pname, params[0]);
    flush_batch();
    for (int c = 0; c < 4; ++c) fragment.fog_colour[c] = clamp01(params[c]);
    uniforms_stale = true;
}

void GLAPIENTRY glLightfv(GLenum light, GLenum pname, const GLfloat* params) {
    if (!valid_light(light)) return set_error(GL_INVALID_ENUM);
    Light& l = lights[light - GL_LIGHT0];
    switch (pname) {
        case GL_AMBIENT: std::memcpy(l.ambient, params, sizeof l.ambient); break;
        case GL_DIFFUSE: std::memcpy(l.diffuse, params, sizeof l.diffuse); break;
        case GL_SPECULAR: std::memcpy(l.specular, params, sizeof l.specular); break;
        case GL_POSITION: {
            // Kept in eye coordinates: transformed by the modelview matrix current now.
            const float* m = modelview_stack.top().m;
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
    if (face != GL_BACK) ok = set_material(front_material, pname, params);
    if (face != GL_FRONT) ok = set_material(back_material, pname, params) && ok;
    if (!ok) set_error(pname == GL_SHININESS ? GL_INVALID_VALUE : GL_INVALID_ENUM);
}

void GLAPIENTRY glMaterialf(GLenum face, GLenum pname, GLfloat param) {
    if (pname != GL_SHININESS) return set_error(GL_INVALID_ENUM);
    glMaterialfv(face, pname, &param);
}

void GLAPIENTRY glBegin(GLenum mode) {
    if (inside_begin_end) return set_error(GL_INVALID_OPERATION);
    if (mode != GL_TRIANGLES && mode != GL_QUADS && mode != GL_TRIANGLE_FAN && mode != GL_POLYGON &&
        mode != GL_TRIANGLE_STRIP)
        return set_error(GL_INVALID_ENUM);
    inside_begin_end = true;
    primitive = mode;
    pending.clear();
}

void GLAPIENTRY glEnd() {
    if (!inside_begin_end) return set_error(GL_INVALID_OPERATION);
    inside_begin_end = false;
    if (primitive == GL_TRIANGLE_FAN || primitive == GL_POLYGON) {
        apply_shade_model(pending.data(), pending.size());
        emit_pending_fan();
    } else if (primitive == GL_TRIANGLE_STRIP) {
        emit_pending_strip();
    }
    // Vertices left over from an incomplete quad or triangle are dropped, as OpenGL drops them.
    pending.clear();
}

void GLAPIENTRY glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    if (inside_begin_end) vertex(x, y, z);
}

void GLAPIENTRY glVertex2f(GLfloat x, GLfloat y) { glVertex3f(x, y, 0.0f); }

void GLAPIENTRY glNormal3f(GLfloat x, GLfloat y, GLfloat z) {
    current_normal[0] = x;
    current_normal[1] = y;
    current_normal[2] = z;
}

void GLAPIENTRY glTexCoord2f(GLfloat s, GLfloat t) {
    current_texcoord[0] = s;
    current_texcoord[1] = t;
}

void GLAPIENTRY glGenTextures(GLsizei n, GLuint* textures) {
    if (started) es2.GenTextures(n, textures);
}

void GLAPIENTRY glBindTexture(GLenum target, GLuint texture) {
    if (!started) return;
    flush_batch();
    es2.BindTexture(target, texture);
}

void GLAPIENTRY glTexParameteri(GLenum target, GLenum pname, GLint param) {
    if (!started) return;
    flush_batch();
    es2.TexParameteri(target, pname, param);
}

void GLAPIENTRY glPixelStorei(GLenum pname, GLint param) {
    if (started) es2.PixelStorei(pname, param);
}

void GLAPIENTRY glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                             GLvoid* pixels) {
    if (!started) return;
    flush_batch();
    es2.ReadPixels(x, y, width, height, format, type, pixels);
}

void GLAPIENTRY glFlush() {
    if (!started) return;
    flush_batch();
    es2.Flush();
}

void GLAPIENTRY glFinish() {
    if (!started) return;
    flush_batch();
    es2.Finish();
}

GLenum GLAPIENTRY glGetError() { return take_error(); }

}  // extern "C"

}  // namespace fixed_gl

bool fixed_gl_start(FixedGlLoader load) { return fixed_gl::start(load); }
void fixed_gl_flush() { fixed_gl::flush(); }
int64_t fixed_gl_draw_calls() { return fixed_gl::draws(); }
const FixedGlEs2& fixed_gl_es2() { return fixed_gl::es2; }
