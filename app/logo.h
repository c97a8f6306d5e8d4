// The logo: palette conversion, the flipped texture image and its upload.
#pragma once

#include <cstdint>

extern uint32_t palette_colours[256];  // red in bits 0..7, green 8..15, blue 16..23, alpha 24..31
extern int32_t pixel_indices[262145];  // the last entry stays 0 and is read
extern uint32_t texture_pixels[262144];

void convert_logo_palette();
void build_logo_texture();
// glGenTextures, glBindTexture, the min filter, gluBuild2DMipmaps; sets logo_texture.
void upload_logo_texture();
