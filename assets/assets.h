// The assets compiled into the program: music, logo, font and scroll text.
#pragma once

#include <cstdint>

extern const unsigned char module_data[];
extern const int32_t module_data_size;

extern const unsigned char logo_palette[768];      // 256 entries of red, green, blue
extern const unsigned char logo_pixels[262144];    // 1024 x 256 palette indices, source row 0 first

extern const char* const font_data[4096];          // "0" or "1" items in font-table order
extern const char* const scroll_text_segments[8];
