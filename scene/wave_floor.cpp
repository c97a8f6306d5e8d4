// draw_wave_floor: a 37 x 37 checkerboard of 10-unit tiles at y = 0, flat quads alternating with
// open-bottomed blocks whose heights follow a sine wave running diagonally across the board.
// SPDX-License-Identifier: Zlib
#include <GL/gl.h>

#include <cmath>

#include "scene/scene.h"

namespace {

// Material ambient-and-diffuse colours. Under the reversed blend factors a lower alpha is more solid.
const GLfloat flat_colour[4] = {0.01f, 0.4f, 0.7f, 0.6f};
const GLfloat top_colour[4] = {0.01f, 0.4f, 0.7f, 0.1f};
const GLfloat z_face_colour[4] = {0.01f, 0.2f, 0.3f, 0.2f};
const GLfloat x_face_colour[4] = {0.01f, 0.2f, 0.3f, 0.2f};
const GLfloat specular_colour[4] = {1.0f, 1.0f, 1.0f, 0.8f};

void draw_flat_tile(GLfloat x0, GLfloat z0, GLfloat x1, GLfloat z1) {
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, flat_colour);
    glBegin(GL_QUADS);
    glNormal3f(0.0f, 1.0f, 0.0f);
    glVertex3f(x0, 0.0f, z1);
    glVertex3f(x1, 0.0f, z1);
    glVertex3f(x1, 0.0f, z0);
    glVertex3f(x0, 0.0f, z0);
    glEnd();
}

// Every quad runs counter-clockwise seen from outside the block. The normals of the two faces across z
// point into the block, so those faces are shaded as if turned away from the viewer; that is the look.
void draw_block(GLfloat x0, GLfloat z0, GLfloat x1, GLfloat z1, GLfloat h) {
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, top_colour);
    glBegin(GL_QUADS);
    glNormal3f(0.0f, 1.0f, 0.0f);
    glVertex3f(x0, h, z1);
    glVertex3f(x1, h, z1);
    glVertex3f(x1, h, z0);
    glVertex3f(x0, h, z0);

    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, z_face_colour);
    glNormal3f(0.0f, 0.0f, -1.0f);
    glVertex3f(x0, 0.0f, z1);
    glVertex3f(x1, 0.0f, z1);
    glVertex3f(x1, h, z1);
    glVertex3f(x0, h, z1);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glVertex3f(x0, h, z0);
    glVertex3f(x1, h, z0);
    glVertex3f(x1, 0.0f, z0);
    glVertex3f(x0, 0.0f, z0);

    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, x_face_colour);
    glNormal3f(-1.0f, 0.0f, 0.0f);
    glVertex3f(x0, h, z1);
    glVertex3f(x0, h, z0);
    glVertex3f(x0, 0.0f, z0);
    glVertex3f(x0, 0.0f, z1);
    glNormal3f(1.0f, 0.0f, 0.0f);
    glVertex3f(x1, 0.0f, z1);
    glVertex3f(x1, 0.0f, z0);
    glVertex3f(x1, h, z0);
    glVertex3f(x1, h, z1);
    glEnd();
}

}  // namespace

void draw_wave_floor(double scene_time) {
    const double t = scene_time;
    glPushMatrix();
    for (int z0 = -180; z0 <= 180; z0 += 10) {
        for (int x0 = -180; x0 <= 180; x0 += 10) {
            const GLfloat fx0 = static_cast<GLfloat>(x0);
            const GLfloat fz0 = static_cast<GLfloat>(z0);
            const GLfloat fx1 = static_cast<GLfloat>(x0 + 10);
            const GLfloat fz1 = static_cast<GLfloat>(z0 + 10);
            // A block exactly when (x0 + z0) / 10 is odd; the four corner tiles are flat.
            const int sum = x0 + z0;
            if ((sum / 10) % 2 == 0) {
                draw_flat_tile(fx0, fz0, fx1, fz1);
            } else {
                const double h = std::sin(sum * 0.3 + 0.8 * t) * 5.0 + 15.0;
                draw_block(fx0, fz0, fx1, fz1, static_cast<GLfloat>(h));
            }
            glMaterialfv(GL_FRONT, GL_SPECULAR, specular_colour);
            glMaterialf(GL_FRONT, GL_SHININESS, 64.0f);
        }
    }
    glPopMatrix();
}
