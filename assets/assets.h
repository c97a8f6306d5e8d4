// The assets compiled into the program: music, logo, font and scroll text.
#pragma once

#include <cstdint>

extern const unsigned char module_data[];
extern const int32_t module_data_size;

// The logo, embedded from assets/logo_palette.bin and assets/logo_pixels.bin (made by tools/logo).
extern const unsigned char logo_palette[];         // 768 bytes: 256 entries of red, green, blue
extern const int32_t logo_palette_size;
extern const unsigned char logo_pixels[];          // 262144 bytes: 1024 x 256 palette indices, source row 0 first
extern const int32_t logo_pixels_size;

extern const char* const font_data[4096];          // "0" or "1" items in font-table order
extern const char* const scroll_text_segments[8];
