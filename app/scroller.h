// The scroller's data: scroll text, font, glyph buffer and the cell matrix that the cube renderer draws.
#pragma once

#include <cstdint>
#include <string>

// The design counts these from 1: columns 1..300 and rows 1..8 of the matrix, glyphs, font indices
// and text positions. Index 0 is allocated but never used, so loops run from 1 to the count inclusive.
extern const int32_t matrix_columns;  // 300
extern const int32_t matrix_rows;     // 8

// [column 0..300][row 0..8], zero-filled at allocation.
extern double (*cell_x)[9];
extern double (*cell_y)[9];
extern double (*cell_z)[9];
extern int32_t (*cell_on)[9];

extern double scroll_offset;
extern std::string scroll_text;
extern int32_t text_position;

void allocate_cell_matrix();
void init_cell_matrix();
void build_scroll_text();
void read_font();
void load_glyph(int32_t glyph);
void scroll_step();
