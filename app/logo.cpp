// The logo texture: palette conversion to packed RGBA, the vertically flipped image, and its mipmapped upload.
// SPDX-License-Identifier: Zlib
#include "app/logo.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "app/intro.h"
#include "assets/assets.h"

uint32_t palette_colours[256];
int32_t pixel_indices[262145];
uint32_t texture_pixels[262144];

uint32_t convert_palette_entry(uint8_t red, uint8_t green, uint8_t blue) {
    int32_t r = red;
    int32_t g = green;
    int16_t b = blue;
    if (r == 0 || g == 0 || b == 0) return 0xFF000000u;
    r *= 2;
    g *= 2;
    b = static_cast<int16_t>(b * 2);
    if (r > 255) r = 255;
    if (g > 255) g = 255;
    if (b > 255) b = 255;
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | 0x23000000u;
}

void convert_logo_palette() {
    for (int i = 0; i < 256; i++) {
        palette_colours[i] = convert_palette_entry(logo_palette[3 * i], logo_palette[3 * i + 1], logo_palette[3 * i + 2]);
    }
    for (int k = 0; k < 262144; k++) pixel_indices[k] = logo_pixels[k];
}

void build_logo_texture() {
    for (int r = 0; r < 256; r++) {
        const int s = 255 - r;
        // The source index runs one ahead: column 1023 takes column 0 of source row s + 1, and for r = 0 the
        // extra zero entry at the end of pixel_indices.
        for (int c = 0; c < 1024; c++) texture_pixels[r * 1024 + c] = palette_colours[pixel_indices[s * 1024 + c + 1]];
    }
}

void upload_logo_texture() {
    GLuint name = 0;
    glGenTextures(1, &name);
    logo_texture = name;
    glBindTexture(GL_TEXTURE_2D, logo_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gluBuild2DMipmaps(GL_TEXTURE_2D, 4, 1024, 256, GL_RGBA, GL_UNSIGNED_BYTE, texture_pixels);
}
