// draw_cube_matrix: the scroller strip, one lit unit cube per cell that is on, spun and twisted.
// SPDX-License-Identifier: Zlib
#include <GL/gl.h>

#include <cmath>

#include "scene/scene.h"

namespace {

// Ambient-and-diffuse colour of the cubes (red, green, blue, alpha) for the row bands 1-3, 4-5 and
// 6-8. The bands hold the same colour; each keeps its own entry so a band can be recoloured alone.
const GLfloat band_colours[3][4] = {
    {0.8f, 0.6f, 0.25f, 0.15f},
    {0.8f, 0.6f, 0.25f, 0.15f},
    {0.8f, 0.6f, 0.25f, 0.15f},
};

const GLfloat* colour_for_row(int32_t row) {
    if (row <= 3) return band_colours[0];
    if (row <= 5) return band_colours[1];
    return band_colours[2];
}

const double cube_half_size = 0.5;

// One cube as six quads, each with its outward normal before four corners that run counter-clockwise
// seen from outside. Corners are computed in double and handed over as float.
void draw_cube(double x, double y, double z) {
    const GLfloat x0 = static_cast<GLfloat>(x - cube_half_size), x1 = static_cast<GLfloat>(x + cube_half_size);
    const GLfloat y0 = static_cast<GLfloat>(y - cube_half_size), y1 = static_cast<GLfloat>(y + cube_half_size);
    const GLfloat z0 = static_cast<GLfloat>(z - cube_half_size), z1 = static_cast<GLfloat>(z + cube_half_size);
    glBegin(GL_QUADS);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glVertex3f(x0, y0, z1);
    glVertex3f(x1, y0, z1);
    glVertex3f(x1, y1, z1);
    glVertex3f(x0, y1, z1);
    glNormal3f(0.0f, 0.0f, -1.0f);
    glVertex3f(x0, y1, z0);
    glVertex3f(x1, y1, z0);
    glVertex3f(x1, y0, z0);
    glVertex3f(x0, y0, z0);
    glNormal3f(0.0f, 1.0f, 0.0f);
    glVertex3f(x0, y1, z1);
    glVertex3f(x1, y1, z1);
    glVertex3f(x1, y1, z0);
    glVertex3f(x0, y1, z0);
    glNormal3f(0.0f, -1.0f, 0.0f);
    glVertex3f(x0, y0, z0);
    glVertex3f(x1, y0, z0);
    glVertex3f(x1, y0, z1);
    glVertex3f(x0, y0, z1);
    glNormal3f(-1.0f, 0.0f, 0.0f);
    glVertex3f(x0, y0, z1);
    glVertex3f(x0, y1, z1);
    glVertex3f(x0, y1, z0);
    glVertex3f(x0, y0, z0);
    glNormal3f(1.0f, 0.0f, 0.0f);
    glVertex3f(x1, y0, z0);
    glVertex3f(x1, y1, z0);
    glVertex3f(x1, y1, z1);
    glVertex3f(x1, y0, z1);
    glEnd();
}

}  // namespace

// Expects the modelview matrix mode, the lights and culling of the display set-up and a freshly
// cleared depth buffer. Leaves the modelview holding the strip transform with all column twists.
void draw_cube_matrix(double scene_time, const CellMatrix& cells, double scroll_offset) {
    const double t = scene_time;
    glLoadIdentity();
    // The strip hangs relative to the viewer, below the eye line and in front of it.
    glTranslatef(0.0f, -10.0f, -47.0f);
    // Swing about the vertical between 70 and 110 degrees: the strip's long axis runs across the view.
    glRotated(std::sin(0.55 * t) * 20.0 + 90.0, 0.0, 1.0, 0.0);
    // Spin about the strip's own long axis.
    glRotated(45.0 * t, 0.0, 0.0, 1.0);
    for (int32_t column = 1; column <= cells.columns; ++column) {
        // Accumulates: column c ends up turned by -2 * c degrees against the spun strip.
        glRotatef(-2.0f, 0.0f, 0.0f, 1.0f);
        for (int32_t row = 1; row <= cells.rows; ++row) {
            if (cells.on[column][row] != 1) continue;
            glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour_for_row(row));
            draw_cube(cells.x[column][row], cells.y[column][row], scroll_offset + cells.z[column][row]);
        }
    }
}
