// The fixed-function layer's shader programs: the shaders' source, one program for each combination of
// per-fragment features, and putting in use the one the fragment state needs, with its uniforms.
// SPDX-License-Identifier: Zlib
#include <cstdio>

#include "fixed_gl/internal.h"

namespace fixed_gl {

namespace {

// Positions pass through untransformed, so a_position must already be in clip coordinates. This
// one shader is linked with every fragment variant, so its varyings must keep the names and types
// the fragment shader declares.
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

// Returns 0 on failure, a name GL never gives to a real shader, so callers need only test for
// zero.
GLuint compile(GLenum type, const char* header, const char* source) {
    const FixedGlEs2& es2 = context.es2;
    GLuint shader = es2.CreateShader(type);
    // GL joins the two strings in order, so the header's defines come before the #if lines that
    // read them. The null lengths below mean both strings are zero-terminated.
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

bool build_program(Program& program, int texturing, int alpha_test, int fog_mode) {
    const FixedGlEs2& es2 = context.es2;
    // With one-digit values the text takes 60 characters and its terminator; a longer header needs
    // a larger buffer.
    char header[96];
    std::snprintf(header, sizeof header, "#define TEXTURING %d\n#define ALPHA_TEST %d\n#define FOG_MODE %d\n",
                  texturing, alpha_test, fog_mode);
    // Compiled on first need and kept in the context, as it has no variants.
    if (!context.vertex_shader_name) context.vertex_shader_name = compile(GL_VERTEX_SHADER, "", vertex_shader);
    GLuint fs = compile(GL_FRAGMENT_SHADER, header, fragment_shader);
    if (!context.vertex_shader_name || !fs) return false;
    program.name = es2.CreateProgram();
    es2.AttachShader(program.name, context.vertex_shader_name);
    es2.AttachShader(program.name, fs);
    // Bindings take effect at linking, so they must come before LinkProgram. Fixed indices let the
    // same vertex attribute setup serve every variant.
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
    // A uniform that a variant does not use may get location -1, as u_texture can without
    // TEXTURING. GL ignores writes to -1, so use_program sets all five without checking the
    // variant.
    program.alpha_function = es2.GetUniformLocation(program.name, "u_alpha_function");
    program.alpha_reference = es2.GetUniformLocation(program.name, "u_alpha_reference");
    program.fog_params = es2.GetUniformLocation(program.name, "u_fog_params");
    program.fog_colour = es2.GetUniformLocation(program.name, "u_fog_colour");
    program.sampler = es2.GetUniformLocation(program.name, "u_texture");
    program.built = true;
    return true;
}

// The result is both the FOG_MODE define and an index into context.programs, so the enum must
// agree with the shader: 1 linear, 2 exponential, 3 exponential squared.
int fog_variant() {
    const FragmentState& fragment = context.fragment;
    if (!fragment.fog) return FOG_OFF;
    // Any mode other than GL_LINEAR and GL_EXP2 falls to FOG_EXP.
    return fragment.fog_mode == GL_LINEAR ? FOG_LINEAR : fragment.fog_mode == GL_EXP2 ? FOG_EXP2 : FOG_EXP;
}

}  // namespace

// Puts the program for the current fragment state in use, with its uniforms; false when it cannot be built.
bool use_program() {
    const FixedGlEs2& es2 = context.es2;
    const FragmentState& fragment = context.fragment;
    const int texturing = fragment.texturing ? 1 : 0;
    // A test that always passes discards nothing, so it shares the variant without the test:
    // texturing on, ALPHA_ALWAYS and no fog select programs[1][0][FOG_OFF].
    const int alpha_test = fragment.alpha_test && fragment.alpha_function != ALPHA_ALWAYS ? 1 : 0;
    const int fog = fog_variant();
    // Must stay a reference: the build fills the cached entry, and its address tells below whether
    // it is already in use.
    Program& program = context.programs[texturing][alpha_test][fog];
    if (!program.built && !build_program(program, texturing, alpha_test, fog)) return false;
    if (&program != context.current_program) {
        es2.UseProgram(program.name);
        context.current_program = &program;
        // Uniform values belong to each program, so this one may still hold those of an earlier
        // state.
        context.uniforms_stale = true;
    }
    // Uniform calls act on the program in use, so this follows UseProgram. Code that changes a
    // value sent here must set uniforms_stale, or drawing goes on with the old one.
    if (context.uniforms_stale) {
        es2.Uniform1i(program.alpha_function, fragment.alpha_function);
        es2.Uniform1f(program.alpha_reference, fragment.alpha_reference);
        // For linear fog, start 10, end 50 and distance 20 give f = 30 / 40 = 0.75: three quarters
        // fragment colour, one quarter fog.
        es2.Uniform3f(program.fog_params, fragment.fog_start, fragment.fog_end, fragment.fog_density);
        es2.Uniform3f(program.fog_colour, fragment.fog_colour[0], fragment.fog_colour[1], fragment.fog_colour[2]);
        // A sampler takes a texture unit, not a texture name, so the texture must be bound to unit
        // 0.
        es2.Uniform1i(program.sampler, 0);
        context.uniforms_stale = false;
    }
    return true;
}

}  // namespace fixed_gl
