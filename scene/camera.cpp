// place_camera: the eye orbits the vertical axis at radius 70, its height swinging between 40 and 140,
// looking at a point that circles the origin at floor level on radius 5; +y is up.
// SPDX-License-Identifier: Zlib
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "scene/scene.h"

void place_camera(double scene_time) {
    const double t = scene_time;
    // Angles in radians; the eye's angle t / 9 runs from +z toward +x.
    const double eye_x = std::sin(t / 9.0) * 70.0;
    const double eye_y = std::sin(t / 13.5) * 50.0 + 90.0;
    const double eye_z = std::cos(t / 9.0) * 70.0;
    const double target_x = std::sin(t / 5.0) * 5.0;
    const double target_y = 0.0;
    const double target_z = std::cos(t / 5.0) * 5.0;
    gluLookAt(eye_x, eye_y, eye_z, target_x, target_y, target_z, 0.0, 1.0, 0.0);
}
