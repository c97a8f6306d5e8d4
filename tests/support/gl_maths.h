// Reference matrix and vector maths in double for tests that check the transforms OpenGL is left with.
// SPDX-License-Identifier: Zlib
#pragma once

#include <array>

namespace gl_maths {

// 4 x 4 matrices in OpenGL's column-major order: element [column * 4 + row].
using Matrix = std::array<double, 16>;
using Vec3 = std::array<double, 3>;

Matrix identity();
// a * b: b is applied first, as glMultMatrix(b) after glLoadMatrix(a).
Matrix multiply(const Matrix& a, const Matrix& b);
Matrix translation(double x, double y, double z);
// Rotations about the y and z axes by an angle in degrees, as glRotated(degrees, 0, 1, 0) and (0, 0, 1).
Matrix rotation_y(double degrees);
Matrix rotation_z(double degrees);
// m * (v, w): w 1 for a point, 0 for a direction.
Vec3 apply(const Matrix& m, const Vec3& v, double w);
// Inverse of a rotation-and-translation matrix (transposed rotation, translation taken back).
Matrix rigid_inverse(const Matrix& m);

double dot(const Vec3& a, const Vec3& b);
Vec3 cross(const Vec3& a, const Vec3& b);
Vec3 minus(const Vec3& a, const Vec3& b);

}  // namespace gl_maths
