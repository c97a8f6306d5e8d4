// The logo texture: palette conversion to packed RGBA, the vertically flipped image, and its mipmapped upload.
// SPDX-License-Identifier: Zlib
#include "app/logo.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "app/intro.h"
#include "assets/assets.h"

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

void convert_logo_palette(IntroState& state) {
    uint32_t* const palette_colours = state.logo.palette_colours.data();
    int32_t* const pixel_indices = state.logo.pixel_indices.data();
    for (int i = 0; i < logo_palette_entries; i++) {
        palette_colours[i] =
            convert_palette_entry(logo_palette[3 * i], logo_palette[3 * i + 1], logo_palette[3 * i + 2]);
    }
    for (int k = 0; k < logo_pixel_count; k++) pixel_indices[k] = logo_pixels[k];
}

void build_logo_texture(IntroState& state) {
    const uint32_t* const palette_colours = state.logo.palette_colours.data();
    const int32_t* const pixel_indices = state.logo.pixel_indices.data();
    uint32_t* const texture_pixels = state.logo.texture_pixels.data();
    for (int r = 0; r < logo_height; r++) {
        const int s = logo_height - 1 - r;
        // The source index runs one ahead: column 1023 takes column 0 of source row s + 1, and for r = 0 the
        // extra zero entry at the end of pixel_indices.
        for (int c = 0; c < logo_width; c++)
            texture_pixels[r * logo_width + c] = palette_colours[pixel_indices[s * logo_width + c + 1]];
    }
}

void upload_logo_texture(IntroState& state) {
    GLuint name = 0;
    glGenTextures(1, &name);
    state.logo_texture = name;
    glBindTexture(GL_TEXTURE_2D, state.logo_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gluBuild2DMipmaps(GL_TEXTURE_2D, 4, logo_width, logo_height, GL_RGBA, GL_UNSIGNED_BYTE,
                      state.logo.texture_pixels.data());
}
