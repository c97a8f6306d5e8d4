// The intro's logo drawn from code: "QUENDAREL" in bevelled chrome letters with an extruded side and an outline.
// SPDX-License-Identifier: Zlib
#pragma once

constexpr int LOGO_WIDTH = 1024;
constexpr int LOGO_HEIGHT = 256;
constexpr int LOGO_PALETTE_BYTES = 768;
constexpr int LOGO_PIXEL_BYTES = LOGO_WIDTH * LOGO_HEIGHT;

// Fills palette (256 entries of red, green, blue; entry 0 is the background (0, 0, 0), every other entry has
// all three channels in 1..127) and pixels (palette indices, 1024 per row, top row first).
// Uses only exactly rounded arithmetic (+ - * / and sqrt), so every build on every machine gives the same bytes.
void generate_logo(unsigned char* palette, unsigned char* pixels);

// The colour the intro shows for a palette entry: each channel doubled, at most 255.
inline unsigned char logo_shown_channel(unsigned char palette_channel) {
    return palette_channel >= 128 ? 255 : static_cast<unsigned char>(palette_channel * 2);
}
