// The GLU calls of the fixed-function layer: perspective and look-at matrices, and mipmapped textures.
// SPDX-License-Identifier: Zlib
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "fixed_gl/internal.h"

namespace fixed_gl {
namespace {

const double pi = 3.14159265358979323846;
const int rgba_bytes = 4;
const GLint rgba_components = 4;  // an internal format given as its number of components, as OpenGL 1.0 did

bool power_of_two(GLint v) { return v > 0 && (v & (v - 1)) == 0; }

// The next mipmap level of an RGBA image: each texel the rounded mean of the 2 x 2 texels under it, or of the
// 2 x 1 once one side is down to 1.
std::vector<uint8_t> halve(const std::vector<uint8_t>& image, int width, int height, int* new_width, int* new_height) {
    const int dx = width > 1 ? 1 : 0;
    const int dy = height > 1 ? 1 : 0;
    const int w = width > 1 ? width / 2 : 1;
    const int h = height > 1 ? height / 2 : 1;
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * rgba_bytes);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < rgba_bytes; ++c) {
                const int sx = x * (1 + dx), sy = y * (1 + dy);
                auto at = [&](int ox, int oy) {
                    return image[(static_cast<size_t>(sy + oy) * width + (sx + ox)) * rgba_bytes + c];
                };
                const int value =
                    dx && dy ? (at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4 : (at(0, 0) + at(dx, dy) + 1) / 2;
                out[(static_cast<size_t>(y) * w + x) * rgba_bytes + c] = static_cast<uint8_t>(value);
            }
    *new_width = w;
    *new_height = h;
    return out;
}

}  // namespace
}  // namespace fixed_gl

extern "C" {

void GLAPIENTRY gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble z_near, GLdouble z_far) {
    const double radians = fovy / 2.0 * fixed_gl::pi / 180.0;
    const double depth = z_far - z_near;
    const double sine = std::sin(radians);
    if (depth == 0.0 || sine == 0.0 || aspect == 0.0) return;
    const double cotangent = std::cos(radians) / sine;
    const double m[16] = {cotangent / aspect,
                          0,
                          0,
                          0,
                          0,
                          cotangent,
                          0,
                          0,
                          0,
                          0,
                          -(z_far + z_near) / depth,
                          -1,
                          0,
                          0,
                          -2.0 * z_near * z_far / depth,
                          0};
    glMultMatrixd(m);
}

void GLAPIENTRY gluLookAt(GLdouble eye_x, GLdouble eye_y, GLdouble eye_z, GLdouble centre_x, GLdouble centre_y,
                          GLdouble centre_z, GLdouble up_x, GLdouble up_y, GLdouble up_z) {
    auto normalise = [](float* v) {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (length == 0.0f) return;
        for (int i = 0; i < 3; ++i) v[i] /= length;
    };
    auto cross = [](const float* a, const float* b, float* out) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    float forward[3] = {static_cast<float>(centre_x - eye_x), static_cast<float>(centre_y - eye_y),
                        static_cast<float>(centre_z - eye_z)};
    const float up_in[3] = {static_cast<float>(up_x), static_cast<float>(up_y), static_cast<float>(up_z)};
    normalise(forward);
    float side[3], up[3];
    cross(forward, up_in, side);
    normalise(side);
    cross(side, forward, up);
    // Rows: side, up, -forward.
    const float m[16] = {side[0], up[0], -forward[0], 0, side[1], up[1], -forward[1], 0,
                         side[2], up[2], -forward[2], 0, 0,       0,     0,           1};
    glMultMatrixf(m);
    glTranslated(-eye_x, -eye_y, -eye_z);
}

// RGBA bytes only (internal format GL_RGBA or 4), and sides that are powers of two: WebGL 1 cannot mipmap
// other sizes, and the layer does not rescale. Returns 0, or a GLU error code for other requests.
GLint GLAPIENTRY gluBuild2DMipmaps(GLenum target, GLint internal_format, GLsizei width, GLsizei height, GLenum format,
                                   GLenum type, const void* data) {
    if (target != GL_TEXTURE_2D || format != GL_RGBA || type != GL_UNSIGNED_BYTE ||
        (internal_format != GL_RGBA && internal_format != fixed_gl::rgba_components))
        return GLU_INVALID_ENUM;
    if (!fixed_gl::power_of_two(width) || !fixed_gl::power_of_two(height) || !data) return GLU_INVALID_VALUE;
    if (!fixed_gl::context.started) return GLU_INVALID_OPERATION;
    fixed_gl::flush_batch();
    const FixedGlEs2& es2 = fixed_gl::context.es2;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> level(bytes, bytes + static_cast<size_t>(width) * height * fixed_gl::rgba_bytes);
    int w = width, h = height;
    es2.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (GLint index = 0;; ++index) {
        es2.TexImage2D(GL_TEXTURE_2D, index, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
        if (w == 1 && h == 1) break;
        level = fixed_gl::halve(level, w, h, &w, &h);
    }
    return 0;
}

}  // extern "C"
