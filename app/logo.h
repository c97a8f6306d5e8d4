// The logo: palette conversion, the flipped texture image and its upload.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

extern uint32_t palette_colours[256];  // red in bits 0..7, green 8..15, blue 16..23, alpha 24..31
extern int32_t pixel_indices[262145];  // the last entry stays 0 and is read
extern uint32_t texture_pixels[262144];

// One palette entry as a packed colour: any zero channel gives the key 0xFF000000; otherwise every channel is
// doubled (at most 255) and alpha is 0x23.
uint32_t convert_palette_entry(uint8_t red, uint8_t green, uint8_t blue);

// Fills palette_colours from logo_palette and pixel_indices from logo_pixels. Needs no OpenGL context.
void convert_logo_palette();
// Fills texture_pixels: texture row r is source row 255 - r, read one pixel ahead. Needs no OpenGL context.
void build_logo_texture();
// glGenTextures, glBindTexture, the min filter, gluBuild2DMipmaps; sets logo_texture. Needs a current context.
void upload_logo_texture();
