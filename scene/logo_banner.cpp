// draw_logo_banner: the logo as one lit, textured quad over the scene, alpha-keyed and blended, fixed to the viewer.
// SPDX-License-Identifier: Zlib
#include "scene/logo_banner.h"

#include <GL/gl.h>

#include <cmath>

#include "scene/scene.h"

BannerShape logo_banner_shape(double t) {
    const double w = std::sin(t) * 0.06 + 0.95;
    return {w, 1 + w, std::sin(t) * 0.3};
}

// Expects the modelview matrix mode, depth test and blending off, and the lights of the display set-up.
// Leaves alpha test, texturing and blending off and the banner's transform on the modelview matrix.
void draw_logo_banner(double scene_time, uint32_t logo_texture) {
    const BannerShape shape = logo_banner_shape(scene_time);
    const float x = static_cast<float>(shape.half_width);

    // Key texels have alpha 1.0, so their fragments (0.8 after lighting) fail; logo texels (35/255) pass.
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_LEQUAL, 0.75f);
    const GLfloat colour[4] = {1.0f, 1.0f, 1.0f, 0.8f};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);

    glLoadIdentity();
    glTranslatef(0.0f, 0.75f, -3.0f);
    glRotatef(static_cast<float>(shape.angle), 0.0f, 0.0f, 1.0f);

    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, logo_texture);
    glEnable(GL_BLEND);

    // Counter-clockwise as seen, so culling keeps it; texture row 0 (the logo's bottom row) along the bottom edge.
    glBegin(GL_QUADS);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-x, -0.5f, 1.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(x, -0.5f, 1.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(x, 0.5f, 1.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-x, 0.5f, 1.0f);
    glEnd();

    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
}
