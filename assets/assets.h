// The assets compiled into the program: music, logo, font and scroll text.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

extern const unsigned char module_data[];
extern const int32_t module_data_size;

// The logo, embedded from assets/logo_palette.bin and assets/logo_pixels.bin (made by tools/logo).
extern const unsigned char logo_palette[];  // 768 bytes: 256 entries of red, green, blue
extern const int32_t logo_palette_size;
extern const unsigned char logo_pixels[];  // 262144 bytes: 1024 x 256 palette indices, source row 0 first
extern const int32_t logo_pixels_size;

// One glyph of the scroller font: the character it shows and its 8 x 8 cells as '0'/'1' items,
// top row first, each row left column first.
struct FontGlyph {
    char character;
    char rows[8][9];
};
// The glyphs of character codes 32 to 95 in code order. Read glyph by glyph, row by row, item by
// item, they give the 4096 font-table values in order.
extern const FontGlyph font_data[64];

// The scroll text in its eight segments, in capitals; appended in order they make the 531-character text.
extern const char* const scroll_text_segments[8];
