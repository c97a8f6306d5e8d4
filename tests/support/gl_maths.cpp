// Reference matrix and vector maths in double for tests that check the transforms OpenGL is left with.
// SPDX-License-Identifier: Zlib
#include "tests/support/gl_maths.h"

#include <cmath>

namespace gl_maths {

namespace {

const double pi = 3.14159265358979323846;

}  // namespace

Matrix identity() {
    // Starts all zero. Elements are stored by column as in OpenGL: row r of column c is at c * 4 +
    // r.
    Matrix m{};
    m[0] = m[5] = m[10] = m[15] = 1.0;
    return m;
}

// Gives a * b, so applied to a vector b acts first, the way OpenGL multiplies a onto the current
// matrix.
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[column * 4 + k];
            m[column * 4 + row] = sum;
        }
    }
    return m;
}

Matrix translation(double x, double y, double z) {
    Matrix m = identity();
    // Elements 12 to 14 are the top of the last column.
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// Same direction as glRotate about +y: 90 degrees takes +z to +x.
Matrix rotation_y(double degrees) {
    const double c = std::cos(degrees * pi / 180.0), s = std::sin(degrees * pi / 180.0);
    Matrix m = identity();
    m[0] = c;
    m[2] = -s;
    m[8] = s;
    m[10] = c;
    return m;
}

// 90 degrees takes +x to +y.
Matrix rotation_z(double degrees) {
    const double c = std::cos(degrees * pi / 180.0), s = std::sin(degrees * pi / 180.0);
    Matrix m = identity();
    m[0] = c;
    m[1] = s;
    m[4] = -s;
    m[5] = c;
    return m;
}

// Use w = 1 for points and 0 for directions, which ignore the translation. There is no perspective
// divide.
Vec3 apply(const Matrix& m, const Vec3& v, double w) {
    return {m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12] * w, m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13] * w,
            m[2] * v[0] + m[6] * v[1] + m[10] * v[2] + m[14] * w};
}

// Holds only for a rotation plus translation; scale or shear gives a wrong result.
Matrix rigid_inverse(const Matrix& m) {
    Matrix inverse = identity();
    for (int i = 0; i < 3; ++i) {
        // The inverse of a rotation is its transpose.
        for (int j = 0; j < 3; ++j) inverse[j * 4 + i] = m[i * 4 + j];
    }
    // The old translation must be turned back before it is negated.
    const Vec3 moved = apply(inverse, {m[12], m[13], m[14]}, 0.0);
    inverse[12] = -moved[0];
    inverse[13] = -moved[1];
    inverse[14] = -moved[2];
    return inverse;
}

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec3 minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

}  // namespace gl_maths
