// The fixed-function layer's matrix stacks: the current stack, multiplying onto it, and the normal matrix.
// SPDX-License-Identifier: Zlib
#include <cstring>

#include "fixed_gl/internal.h"

namespace fixed_gl {

namespace {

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

}  // namespace

MatrixStack& current_stack() {
    if (context.matrix_mode == GL_PROJECTION) return context.projection_stack;
    if (context.matrix_mode == GL_TEXTURE) return context.texture_stack;
    return context.modelview_stack;
}

void current_matrix_changed() {
    if (context.matrix_mode == GL_MODELVIEW) context.normal_matrix_stale = true;
}

void update_normal_matrix() {
    const float* m = context.modelview_stack.top().m;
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
    for (int i = 0; i < 9; ++i) context.normal_matrix[i] = c[i] * scale;
    context.normal_matrix_stale = false;
}

void multiply_current(const float* m) {
    Matrix b;
    std::memcpy(b.m, m, sizeof b.m);
    Matrix& top = current_stack().top();
    top = multiply(top, b);
    current_matrix_changed();
}

}  // namespace fixed_gl
