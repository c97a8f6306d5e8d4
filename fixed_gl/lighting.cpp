// The fixed-function layer's lighting and materials: OpenGL 1.1's per-vertex lighting equation.
// SPDX-License-Identifier: Zlib
#include <cmath>
#include <cstring>

#include "fixed_gl/internal.h"

namespace fixed_gl {

namespace {

// Added once per vertex, whether or not a light is enabled: a material ambient of 0.2 yields 0.2 *
// 0.2 = 0.04 per channel.
const float light_model_ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};

}  // namespace

// OpenGL 1.1's lighting equation with an infinite viewer, no attenuation and no spot lights (their defaults).
void light_vertex(const float* p, const float* n, float* out) {
    const Material& mat = context.front_material;
    float colour[3];
    for (int c = 0; c < 3; ++c) colour[c] = mat.emission[c] + mat.ambient[c] * light_model_ambient[c];
    for (const Light& light : context.lights) {
        if (!light.enabled) continue;
        float l[3];
        // A nonzero w makes a positional light, so the direction runs from the vertex to position
        // / w; with w = 0, xyz is already the direction and p plays no part.
        if (light.position[3] != 0.0f) {
            for (int c = 0; c < 3; ++c) l[c] = light.position[c] / light.position[3] - p[c];
        } else {
            for (int c = 0; c < 3; ++c) l[c] = light.position[c];
        }
        const float length = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
        // A light exactly at the vertex leaves l zero, so it adds only its ambient term.
        if (length > 0.0f)
            for (float& v : l) v /= length;
        float n_dot_l = n[0] * l[0] + n[1] * l[1] + n[2] * l[2];
        if (n_dot_l < 0.0f) n_dot_l = 0.0f;
        float specular = 0.0f;
        // Without this test a surface facing away would still shine at shininess 0, since pow(0,
        // 0) is 1.
        if (n_dot_l > 0.0f) {
            // Half vector between the light and the viewer, who looks down -z from infinity.
            float h[3] = {l[0], l[1], l[2] + 1.0f};
            const float h_length = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
            // h is zero when the light points straight along -z, hence the guard against dividing
            // by zero.
            float n_dot_h = h_length > 0.0f ? (n[0] * h[0] + n[1] * h[1] + n[2] * h[2]) / h_length : 0.0f;
            if (n_dot_h < 0.0f) n_dot_h = 0.0f;
            specular = std::pow(n_dot_h, mat.shininess);
        }
        for (int c = 0; c < 3; ++c)
            colour[c] += mat.ambient[c] * light.ambient[c] + n_dot_l * mat.diffuse[c] * light.diffuse[c] +
                         specular * mat.specular[c] * light.specular[c];
    }
    // Clamped only after the sum, so two lights giving 0.7 each saturate at 1.
    for (int c = 0; c < 3; ++c) out[c] = clamp01(colour[c]);
    // Alpha comes from the diffuse material alone; lights never change it.
    out[3] = clamp01(mat.diffuse[3]);
}

// Colour names copy a whole RGBA array from params, GL_SHININESS reads just params[0], and a
// refused call leaves mat unchanged.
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

// Callers subtract GL_LIGHT0 to index the lights, so both bounds matter.
bool valid_light(GLenum light) { return light >= GL_LIGHT0 && light < GL_LIGHT0 + light_count; }

}  // namespace fixed_gl
