// The logo: palette conversion, the flipped texture image and its upload.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>
#include <vector>

struct IntroState;

// The logo image: 1024 x 256 pixels of one palette index each.
constexpr int32_t logo_width = 1024;
constexpr int32_t logo_height = 256;
constexpr int32_t logo_pixel_count = logo_width * logo_height;
constexpr int32_t logo_palette_entries = 256;

// The logo's converted buffers, zero-filled at construction, written by start-up. Owned by the IntroState.
struct LogoBuffers {
    // red in bits 0..7, green 8..15, blue 16..23, alpha 24..31
    std::vector<uint32_t> palette_colours = std::vector<uint32_t>(logo_palette_entries);
    // one entry per pixel and one more: the last entry stays 0 and is read
    std::vector<int32_t> pixel_indices = std::vector<int32_t>(logo_pixel_count + 1);
    std::vector<uint32_t> texture_pixels = std::vector<uint32_t>(logo_pixel_count);
};

// One palette entry as a packed colour: any zero channel gives the key 0xFF000000; otherwise every channel is
// doubled (at most 255) and alpha is 0x23.
uint32_t convert_palette_entry(uint8_t red, uint8_t green, uint8_t blue);

// Fills state.logo's palette_colours from logo_palette and pixel_indices from logo_pixels. Needs no OpenGL
// context.
void convert_logo_palette(IntroState& state);
// Fills state.logo.texture_pixels: texture row r is source row 255 - r, read one pixel ahead. Needs no
// OpenGL context.
void build_logo_texture(IntroState& state);
// glGenTextures, glBindTexture, the min filter, gluBuild2DMipmaps; sets state.logo_texture. Needs a current
// context.
void upload_logo_texture(IntroState& state);
